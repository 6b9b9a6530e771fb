/*
 * Opens folders and files of the effective user without following symbolic links. Each open uses
 * O_NOFOLLOW, and fstat on the descriptor then checks type and owner, so what is judged is exactly
 * what was opened. Every refusal becomes a LocalFile failure whose text names the entry and why.
 * The At variants work relative to a folder descriptor that OpenOwnFolder or OpenOwnFolderAt
 * returned.
 */
#include "files/OwnFiles.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string Refusal(const std::string& name, int error)
{
    switch (error)
    {
    case ELOOP:
        return name + ": a symbolic link is in its place; it is not followed";
    case ENOTDIR:
        return name + ": not a folder";
    default:
        return name + ": " + std::strerror(error);
    }
}

std::string OwnerRefusal(const std::string& name, const struct stat& info)
{
    return name + ": belongs to another user (uid " + std::to_string(info.st_uid) + "); not used";
}

// Why a folder did not open: a link in its place is said as such (opening
// one with O_DIRECTORY and O_NOFOLLOW fails with ELOOP or ENOTDIR).
int OpenError(int at, const std::string& name)
{
    // errno is saved first because the fstatat below overwrites it.
    const int error = errno;
    struct stat info;
    if (::fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
        return ELOOP;
    return error;
}

Failure Refused(std::string why)
{
    return MakeFailure(FailureKind::LocalFile, std::move(why));
}

Result<CFileDescriptor> CheckedFolder(CFileDescriptor folder, int at, const std::string& name)
{
    struct stat info;
    // The owner is read from the open descriptor, not the name, so swapping the entry after the
    // open changes nothing.
    if (!folder.IsOpen())
        return Refused(Refusal(name, OpenError(at, name)));
    if (::fstat(folder.Get(), &info) != 0)
        return Refused(Refusal(name, errno));
    if (info.st_uid != ::geteuid())
        return Refused(OwnerRefusal(name, info));
    return folder;
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
} // namespace

Result<CFileDescriptor> OpenOwnFolder(const std::string& path)
{
    // EEXIST is let through: whatever is already there is judged by the open and checks that
    // follow.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return Refused(Refusal(path, errno));
    return CheckedFolder(CFileDescriptor(::open(path.c_str(), kFolderFlags)), AT_FDCWD, path);
}

Result<CFileDescriptor> OpenOwnFolderAt(int folder, const std::string& name, bool make)
{
    // As in OpenOwnFolder, an existing entry is left to the open and the checks.
    if (make && ::mkdirat(folder, name.c_str(), 0700) != 0 && errno != EEXIST)
        return Refused(Refusal(name, errno));
    return CheckedFolder(CFileDescriptor(::openat(folder, name.c_str(), kFolderFlags)), folder, name);
}

Result<CFileDescriptor> CreateOwnFileAt(int folder, const std::string& name)
{
    // Not O_TRUNC: what is there is judged first, and emptied only when it
    // is the user's own plain file.
    CFileDescriptor file(::openat(folder, name.c_str(),
                                  O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
    struct stat info;
    if (!file.IsOpen())
        return Refused(errno == ENXIO ? name + ": not a regular file" : Refusal(name, OpenError(folder, name)));
    if (::fstat(file.Get(), &info) != 0)
        return Refused(Refusal(name, errno));
    std::string problem;
    if (!S_ISREG(info.st_mode))
        problem = name + ": not a regular file";
    else if (info.st_uid != ::geteuid())
        problem = OwnerRefusal(name, info);
    else if (info.st_nlink != 1)
        problem = name + ": has other names (hard links); not written";
    else if (::ftruncate(file.Get(), 0) != 0 || ::fcntl(file.Get(), F_SETFL, O_WRONLY) != 0)
        problem = Refusal(name, errno);
    if (!problem.empty())
        return Refused(std::move(problem));
    return file;
}

bool OthersMayChangeIn(const std::string& folder)
{
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // A folder owned by root is not counted as another user's.
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return true;
    // Example: mode 1777 (sticky) gives false, 0777 gives true.
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0;
}

std::vector<std::string> NamesInFolder(int folder)
{
    std::vector<std::string> names;
    // fdopendir takes over the descriptor and closedir closes it, so a duplicate keeps the
    // caller's folder open.
    const int listed = ::dup(folder);
    if (listed < 0)
        return names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listed), &::closedir);
    if (!dir)
    {
        ::close(listed);
        return names;
    }
    ::rewinddir(dir.get());
    while (const dirent* entry = ::readdir(dir.get()))
    {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    return names;
}
