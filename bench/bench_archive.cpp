// Times the backup archive and the unpacking against Debian's zip and unzip
// on a tree shaped like an adapter's run-time files. Prints figures only.

#include "files/BackupArchive.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int kRepetitions = 7;

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Machine code compresses to roughly half: blocks of noise mixed with
// blocks repeated from earlier on.
std::string ObjectCode(std::size_t size, std::mt19937& random)
{
    std::string bytes;
    bytes.reserve(size);
    while (bytes.size() < size)
    {
        const std::size_t block = std::min<std::size_t>(16, size - bytes.size());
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
    return bytes;
}

std::string PageText(std::size_t size, std::mt19937& random)
{
    static const char* const kWords[] = {"adapter", "GPIB", "instrument", "address", "<p>", "</p>", "<td>", "</td>",
                                         "network", "gateway", "settings", "status", "firmware", "device", "bus",
                                         "<a href=\"index.htm\">", "</a>", "talker", "listener", "timeout", "\n"};
    std::string text;
    while (text.size() < size)
    {
        text += kWords[random() % std::size(kWords)];
        text += ' ';
    }
    text.resize(size);
    return text;
}

void BuildTree(const fs::path& root)
{
    std::mt19937 random(880);
    WriteBytes(root / "QRB.o", ObjectCode(2 * 1024 * 1024, random));
    WriteBytes(root / "setup", PageText(600, random));
    WriteBytes(root / "startup", PageText(300, random));
    WriteBytes(root / "version.txt", "1.02a\r\n");
    const char* const folders[] = {"HTML", "HTML/images", "HTML/scripts", "HTML/styles", "HTML/help", "HTML/help/en"};
    for (int i = 0; i < 150; ++i)
    {
        const std::size_t size = 2048 + random() % (18 * 1024 + 1);
        WriteBytes(root / folders[i % 6] / ("page" + std::to_string(i) + ".htm"), PageText(size, random));
    }
}

// Runs a program with its output thrown away; the shell is kept out of the
// timing.
bool Run(const std::vector<std::string>& args, const fs::path& folder)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Median wall time in milliseconds; `prepare` runs untimed before each try.
// A failed try makes the whole figure negative.
double Median(const std::function<void()>& prepare, const std::function<bool()>& work)
{
    std::vector<double> times;
    for (int i = 0; i <= kRepetitions; ++i)
    {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = work();
        const auto stop = std::chrono::steady_clock::now();
        if (!ok)
            return -1;
        if (i > 0) // the first try only warms the caches
            times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Report(const char* what, double ours, const char* tool, double theirs)
{
    if (ours < 0)
    {
        std::printf("%-8s ours failed\n", what);
        return;
    }
    if (theirs < 0)
    {
        std::printf("%-8s ours %8.2f ms   %s not available\n", what, ours, tool);
        return;
    }
    std::printf("%-8s ours %8.2f ms   %-12s %8.2f ms   ours/theirs %.2f (goal <= 1.20)\n", what, ours, tool, theirs,
                ours / theirs);
}
} // namespace

int main()
{
    std::string pattern = (fs::temp_directory_path() / "rq880-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
    {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    const fs::path root = work / "root";
    const fs::path ours = work / "ours.zip";
    const fs::path theirs = work / "theirs.zip";
    const fs::path dest = work / "dest";
    BuildTree(root);

    const char* const members[] = {"QRB.o", "setup", "startup", "version.txt", "HTML"};
    std::vector<std::string> zipArgs = {"zip", "-q", "-r", theirs.string()};
    zipArgs.insert(zipArgs.end(), std::begin(members), std::end(members));

    const double create = Median([&] { fs::remove(ours); },
                                 [&] { return CreateBackupArchive(ours.string(), root.string()) == 0; });
    const double zip = Median([&] { fs::remove(theirs); }, [&] { return Run(zipArgs, root); });
    Report("create", create, "zip -r", zip);

    // Both unpack the same archive, the one zip wrote when there is one.
    const fs::path input = fs::exists(theirs) ? theirs : ours;
    const double extract = Median([&] { fs::remove_all(dest); },
                                  [&] { return ExtractArchive(input.string(), dest.string()) == 0; });
    const double unzip = Median([&] { fs::remove_all(dest); },
                                [&] { return Run({"unzip", "-o", "-q", input.string(), "-d", dest.string()}, work); });
    Report("extract", extract, "unzip -o -q", unzip);

    std::error_code ec;
    std::printf("archive  ours %ju bytes, zip %ju bytes; %d timed runs each, median\n",
                static_cast<std::uintmax_t>(fs::file_size(ours, ec)),
                static_cast<std::uintmax_t>(fs::exists(theirs) ? fs::file_size(theirs, ec) : 0), kRepetitions);

    fs::remove_all(work, ec);
    return 0;
}
