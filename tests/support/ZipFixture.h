#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// One member of a zip written by WriteZip. Names are stored as given, so a
// test can build archives that no honest tool would write.
struct ZipMember
{
    enum class Kind
    {
        File,
        Folder,
        Symlink, // content is the link's target
    };

    std::string name;
    std::string content;
    Kind kind = Kind::File;
    bool encrypted = false; // AES-256 with a password nobody is told
};

// Writes a fresh zip file (replacing whatever was at `path`) holding exactly
// these members; throws when libzip refuses.
void WriteZip(const std::filesystem::path& path, const std::vector<ZipMember>& members);

// Every member of a zip, name as stored to content (folders have none);
// throws when the file is not a readable zip.
std::map<std::string, std::string> ReadZip(const std::filesystem::path& path);

// The stored names of a zip's members, in the archive's order, without
// reading any data (so encrypted members can be listed too).
std::vector<std::string> ZipNames(const std::filesystem::path& path);

// Flips one byte in the stored data of a member, so that it no longer matches
// its checksum. The member's data must be kept as is by deflate (random
// bytes are); throws when no run of it is found in the file.
void DamageZipMember(const std::filesystem::path& archive, const std::string& member);
