/*
 * Checks the exact name with one lstat first and lists the folder only when that misses. It
 * compares each sorted entry with the ASCII-only EqualsNoCase.
 */
#include "files/FindFileNoCase.h"

#include "files/FolderNames.h"
#include "files/NoCase.h"

#include <sys/stat.h>

namespace
{
bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
} // namespace

std::string FindFileNoCase(const std::string& folder, const std::string& name)
{
    // An empty folder would otherwise turn into "/name" at the root.
    if (folder.empty())
        return {};
    if (IsRegularFile(folder + "/" + name))
        return folder + "/" + name;
    // The names come sorted: the first match is the first in byte order.
    for (const std::string& entry : FolderNames(folder).value_or(std::vector<std::string>{}))
    {
        // A name may match but be a folder or link, so the next match is tried. An unreadable
        // folder lists as empty and gives the empty answer.
        if (EqualsNoCase(entry, name) && IsRegularFile(folder + "/" + entry))
            return folder + "/" + entry;
    }
    return {};
}
