#include "files/WorkFolder.h"

#include "files/FolderNames.h"
#include "platform/ProgramFolder.h"
#include "platform/UserFolders.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr std::string_view kWorkFolderMark = "$T$";
// Enough for every run that ever left its folder behind; a search that
// finds them all taken stops instead of running on.
constexpr unsigned long kMaxWorkFolders = 100000;

// True when something of that name is there, a dangling link included.
bool NameTaken(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// Empties and removes a real folder. The listing is read in full before
// anything is deleted, so removing entries cannot disturb the enumeration.
void RemoveFolderTree(const std::string& folder)
{
    struct stat info;
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    // A folder the owner may not write to would keep its entries; the
    // working folder and everything in it are ours, so open it up first.
    if ((info.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(folder.c_str(), info.st_mode | S_IRWXU);

    for (const std::string& name : FolderNames(folder).value_or(std::vector<std::string>{}))
    {
        const std::string entry = folder + "/" + name;
        struct stat entryInfo;
        if (::lstat(entry.c_str(), &entryInfo) != 0)
            continue;
        if (S_ISDIR(entryInfo.st_mode))
            RemoveFolderTree(entry);
        else
            ::unlink(entry.c_str()); // files, links (never their targets), anything else
    }
    ::rmdir(folder.c_str());
}
} // namespace

std::string WorkFolderParent(std::string* problem)
{
    return ProgramFolderIsWritable() ? GetProgramFolder() : PrivateTemporaryFolder(problem);
}

std::string CreateWorkFolder(std::string* problem)
{
    const std::string programFolder = WorkFolderParent(problem);
    if (programFolder.empty())
        return {};
    // mkdir itself is the test: a name that exists, a link planted there
    // included, is passed over, and no other program can slip in between a
    // test and the creation.
    for (unsigned long n = 0; n < kMaxWorkFolders; ++n)
    {
        const std::string path = programFolder + "/" + std::string(kWorkFolderMark) + std::to_string(n);
        if (::mkdir(path.c_str(), 0700) == 0)
            return path;
        if (errno != EEXIST)
        {
            if (problem)
                *problem = path + ": " + std::strerror(errno);
            return {};
        }
    }
    if (problem)
        *problem = programFolder + ": " + std::to_string(kMaxWorkFolders) + " working folders are there already";
    return {};
}

void CreateFolderForFile(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return; // the current folder or the root: there is nothing to make
    const std::string folder = path.substr(0, slash);
    if (!NameTaken(folder))
        ::mkdir(folder.c_str(), 0777);
}

void RemoveWorkFolder(const std::string& path)
{
    if (path.empty())
        return;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash <= 1)
        return;
    if (std::string_view(path).substr(slash + 1).substr(0, kWorkFolderMark.size()) != kWorkFolderMark)
        return;

    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode))
        RemoveFolderTree(path);
    else if (S_ISLNK(info.st_mode))
        ::unlink(path.c_str());
    // A plain file of that name is not a working folder: it stays.
}
