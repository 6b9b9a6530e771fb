#include "files/UpdatePackage.h"

#include "files/FolderNames.h"
#include "files/NoCase.h"
#include "files/VersionFileReader.h"
#include "platform/ProgramFolder.h"
#include "platform/UserFolders.h"

#include <cstring>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>

namespace
{
// v*.zip, where the wildcard may stand for nothing: "v.zip" matches.
bool IsPackageName(std::string_view name)
{
    return name.size() >= 5 && LowerAscii(name.front()) == 'v' && EndsWithNoCase(name, ".zip");
}

std::string g_namedPackage;
} // namespace

std::string UpdatePackageFolder()
{
    return ProgramFolderIsWritable() ? GetProgramFolder() : ProgramDataFolder();
}

void SetNamedUpdatePackage(const std::string& path)
{
    g_namedPackage = path;
}

const std::string& NamedUpdatePackage()
{
    return g_namedPackage;
}

bool FindUpdatePackage(std::string& path, const std::string& named)
{
    if (!named.empty())
    {
        struct stat info;
        if (::stat(named.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(named, ec);
        path = ec ? named : absolute.lexically_normal().string();
        return true;
    }

    const std::string folder = UpdatePackageFolder();
    if (folder.empty())
        return false;
    // The names come sorted: the first package is the first in byte order.
    for (const std::string& name : FolderNames(folder).value_or(std::vector<std::string>{}))
    {
        // A link to a package counts as the package; a folder does not.
        struct stat info;
        const std::string candidate = folder + "/" + name;
        if (IsPackageName(name) && ::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        {
            path = candidate;
            return true;
        }
    }
    return false;
}

std::optional<CVersion> ReadVersionFile(const std::string& path)
{
    CVersionFileReader reader;
    return ReadVersionFile(reader, path);
}

std::optional<CVersion> ReadVersionFile(CVersionFileReader& reader, const std::string& path)
{
    const std::optional<std::string_view> view = reader.MapFileForReading(path);
    std::optional<CVersion> version;
    if (view)
    {
        // The mapping ends with the file; the text is bounded by its length,
        // never by a terminating zero that need not be there.
        const void* zero = std::memchr(view->data(), '\0', view->size());
        const std::size_t length =
            zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - view->data()) : view->size();
        version = CVersion(view->data(), length);
    }
    reader.UnmapFile(view);
    return version;
}
