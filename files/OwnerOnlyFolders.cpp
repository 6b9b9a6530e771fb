/*
 * Makes each slash-ending prefix of the path, then the path itself, with mode 0700; the search
 * starts past the leading slash.
 */
#include "files/OwnerOnlyFolders.h"

#include <cerrno>
#include <sys/stat.h>

bool MakeOwnerOnlyFolders(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
    {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}
