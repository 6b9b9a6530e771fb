#include "files/UpdatePackage.h"

#include "files/VersionFileReader.h"
#include "platform/ProgramFolder.h"

#include <cstring>
#include <dirent.h>
#include <string_view>
#include <sys/stat.h>

namespace
{
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// v*.zip, where the wildcard may stand for nothing: "v.zip" matches.
bool IsPackageName(std::string_view name)
{
    constexpr std::string_view kSuffix = ".zip";
    if (name.size() < 1 + kSuffix.size() || LowerAscii(name.front()) != 'v')
        return false;
    const std::string_view tail = name.substr(name.size() - kSuffix.size());
    for (std::size_t i = 0; i < kSuffix.size(); ++i)
    {
        if (LowerAscii(tail[i]) != kSuffix[i])
            return false;
    }
    return true;
}
} // namespace

bool FindUpdatePackage(std::string& path)
{
    const std::string folder = GetProgramFolder();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    std::string best;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string_view name = entry->d_name;
        if (!IsPackageName(name) || (!best.empty() && name >= best))
            continue;
        // A link to a package counts as the package; a folder does not.
        struct stat info;
        const std::string candidate = folder + "/" + std::string(name);
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            best = name;
    }
    ::closedir(dir);
    if (best.empty())
        return false;
    path = folder + "/" + best;
    return true;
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
