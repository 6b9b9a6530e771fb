/*
 * Builds the benchmark's tree and large files from fixed-seed generators, so every run writes the
 * same bytes. AppendObjectCode fakes compressible machine code, PageText fakes page text from a
 * word list, and WriteBytes makes parent folders first. SummarizeTree and EmptyFolder swallow
 * filesystem errors through error codes.
 */
#include "bench/SyntheticTree.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace
{
void WriteBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Machine code compresses to roughly half: blocks of noise mixed with
// blocks repeated from earlier on.
void AppendObjectCode(std::string& bytes, std::size_t size, std::mt19937& random)
{
    const std::size_t end = bytes.size() + size;
    while (bytes.size() < end)
    {
        // Blocks are 16 bytes, shorter only at the end: a size of 20 gives one block of 16, then
        // one of 4.
        const std::size_t block = std::min<std::size_t>(16, end - bytes.size());
        // Copying starts only past 4096 bytes, so there is a source to pick from; after that, a
        // coin toss chooses copy or noise.
        if (bytes.size() > 4096 && random() % 2 == 0)
        {
            const std::size_t from = random() % (bytes.size() - block);
            bytes.append(bytes, from, block);
        }
        else
        {
            for (std::size_t i = 0; i < block; ++i)
                bytes.push_back(static_cast<char>(random() % 64));
        }
    }
}

std::string PageText(std::size_t size, std::mt19937& random)
{
    static const char* const kWords[] = {"adapter", "GPIB", "instrument", "address", "<p>", "</p>", "<td>", "</td>",
                                         "network", "gateway", "settings", "status", "firmware", "device", "bus",
                                         "<a href=\"index.htm\">", "</a>", "talker", "listener", "timeout", "\n"};
    std::string text;
    while (text.size() < size)
    {
        // Words are joined with spaces until the size is reached, then cut to exactly that many
        // bytes, possibly mid-word.
        text += kWords[random() % std::size(kWords)];
        text += ' ';
    }
    text.resize(size);
    return text;
}
} // namespace

void BuildSyntheticTree(const fs::path& root)
{
    // The draws continue across every file, so changing the order of the writes changes every
    // later file's bytes.
    std::mt19937 random(880);
    std::string code;
    AppendObjectCode(code, 2 * 1024 * 1024, random);
    WriteBytes(root / "QRB.o", code);
    WriteBytes(root / "setup", PageText(600, random));
    WriteBytes(root / "startup", PageText(300, random));
    WriteBytes(root / "version.txt", "1.02a\r\n");
    const char* const folders[] = {"HTML", "HTML/images", "HTML/scripts", "HTML/styles", "HTML/help", "HTML/help/en"};
    for (int i = 0; i < 150; ++i)
    {
        // Each page is 2048 to 2048 + 18432 = 20480 bytes; page i goes into folder i % 6, 25 pages
        // to each.
        const std::size_t size = 2048 + random() % (18 * 1024 + 1);
        WriteBytes(root / folders[i % 6] / ("page" + std::to_string(i) + ".htm"), PageText(size, random));
    }
}

void WriteLargeFile(const fs::path& path, std::uintmax_t size)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::mt19937 random(64);
    constexpr std::size_t kBlock = 1024 * 1024;
    std::string block;
    // Written in 1 MiB blocks, the last one shorter: 2.5 MiB gives blocks of 1, 1 and 0.5 MiB.
    for (std::uintmax_t written = 0; written < size; written += block.size())
    {
        block.clear();
        AppendObjectCode(block, static_cast<std::size_t>(std::min<std::uintmax_t>(kBlock, size - written)), random);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

TreeSummary SummarizeTree(const fs::path& root)
{
    TreeSummary summary;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    {
        std::error_code typeError;
        // is_regular_file follows links, so the is_symlink check keeps links to files out of the
        // count.
        if (it->is_regular_file(typeError) && !it->is_symlink(typeError))
        {
            ++summary.files;
            summary.bytes += it->file_size(typeError);
        }
    }
    return summary;
}

void EmptyFolder(const fs::path& folder)
{
    std::error_code ec;
    // Makes the folder if it is missing; entries that fail to be removed are left in place.
    fs::create_directories(folder, ec);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
    }
}

void CopyTree(const fs::path& from, const fs::path& to)
{
    // Emptying first drops files the source lacks; unlike the helpers above, copy errors here
    // throw.
    EmptyFolder(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}
