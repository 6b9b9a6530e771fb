/*
 * Writes, reads and damages zip archives through libzip for tests. WriteZip turns each ZipMember
 * into a folder entry, a file backed by the member's bytes, a file marked as a Unix link, or an
 * AES-encrypted file. ReadZip reads every member's data and ZipNames only the names, both walking
 * entries by index. DamageZipMember finds a run of a member's plain bytes in the raw file and
 * flips one byte there. ArchivePtr discards an archive unwritten whenever a failure throws.
 */
#include "tests/support/ZipFixture.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <zip.h>

#include <memory>
#include <stdexcept>
#include <sys/stat.h>

namespace
{
using ArchivePtr = std::unique_ptr<zip_t, decltype(&zip_discard)>;

[[noreturn]] void Fail(const std::string& what, zip_t* archive)
{
    // A null archive means zip_open failed, and the error code it set is not turned into text.
    throw std::runtime_error(what + ": " + (archive ? zip_strerror(archive) : "cannot open"));
}
} // namespace

void WriteZip(const std::filesystem::path& path, const std::vector<ZipMember>& members)
{
    int error = 0;
    ArchivePtr archive(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error), &zip_discard);
    if (!archive)
        Fail("zip_open " + path.string(), nullptr);
    for (const ZipMember& member : members)
    {
        zip_int64_t index = -1;
        if (member.kind == ZipMember::Kind::Folder)
        {
            index = zip_dir_add(archive.get(), member.name.c_str(), 0);
        }
        else
        {
            // With a zero free flag libzip borrows member.content, so those bytes must stay alive
            // until zip_close writes the archive.
            zip_source_t* source =
                zip_source_buffer_create(member.content.data(), member.content.size(), 0, nullptr);
            if (!source)
                Fail("zip_source_buffer_create", archive.get());
            index = zip_file_add(archive.get(), member.name.c_str(), source, 0);
            // A source the archive did not take is still the caller's to free; one it took is
            // freed by the archive.
            if (index < 0)
                zip_source_free(source);
        }
        if (index < 0)
            Fail("adding " + member.name, archive.get());
        const auto at = static_cast<zip_uint64_t>(index);
        // The upper 16 bits of the external attributes carry the Unix mode, so S_IFLNK marks the
        // entry as a link whose data is the target.
        if (member.kind == ZipMember::Kind::Symlink &&
            zip_file_set_external_attributes(archive.get(), at, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16) != 0)
            Fail("marking " + member.name + " as a link", archive.get());
        if (member.encrypted && zip_file_set_encryption(archive.get(), at, ZIP_EM_AES_256, "not-told") != 0)
            Fail("encrypting " + member.name, archive.get());
    }
    // The buffers above belong to `members` and must outlive this close.
    if (zip_close(archive.get()) != 0)
        Fail("zip_close " + path.string(), archive.get());
    // A successful zip_close has already freed the archive, so the pointer must not discard it
    // again.
    archive.release();
}

std::map<std::string, std::string> ReadZip(const std::filesystem::path& path)
{
    int error = 0;
    ArchivePtr archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error), &zip_discard);
    if (!archive)
        Fail("zip_open " + path.string(), nullptr);
    std::map<std::string, std::string> contents;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index)
    {
        // Raw names come back exactly as stored, without any encoding conversion.
        const char* name = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
        if (!name)
            Fail("naming member", archive.get());
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(archive.get(), index, 0), &zip_fclose);
        if (!file)
            Fail(std::string("opening ") + name, archive.get());
        std::string content;
        char buffer[8192];
        zip_int64_t got = 0;
        // zip_fread returns 0 at the end of the data and a negative value on a read error, which
        // the check below turns into a throw.
        while ((got = zip_fread(file.get(), buffer, sizeof buffer)) > 0)
            content.append(buffer, static_cast<std::size_t>(got));
        if (got < 0)
            Fail(std::string("reading ") + name, archive.get());
        // A name stored twice keeps the content of the later member.
        contents[name] = content;
    }
    return contents;
}

std::vector<std::string> ZipNames(const std::filesystem::path& path)
{
    int error = 0;
    ArchivePtr archive(zip_open(path.c_str(), ZIP_RDONLY, &error), &zip_discard);
    if (!archive)
        Fail("zip_open " + path.string(), nullptr);
    std::vector<std::string> names;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index)
    {
        const char* name = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
        if (!name)
            Fail("naming member", archive.get());
        names.emplace_back(name);
    }
    return names;
}

void DamageZipMember(const std::filesystem::path& archive, const std::string& member)
{
    const std::string content = ReadZip(archive).at(member);
    std::string bytes;
    {
        std::ifstream in(archive, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A run that straddles two deflate blocks is not found as is: try several.
    for (std::size_t from = content.size() / 2; from + 32 <= content.size(); from += 1000)
    {
        const auto at = bytes.find(content.substr(from, 32));
        if (at == std::string::npos)
            continue;
        // XOR with a nonzero value always changes the byte, and the file keeps its length.
        bytes[at + 16] = static_cast<char>(bytes[at + 16] ^ 0x5a);
        std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
        return;
    }
    throw std::runtime_error("the data of " + member + " is not stored as is");
}
