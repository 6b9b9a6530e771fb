#include "files/WorkFolder.h"

#include "files/FileDescriptor.h"
#include "files/FolderNames.h"
#include "files/OwnFiles.h"
#include "platform/ProgramFolder.h"
#include "platform/UserFolders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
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

// Every working folder this process made and has not removed yet, with the
// descriptor it was opened with right after mkdir. Threads of a fleet make
// and remove theirs side by side.
struct MadeFolder
{
    CFileDescriptor folder;
    dev_t device = 0;
    ino_t inode = 0;
};
std::mutex g_madeLock;
std::map<std::string, MadeFolder> g_made;

// Empties an open folder: every name in it relative to its descriptor, no
// link followed, whatever became of the folder's own name meanwhile.
void EmptyFolderAt(int folder)
{
    struct stat info;
    // Ours, and everything in it: a folder the owner may not write to would
    // keep its entries, so it is opened up first.
    if (::fstat(folder, &info) == 0 && (info.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(folder, info.st_mode | S_IRWXU);
    for (const std::string& name : NamesInFolder(folder))
    {
        struct stat entry;
        if (::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(entry.st_mode))
        {
            const CFileDescriptor inner(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (inner.IsOpen())
                EmptyFolderAt(inner.Get());
            ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
        }
        else
            ::unlinkat(folder, name.c_str(), 0); // files, links (never their targets), anything else
    }
}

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

Result<std::string> WorkFolderParent()
{
    // Beside the program only where nobody else can rename or replace what
    // the folder holds: in a program folder others may write to, a working
    // folder could be swapped for a link between its making and its use.
    if (ProgramFolderIsWritable() && !OthersMayChangeIn(GetProgramFolder()))
        return GetProgramFolder();
    std::string problem;
    std::string folder = PrivateTemporaryFolder(&problem);
    if (folder.empty())
        return MakeFailure(FailureKind::LocalFile, std::move(problem));
    return folder;
}

Result<std::string> CreateWorkFolder()
{
    const Result<std::string> parent = WorkFolderParent();
    if (!parent)
        return parent;
    const std::string& programFolder = *parent;
    // mkdir itself is the test: a name that exists, a link planted there
    // included, is passed over, and no other program can slip in between a
    // test and the creation.
    for (unsigned long n = 0; n < kMaxWorkFolders; ++n)
    {
        const std::string path = programFolder + "/" + std::string(kWorkFolderMark) + std::to_string(n);
        if (::mkdir(path.c_str(), 0700) == 0)
        {
            // Opened at once, and from then on used through this descriptor
            // where the program works by descriptor (unpacking, removing).
            MadeFolder made{CFileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))};
            struct stat info;
            if (!made.folder.IsOpen() || ::fstat(made.folder.Get(), &info) != 0 || info.st_uid != ::geteuid())
                return MakeFailure(FailureKind::LocalFile, path + ": replaced by something else right after it was made");
            made.device = info.st_dev;
            made.inode = info.st_ino;
            const std::lock_guard lock(g_madeLock);
            g_made[path] = std::move(made);
            return path;
        }
        if (errno != EEXIST)
            return MakeFailure(FailureKind::LocalFile, path + ": " + std::strerror(errno));
    }
    return MakeFailure(FailureKind::LocalFile,
                       programFolder + ": " + std::to_string(kMaxWorkFolders) + " working folders are there already");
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

CFileDescriptor OpenWorkFolder(const std::string& path)
{
    const std::lock_guard lock(g_madeLock);
    const auto found = g_made.find(path);
    if (found == g_made.end())
        return {};
    return CFileDescriptor(::fcntl(found->second.folder.Get(), F_DUPFD_CLOEXEC, 0));
}

void RemoveWorkFolder(const std::string& path)
{
    if (path.empty())
        return;
    MadeFolder made;
    {
        const std::lock_guard lock(g_madeLock);
        if (const auto found = g_made.find(path); found != g_made.end())
        {
            made = std::move(found->second);
            g_made.erase(found);
        }
    }
    if (made.folder.IsOpen())
    {
        // Emptied through the descriptor it was made with; its name goes
        // only while it still names that folder.
        EmptyFolderAt(made.folder.Get());
        struct stat info;
        if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_dev == made.device &&
            info.st_ino == made.inode)
            ::rmdir(path.c_str());
        return;
    }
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
