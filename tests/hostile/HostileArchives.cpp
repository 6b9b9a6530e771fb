/*
 * Builds the zip archives that the hostile-input tests unpack. Each is an honest backup plus
 * members meant to break naive extraction: control characters in names, several ways to unpack far
 * past kHostileUnpackLimit, a size field that understates the data, and symbolic-link members.
 * Most are written by WriteZip as they are. Two are then patched at the byte level through RawZip,
 * which finds the end record, splits the central directory into records, and can write the archive
 * back with a new directory. Offsets follow the ZIP format's little-endian header layout.
 */
#include "tests/hostile/HostileArchives.h"

#include "tests/support/TempFolder.h"
#include "tests/support/ZipFixture.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Little-endian, as ZIP stores numbers: bytes 0x10 0x27 0x00 0x00 give 10000. at() throws
// std::out_of_range on a read past the end.
std::uint32_t Read32(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at))) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + 1))) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + 2))) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + 3))) << 24;
}

std::uint16_t Read16(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes.at(at)) |
                                      static_cast<unsigned char>(bytes.at(at + 1)) << 8);
}

// Writes the low byte first, mirroring Read32. at() throws instead of growing the string.
void Write32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>((value >> (8 * i)) & 0xff);
}

void Write16(std::string& bytes, std::size_t at, std::uint16_t value)
{
    bytes.at(at) = static_cast<char>(value & 0xff);
    bytes.at(at + 1) = static_cast<char>(value >> 8);
}

// A zip as libzip wrote it, taken apart at its central directory.
struct RawZip
{
    std::string bytes;
    std::size_t directory = 0; // where the central directory starts
    std::size_t end = 0;       // where the end record starts
    std::vector<std::size_t> records; // central records, by offset

    // Takes the last end-record signature in the file and reads the directory's start from the end
    // record's offset 16. It then walks the records by length: 46 fixed bytes plus the name, extra
    // and comment lengths stored at 28, 30 and 32. A record without the central-header signature
    // throws.
    explicit RawZip(const fs::path& path) : bytes(ReadWholeFile(path))
    {
        end = bytes.rfind(std::string("PK\x05\x06", 4));
        if (end == std::string::npos)
            throw std::runtime_error("no end record in " + path.string());
        directory = Read32(bytes, end + 16);
        for (std::size_t at = directory; at < end;)
        {
            if (Read32(bytes, at) != 0x02014b50)
                throw std::runtime_error("bad central record in " + path.string());
            records.push_back(at);
            at += 46 + Read16(bytes, at + 28) + Read16(bytes, at + 30) + Read16(bytes, at + 32);
        }
    }

    std::string Name(std::size_t record) const
    {
        // The name sits right after the 46-byte fixed part, with its length at offset 28.
        return bytes.substr(record + 46, Read16(bytes, record + 28));
    }

    // Linear search by name. A missing member throws, so a misspelled name fails loudly.
    std::size_t Record(const std::string& name) const
    {
        for (const std::size_t record : records)
            if (Name(record) == name)
                return record;
        throw std::runtime_error("no member " + name);
    }

    std::string RecordBytes(std::size_t record) const
    {
        return bytes.substr(record, 46 + Read16(bytes, record + 28) + Read16(bytes, record + 30) +
                                        Read16(bytes, record + 32));
    }

    // The archive with this central directory in place of its own.
    std::string WithDirectory(const std::vector<std::string>& newRecords) const
    {
        std::string directoryBytes;
        for (const std::string& record : newRecords)
            directoryBytes += record;
        // Offset 16 of the end record is kept as it is, because the new directory starts where the
        // old one did; everything before it is copied unchanged.
        std::string endRecord = bytes.substr(end);
        // Offsets 8 and 10 hold the entry counts on this disk and in total, and offset 12 holds
        // the directory's byte size. Counts above 65535 would wrap.
        Write16(endRecord, 8, static_cast<std::uint16_t>(newRecords.size()));
        Write16(endRecord, 10, static_cast<std::uint16_t>(newRecords.size()));
        Write32(endRecord, 12, static_cast<std::uint32_t>(directoryBytes.size()));
        return bytes.substr(0, directory) + directoryBytes + endRecord;
    }
};

// A central record renamed (the local header keeps its own name).
std::string Renamed(std::string record, const std::string& name)
{
    const std::uint16_t oldLength = Read16(record, 28);
    // Only the central copy changes. The record's local-header offset still points at the same
    // data, which is how several names come to share one stream.
    record.replace(46, oldLength, name);
    Write16(record, 28, static_cast<std::uint16_t>(name.size()));
    return record;
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    // Truncates so a patched archive fully replaces the one WriteZip wrote.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<ZipMember> Members(const std::map<std::string, std::string>& files)
{
    // Members come out in the map's name order.
    std::vector<ZipMember> members;
    for (const auto& [name, content] : files)
        members.push_back({name, content});
    return members;
}
} // namespace

std::map<std::string, std::string> HonestBackup()
{
    // Every hostile kind starts from these members, so each hostile archive also carries this
    // ordinary content, including a 20000-byte QRB.o.
    return {
        {"version.txt", "1.10\r\n"},
        {"setup", "hostname=from-the-backup\r\n"},
        {"startup", "ld < QRB.o\r\n"},
        {"QRB.o", std::string(20000, 'q')},
        {"HTML/index.html", "<html>restored</html>\n"},
    };
}

void WriteHostileArchive(HostileArchive kind, const fs::path& path)
{
    std::vector<ZipMember> members = Members(HonestBackup());
    switch (kind)
    {
    // None returns before writing anything at path.
    case HostileArchive::None:
        return;
    // Backup and PlantedLink produce the same honest archive here.
    case HostileArchive::Backup:
    case HostileArchive::PlantedLink:
        WriteZip(path, members);
        return;
    case HostileArchive::ControlCharacters:
        // Names with CR LF, an escape character and DEL; the first is a folder entry.
        members.push_back({"A\r\nsite reboot/", "", ZipMember::Kind::Folder});
        members.push_back({"B\r\nSITE FFS FORMAT/page.html", "<html/>"});
        members.push_back({"HTML/esc\x1b[2J.html", "<html/>"});
        members.push_back({"HTML/del\x7f.html", "<html/>"});
        WriteZip(path, members);
        return;
    case HostileArchive::RatioBomb:
        // Some hundred kilobytes that unpack to four times the limit.
        members.push_back({"HTML/bomb.bin", std::string(4 * kHostileUnpackLimit, '\0')});
        WriteZip(path, members);
        return;
    case HostileArchive::SumOverLimit:
        // Each part is half the limit and stays below it alone, while the three together come to
        // 1.5 times the limit.
        for (int i = 0; i < 3; ++i)
            members.push_back({"HTML/part" + std::to_string(i) + ".bin", std::string(kHostileUnpackLimit / 2, '\0')});
        WriteZip(path, members);
        return;
    case HostileArchive::SharedStream:
    {
        // One stored stream of an eighth of the limit, named by five
        // entries: together below the limit, but more than the file holds.
        members.push_back({"HTML/shared.bin", std::string(kHostileUnpackLimit / 8, '\0')});
        WriteZip(path, members);
        // Re-read after writing, so the offsets are the ones WriteZip actually produced.
        const RawZip zip(path);
        std::vector<std::string> records;
        for (const std::size_t record : zip.records)
            records.push_back(zip.RecordBytes(record));
        const std::string shared = zip.RecordBytes(zip.Record("HTML/shared.bin"));
        // Four renamed copies join the original. That gives five names over the same local entry,
        // each declaring an eighth of the limit, 5/8 of the limit in total.
        for (int i = 1; i < 5; ++i)
            records.push_back(Renamed(shared, "HTML/shared" + std::to_string(i) + ".bin"));
        WriteBytes(path, zip.WithDirectory(records));
        return;
    }
    case HostileArchive::ProducesMore:
    {
        // Declares a thousand bytes and holds six times the limit: unpacking
        // that trusts the stream would write far past the declared size.
        members.push_back({"HTML/liar.bin", std::string(6 * kHostileUnpackLimit, '\0')});
        WriteZip(path, members);
        RawZip zip(path);
        const std::size_t record = zip.Record("HTML/liar.bin");
        // The uncompressed size at central offset 24 becomes 1000. The compressed size is
        // untouched, so the stream still inflates to six times the limit.
        Write32(zip.bytes, record + 24, 1000);
        // The central record's offset 42 gives the local header, whose uncompressed size at offset
        // 22 is patched too, so both copies agree.
        const std::size_t local = Read32(zip.bytes, record + 42);
        Write32(zip.bytes, local + 22, 1000);
        WriteBytes(path, zip.bytes);
        return;
    }
    case HostileArchive::LinkMember:
        // Link members store the target as their content: one absolute, one climbing out of the
        // extraction folder.
        members.push_back({"HTML/etc", "/etc", ZipMember::Kind::Symlink});
        members.push_back({"HTML/up", "../../..", ZipMember::Kind::Symlink});
        WriteZip(path, members);
        return;
    }
}
