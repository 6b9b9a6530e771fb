#include "files/SetupCopies.h"

#include "files/FileDescriptor.h"
#include "files/FolderNames.h"
#include "files/OwnerOnlyFolders.h"
#include "files/UnfinishedUpdate.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// An adapter's name as one folder name: what could not stand in a name of
// the file system, or would hide the folder, becomes "_".
std::string FolderNameFor(const std::string& adapter)
{
    std::string name;
    for (const char c : adapter)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
        name += plain ? c : '_';
    }
    if (name.empty() || name.front() == '.')
        name.insert(name.begin(), '_');
    return name;
}

bool CopyFile(const std::string& from, int to)
{
    const CFileDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.IsOpen())
        return false;
    char buffer[16384];
    while (true)
    {
        const ssize_t got = ::read(source.Get(), buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t done = 0; done < got;)
        {
            const ssize_t written = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
            if (written < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += written;
        }
    }
}
} // namespace

bool CheckSetupCopy(const std::string& path, std::string& problem)
{
    // Opened without waiting (a pipe would block) and without following a
    // link, then judged by what was opened.
    const CFileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0)
    {
        problem = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode))
        problem = path + ": not a regular file";
    else if (info.st_size == 0)
        problem = path + ": empty; a setup file holds the adapter's settings";
    else if (info.st_size > kSetupFileMaxBytes)
        problem = path + ": " + std::to_string(info.st_size) + " bytes; a setup file holds at most " +
                  std::to_string(kSetupFileMaxBytes);
    return problem.empty();
}

std::string SetupCopiesFolder(const std::string& adapter)
{
    const std::string data = ProgramDataFolder();
    return data.empty() ? std::string() : data + "/setup-copies/" + FolderNameFor(adapter);
}

bool IsSetupCopyName(const std::string& path)
{
    const std::string suffix = kSetupCopySuffix;
    return path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> SetupCopies(const std::string& adapter)
{
    const std::string folder = SetupCopiesFolder(adapter);
    std::vector<std::string> copies;
    for (const std::string& name : FolderNames(folder).value_or(std::vector<std::string>{}))
    {
        // The names hold the time: in name order they are in time order.
        if (name.rfind("setup-", 0) == 0 && IsSetupCopyName(name))
            copies.push_back(folder + "/" + name);
    }
    std::sort(copies.begin(), copies.end());
    return copies;
}

std::string SaveSetupCopy(const std::string& adapter, const std::string& setupFile, std::string& problem)
{
    const std::string folder = SetupCopiesFolder(adapter);
    if (folder.empty())
    {
        problem = "no home folder to keep it in";
        return {};
    }
    if (!MakeOwnerOnlyFolders(folder))
    {
        problem = folder + ": " + std::strerror(errno);
        return {};
    }

    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    // Copies made within the same second are numbered after the highest
    // number of that second, with as many digits each, so that name order
    // stays time order even after the oldest were removed.
    const std::string prefix = std::string("setup-") + stamp + "-";
    int last = 0;
    for (const std::string& copy : SetupCopies(adapter))
    {
        const std::string name = copy.substr(copy.rfind('/') + 1);
        if (name.rfind(prefix, 0) == 0)
            last = std::max(last, std::atoi(name.c_str() + prefix.size()));
    }
    if (last >= 999)
    {
        problem = folder + ": too many copies within one second";
        return {};
    }
    char number[16];
    std::snprintf(number, sizeof number, "%03d", last + 1);
    const std::string target = folder + "/" + prefix + number + kSetupCopySuffix;

    const std::string temp = target + ".part";
    CFileDescriptor out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.IsOpen() || !CopyFile(setupFile, out.Get()) || ::fsync(out.Get()) != 0 || !out.Close() ||
        ::rename(temp.c_str(), target.c_str()) != 0)
    {
        problem = target + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return {};
    }

    // The oldest go, but never the copy an unfinished update still needs.
    std::vector<std::string> copies = SetupCopies(adapter);
    std::erase_if(copies, [&](const std::string& copy) { return copy != target && IsSetupCopyOfUnfinishedUpdate(copy); });
    for (std::size_t i = 0; i + kSetupCopiesKept < copies.size(); ++i)
        ::unlink(copies[i].c_str());
    return target;
}
