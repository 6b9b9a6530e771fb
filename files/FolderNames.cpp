/*
 * Reads every entry with readdir into a vector, then sorts it. The sort uses std::string's order,
 * which compares bytes as unsigned.
 */
#include "files/FolderNames.h"

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <string_view>

namespace
{
struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};
} // namespace

std::optional<std::vector<std::string>> FolderNames(const std::string& folder)
{
    // The DirCloser owner closes the stream on every return, including when the vector throws.
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir)
        return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get()))
    {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    // Sorting after reading makes the order independent of how the file system returns entries.
    std::sort(names.begin(), names.end());
    return names;
}
