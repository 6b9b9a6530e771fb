/*
 * Keeps one record file per adapter key in the state folder. Serialise and Parse turn a record
 * into name=value lines and back, with Escape keeping each value on one line, and ReadRecordFile
 * accepts only a small regular file of the user's own. FindUnfinishedUpdate,
 * RecordUnfinishedUpdate and ForgetUnfinishedUpdate reach a key's file through FileNameFor, while
 * IsSetupCopyOfUnfinishedUpdate scans every record and skips those it cannot read.
 */
#include "files/UnfinishedUpdate.h"

#include "files/AtomicFile.h"
#include "files/FileDescriptor.h"
#include "platform/UserFolders.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr char kSuffix[] = ".unfinished";
// A record is a few lines; anything much larger is not one of ours.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;

// "127.0.0.1 2121" -> "127.0.0.1_2121", "::1 2121" -> "--1_2121".
std::string FileNameFor(const std::string& key)
{
    std::string name;
    for (const char c : key)
    {
        // Letters, digits and dots stay; each colon becomes '-' and any other byte '_', so the
        // name never holds a slash or a space.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
        name += plain ? c : c == ':' ? '-' : '_';
    }
    return name + kSuffix;
}

std::string Escape(const std::string& value)
{
    std::string out;
    for (const char c : value)
    {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string Unescape(const std::string& value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i)
    {
        // A trailing lone backslash is kept; after a backslash any character but n or r stands for
        // itself.
        if (value[i] == '\\' && i + 1 < value.size())
        {
            const char next = value[++i];
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        }
        else
        {
            out += value[i];
        }
    }
    return out;
}

std::string Serialise(const UnfinishedUpdate& record)
{
    return "adapter=" + Escape(record.adapter) + "\n" + "key=" + Escape(record.key) + "\n" +
           "operation=" + Escape(record.operation) + "\n" + "began=" + Escape(record.began) + "\n" +
           "setup_copy=" + Escape(record.setupCopy) + "\n";
}

std::optional<UnfinishedUpdate> Parse(const std::string& text)
{
    UnfinishedUpdate record;
    std::size_t start = 0;
    bool haveKey = false;
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const auto equals = line.find('=');
        // Lines without '=' are skipped and unknown names are ignored, so an extra field does not
        // make a record unreadable.
        if (equals == std::string::npos)
            continue;
        const std::string name = line.substr(0, equals);
        const std::string value = Unescape(line.substr(equals + 1));
        if (name == "adapter")
            record.adapter = value;
        else if (name == "key")
        {
            record.key = value;
            haveKey = true;
        }
        else if (name == "operation")
            record.operation = value;
        else if (name == "began")
            record.began = value;
        else if (name == "setup_copy")
            record.setupCopy = value;
    }
    // A record counts only when it has a key line; the other fields may be missing and then stay
    // empty.
    if (!haveKey)
        return std::nullopt;
    return record;
}

// The file's content, read without following a link, bounded.
std::optional<std::string> ReadRecordFile(const std::string& path, std::string& problem, bool& missing)
{
    missing = false;
    // O_NONBLOCK keeps a FIFO planted under the name from blocking the open; the fstat below then
    // refuses it.
    const CFileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!file.IsOpen())
    {
        // Only ENOENT counts as no record; any other failed open is reported as a failure.
        missing = errno == ENOENT;
        problem = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat info;
    // Type, owner and size are judged on the open file, so a swap after the open changes nothing.
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        static_cast<std::size_t>(info.st_size) > kMaxRecordBytes)
    {
        problem = path + ": not a record of this program's (a file of the user's own, at most 64 KiB)";
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size())
    {
        const ssize_t n = ::read(file.Get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        // A read error or an early end stops the loop; a file that shrank gives a shorter text.
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;
}
} // namespace

std::string UnfinishedUpdatesFolder()
{
    const std::string state = ProgramStateFolder();
    return state.empty() ? std::string() : state + "/unfinished";
}

std::string UtcTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

Result<std::optional<UnfinishedUpdate>> FindUnfinishedUpdate(const std::string& key)
{
    const std::string folder = UnfinishedUpdatesFolder();
    // With no state folder or an empty key there is no record to look for, which is not an error.
    if (folder.empty() || key.empty())
        return std::optional<UnfinishedUpdate>();
    bool missing = false;
    std::string problem;
    const std::string path = folder + "/" + FileNameFor(key);
    const auto text = ReadRecordFile(path, problem, missing);
    if (!text && missing)
        return std::optional<UnfinishedUpdate>();
    if (!text)
        return MakeFailure(FailureKind::LocalFile, std::move(problem));
    auto record = Parse(*text);
    // The key inside must match the one asked for: two keys can share a file name, since every
    // byte outside letters, digits, '.' and ':' becomes '_'.
    if (!record || record->key != key)
        return MakeFailure(FailureKind::LocalFile, path + ": not a record this program understands");
    return record;
}

Result<> RecordUnfinishedUpdate(const UnfinishedUpdate& record)
{
    const std::string folder = UnfinishedUpdatesFolder();
    if (folder.empty())
        return MakeFailure(FailureKind::LocalFile, "no home folder is known");
    if (!MakePrivateFolders(folder))
        return MakeFailure(FailureKind::LocalFile, folder + ": not a private folder of the user's own");
    return WriteFileAtomically(folder + "/" + FileNameFor(record.key), Serialise(record));
}

void ForgetUnfinishedUpdate(const std::string& key)
{
    const std::string folder = UnfinishedUpdatesFolder();
    if (folder.empty() || key.empty())
        return;
    const std::string path = folder + "/" + FileNameFor(key);
    ::unlink(path.c_str());
}

bool IsSetupCopyOfUnfinishedUpdate(const std::string& setupCopy)
{
    const std::string folder = UnfinishedUpdatesFolder();
    if (folder.empty())
        return false;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir.get()))
    {
        const std::string name = entry->d_name;
        // sizeof kSuffix counts the terminating NUL, hence the - 1; a name that is only the suffix
        // is skipped.
        if (name.size() <= sizeof kSuffix - 1 || name.compare(name.size() - (sizeof kSuffix - 1), std::string::npos, kSuffix) != 0)
            continue;
        std::string problem;
        bool missing = false;
        const auto text = ReadRecordFile(folder + "/" + name, problem, missing);
        if (!text)
            continue;
        // Paths are compared as strings, so the caller must build the copy's path the same way the
        // record stored it.
        if (const auto record = Parse(*text); record && record->setupCopy == setupCopy)
            return true;
    }
    return false;
}

std::string DescribeUnfinishedRecord(const UnfinishedUpdate& record)
{
    const std::string copy = record.setupCopy.empty() ? "the adapter had no setup file of its own" : record.setupCopy;
    return copy + " (" + record.operation + " begun " + record.began + ")";
}
