#include "files/SetupCopies.h"

#include "files/FileDescriptor.h"
#include "files/OwnFiles.h"
#include "files/UnfinishedUpdate.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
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

namespace
{
bool CheckCopy(const std::string& path, std::string& problem, SetupCopyContent content)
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
    if (!problem.empty() || content == SetupCopyContent::AnyBytes)
        return problem.empty();
    // Lines of text: an archive, an image or noise renamed to look like a
    // copy holds bytes no setup file has.
    char buffer[4096];
    long long total = 0;
    while (true)
    {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            problem = path + ": " + std::strerror(errno);
            return false;
        }
        total += got;
        if (total > kSetupFileMaxBytes)
        {
            problem = path + ": grew beyond " + std::to_string(kSetupFileMaxBytes) + " bytes while it was read";
            return false;
        }
        for (ssize_t i = 0; i < got; ++i)
        {
            const auto byte = static_cast<unsigned char>(buffer[i]);
            if ((byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0x7F)
            {
                problem = path + ": not a setup file: it holds binary data (byte " +
                          std::to_string(total - got + i) + "), and a setup file is lines of text";
                return false;
            }
        }
    }
    if (total == 0)
        problem = path + ": empty; a setup file holds the adapter's settings";
    return problem.empty();
}
} // namespace

Result<> CheckSetupCopy(const std::string& path, SetupCopyContent content)
{
    std::string problem;
    if (!CheckCopy(path, problem, content))
        return MakeFailure(content == SetupCopyContent::Text ? FailureKind::BadInput : FailureKind::LocalFile,
                           std::move(problem));
    return {};
}

namespace
{
// The adapter's folder of copies, each level below the user's data folder
// opened without following a link and only when it is the user's own: a
// link planted there would have the copies written, and the oldest deleted,
// wherever it leads. Made (owner-only) with make.
CFileDescriptor OpenCopiesFolder(const std::string& adapter, bool make, std::string& problem)
{
    const std::string data = UserDataFolder();
    if (data.empty())
    {
        problem = "no home folder to keep it in";
        return {};
    }
    // The data folder itself is where the user's own settings say.
    if (make && !MakeOwnerOnlyFolders(data))
    {
        problem = data + ": " + std::strerror(errno);
        return {};
    }
    CFileDescriptor folder(::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen())
    {
        problem = data + ": " + std::strerror(errno);
        return {};
    }
    std::string path = data;
    for (const std::string& name : {std::string("rq880"), std::string("setup-copies"), FolderNameFor(adapter)})
    {
        path += "/" + name;
        Result<CFileDescriptor> opened = OpenOwnFolderAt(folder.Get(), name, make);
        if (!opened)
        {
            const std::string& refused = opened.error().detail;
            problem = path + ": " + refused.substr(std::min(refused.size(), name.size() + 2));
            return {};
        }
        folder = std::move(*opened);
    }
    return folder;
}

// The names of the copies in an open folder, oldest first.
std::vector<std::string> CopyNames(int folder)
{
    std::vector<std::string> names = NamesInFolder(folder);
    // The names hold the time: in name order they are in time order.
    std::erase_if(names, [](const std::string& name) { return name.rfind("setup-", 0) != 0 || !IsSetupCopyName(name); });
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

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
    std::string problem;
    const CFileDescriptor folder = OpenCopiesFolder(adapter, false, problem);
    std::vector<std::string> copies;
    if (!folder.IsOpen())
        return copies;
    const std::string path = SetupCopiesFolder(adapter);
    for (const std::string& name : CopyNames(folder.Get()))
        copies.push_back(path + "/" + name);
    return copies;
}

Result<std::string> SaveSetupCopy(const std::string& adapter, const std::string& setupFile)
{
    const std::string folder = SetupCopiesFolder(adapter);
    std::string problem;
    const CFileDescriptor copies = OpenCopiesFolder(adapter, true, problem);
    if (!copies.IsOpen())
        return MakeFailure(FailureKind::LocalFile, std::move(problem));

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
    for (const std::string& name : CopyNames(copies.Get()))
    {
        if (name.rfind(prefix, 0) == 0)
            last = std::max(last, std::atoi(name.c_str() + prefix.size()));
    }
    if (last >= 999)
        return MakeFailure(FailureKind::LocalFile, folder + ": too many copies within one second");
    char number[16];
    std::snprintf(number, sizeof number, "%03d", last + 1);
    const std::string name = prefix + number + kSetupCopySuffix;
    const std::string target = folder + "/" + name;

    // Written beside its name, through the folder's descriptor, as a file
    // that was not there before, then renamed.
    const std::string temp = name + ".part";
    CFileDescriptor out(::openat(copies.Get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.IsOpen() || !CopyFile(setupFile, out.Get()) || ::fsync(out.Get()) != 0 || !out.Close() ||
        ::renameat(copies.Get(), temp.c_str(), copies.Get(), name.c_str()) != 0)
    {
        Failure failure = MakeFailure(FailureKind::LocalFile, target + ": " + std::strerror(errno));
        ::unlinkat(copies.Get(), temp.c_str(), 0);
        return failure;
    }

    // The oldest go, but never the copy an unfinished update still needs.
    std::vector<std::string> names = CopyNames(copies.Get());
    std::erase_if(names, [&](const std::string& copy) {
        return copy != name && IsSetupCopyOfUnfinishedUpdate(folder + "/" + copy);
    });
    for (std::size_t i = 0; i + kSetupCopiesKept < names.size(); ++i)
        ::unlinkat(copies.Get(), names[i].c_str(), 0);
    return target;
}
