/*
 * Locks adapters with one flock-held file per key in the program's lock folder, and lets a refused
 * run say who holds a lock. Take drops what it held, opens the folder without following a link,
 * and then, for each distinct key in sorted order, opens or creates its file, checks that it is a
 * regular file of the effective user, locks it without waiting and writes "<program> <pid>
 * <operation>" into it. ReadHolder and DescribeHolder turn another holder's line back into a
 * message. The descriptors kept in m_files are what hold the locks, so Release or the object's end
 * frees them.
 */
#include "files/AdapterLock.h"

#include "platform/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Who holds an adapter's lock, as the holder wrote it down.
struct AdapterLockHolder
{
    std::string program;   // "rq880" or "rq880-wizard"
    long pid = 0;
    std::string operation; // "update", "restore", "backup", ...
};

std::string g_programName = "rq880";

std::string FileNameFor(const std::string& key)
{
    std::string name;
    for (const char c : key)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
        name += plain ? c : c == ':' ? '-' : '_';
    }
    return name + ".lock";
}

AdapterLockHolder ReadHolder(int fd)
{
    AdapterLockHolder holder;
    char buffer[512] = {};
    // Reads from offset 0 whatever the file position is, and at most 511 bytes.
    const ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (got <= 0)
        return holder;
    // "<program> <pid> <operation>\n"
    const std::string text(buffer, static_cast<std::size_t>(got));
    const auto first = text.find(' ');
    const auto second = first == std::string::npos ? std::string::npos : text.find(' ', first + 1);
    // Without two spaces nothing is filled in, and DescribeHolder falls back to "another run".
    if (second == std::string::npos)
        return holder;
    holder.program = text.substr(0, first);
    // atol gives 0 for text that is no number, and DescribeHolder leaves out a pid of 0 or less.
    holder.pid = std::atol(text.substr(first + 1, second - first - 1).c_str());
    holder.operation = text.substr(second + 1);
    while (!holder.operation.empty() && (holder.operation.back() == '\n' || holder.operation.back() == '\r'))
        holder.operation.pop_back();
    // Only what a holder of ours could have written is shown.
    const auto printable = [](std::string& value) {
        value.erase(std::remove_if(value.begin(), value.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }),
                    value.end());
        if (value.size() > 64)
            value.resize(64);
    };
    printable(holder.program);
    printable(holder.operation);
    return holder;
}

// Who holds a lock, for a message: "rq880, process 4711, update".
std::string DescribeHolder(const AdapterLockHolder& holder)
{
    std::string who = holder.program.empty() ? std::string("another run") : holder.program;
    if (holder.pid > 0)
        who += ", process " + std::to_string(holder.pid);
    if (!holder.operation.empty())
        who += ", " + holder.operation;
    return who;
}
} // namespace

void CAdapterLock::SetProgramName(std::string name)
{
    g_programName = std::move(name);
}

const std::string& CAdapterLock::ProgramName()
{
    return g_programName;
}

Result<> CAdapterLock::Take(const std::vector<std::string>& keys, const std::string& program,
                           const std::string& operation)
{
    Release();
    std::string lockProblem;
    const std::string folder = ProgramLockFolder(&lockProblem);
    if (folder.empty())
        return MakeFailure(FailureKind::LocalFile, std::move(lockProblem));
    const CFileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.IsOpen())
        return MakeFailure(FailureKind::LocalFile, folder + ": " + std::strerror(errno));
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    // A duplicate key would open the same file a second time, and that second open file would
    // conflict with this run's own flock and report Busy.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<CFileDescriptor> files;
    for (const std::string& key : sorted)
    {
        const std::string name = FileNameFor(key);
        CFileDescriptor file(::openat(dir.Get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        struct stat info;
        // A link is refused by O_NOFOLLOW; a file of another user or of another kind is refused
        // here.
        if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid())
            return MakeFailure(FailureKind::LocalFile,
                               folder + "/" + name + ": " +
                                   (file.IsOpen() ? "not a lock file of the user's own" : std::strerror(errno)));
        // LOCK_NB: a lock held elsewhere fails at once with EWOULDBLOCK instead of waiting.
        if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
        {
            if (errno == EWOULDBLOCK)
                return MakeFailure(FailureKind::Busy, DescribeHolder(ReadHolder(file.Get())));
            return MakeFailure(FailureKind::LocalFile, folder + "/" + name + ": " + std::strerror(errno));
        }
        const std::string text = program + " " + std::to_string(::getpid()) + " " + operation + "\n";
        // Truncating first keeps the end of an earlier, longer holder line from staying behind the
        // new one.
        if (::ftruncate(file.Get(), 0) != 0 || ::pwrite(file.Get(), text.data(), text.size(), 0) < 0)
        {
            // The lock holds all the same; only the name of its holder is missing.
        }
        files.push_back(std::move(file));
    }
    // m_files is only set once every key is locked; after an early return it stays empty from the
    // Release above.
    m_files = std::move(files);
    return {};
}
