/*
 * Looks in one folder, not its subfolders, for a regular file whose name matches ignoring ASCII
 * case, and returns its full path. The result is empty when the folder name is empty, the folder
 * cannot be read or nothing matches.
 */
#include "pages/FindFileNoCase.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{
bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
} // namespace

std::string FindFileNoCase(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return {};
    std::string best;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        const std::string entry = it->path().filename().string();
        std::error_code typeError;
        if (!EqualNoCase(entry, name) || !it->is_regular_file(typeError))
            continue;
        // When several entries match, for example "Setup" and "setup", the name that sorts lowest
        // byte by byte wins ("Setup"). The result therefore does not depend on directory order.
        if (best.empty() || entry < fs::path(best).filename().string())
            best = it->path().string();
    }
    return best;
}
