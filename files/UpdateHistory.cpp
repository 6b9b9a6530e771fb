/*
 * Keeps the update history as a file of JSON lines, one record per line, and reads it back.
 * ToJsonLine and FromJsonLine turn a record into its line and back, with the time as UTC text to
 * the millisecond and the versions as their formatted text. Append makes the owner-only parent
 * folders, opens the file without following a link, takes an exclusive flock, and starts a new
 * line when the last one was left unfinished before it writes and, when asked, syncs. Read takes a
 * shared flock, reads the whole file and keeps the records of one adapter or of all of them,
 * counting the lines it cannot parse.
 */
#include "files/UpdateHistory.h"

#include "files/FileDescriptor.h"
#include "files/JsonValue.h"
#include "files/JsonWriter.h"
#include "files/NoCase.h"
#include "platform/UserFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::system_clock;

// 2026-12-13T06:20:03.123Z
std::string FormatUtc(Clock::time_point time)
{
    const auto milliseconds =
        std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
    // This division rounds down, so times before the epoch still get a fraction from 0 to 999: -1
    // ms gives seconds (-1 - 999) / 1000 = -1 and fraction -1 - (-1000) = 999.
    const auto seconds = static_cast<std::time_t>(milliseconds >= 0 ? milliseconds / 1000 : (milliseconds - 999) / 1000);
    const auto fraction = static_cast<int>(milliseconds - static_cast<long long>(seconds) * 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, fraction);
    return text;
}

bool ReadNumber(std::string_view text, std::size_t at, std::size_t digits, int& value)
{
    // The whole field must lie within the text, and then each of its characters must be a digit,
    // so "2a" fails instead of reading as 2.
    if (at + digits > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + digits; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// YYYY-MM-DDTHH:MM:SS, then optionally a fraction of a second, then Z: a
// time in UTC that exists (no 30 February).
std::optional<Clock::time_point> ParseUtc(std::string_view text)
{
    std::tm utc{};
    int year = 0;
    int month = 0;
    // The shortest text accepted, "YYYY-MM-DDTHH:MM:SSZ", has 20 characters, so once the size is
    // checked every fixed position tested here lies within the text.
    if (text.size() < 20 || !ReadNumber(text, 0, 4, year) || text[4] != '-' || !ReadNumber(text, 5, 2, month) ||
        text[7] != '-' || !ReadNumber(text, 8, 2, utc.tm_mday) || text[10] != 'T' ||
        !ReadNumber(text, 11, 2, utc.tm_hour) || text[13] != ':' || !ReadNumber(text, 14, 2, utc.tm_min) ||
        text[16] != ':' || !ReadNumber(text, 17, 2, utc.tm_sec) || text.back() != 'Z')
        return std::nullopt;
    std::size_t at = 19;
    long long milliseconds = 0;
    if (text[at] == '.')
    {
        int scale = 100;
        // The scale falls from 100 to 10 to 1 and then to 0, so only three digits count; any
        // further ones are checked but add nothing. ".1234Z" gives 123 ms and ".5Z" gives 500.
        for (++at; at < text.size() - 1; ++at, scale /= 10)
        {
            if (text[at] < '0' || text[at] > '9')
                return std::nullopt;
            milliseconds += (text[at] - '0') * scale;
        }
        // A dot straight before the Z, as in ":03.Z", holds no fraction and is refused.
        if (text[at - 1] == '.')
            return std::nullopt;
    }
    // Without a fraction the Z must follow the seconds at once, so ":03xZ" is refused here.
    if (at != text.size() - 1)
        return std::nullopt;
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    // This is a copy of the fields as they were read, because timegm rewrites utc with its
    // normalised values.
    const std::tm asked = utc;
    const std::time_t seconds = ::timegm(&utc);
    // timegm carries 30 February over into March: such a time is no time.
    if (utc.tm_year != asked.tm_year || utc.tm_mon != asked.tm_mon || utc.tm_mday != asked.tm_mday ||
        utc.tm_hour != asked.tm_hour || utc.tm_min != asked.tm_min || utc.tm_sec != asked.tm_sec)
        return std::nullopt;
    return Clock::time_point(std::chrono::seconds(seconds)) + std::chrono::milliseconds(milliseconds);
}

// "1.10", "1.02a"; "Unknown" for a version that was not readable.
std::string VersionText(const CVersion& version)
{
    // Format ends with the suffix letter, which is a space when there is none, so 1.02 without a
    // letter comes out as "1.02 " and loses that space here.
    std::string text = version.Format();
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

void WriteVersions(JsonWriter& json, const char* key, const UpdateRecord::Versions& versions)
{
    json.Key(key);
    // When neither version was read the key is written as null, not as an object of two nulls;
    // ReadVersions reads null back as two absent versions.
    if (!versions.bootRom && !versions.firmware)
    {
        json.Null();
        return;
    }
    const auto write = [&json](const char* name, const std::optional<CVersion>& version) {
        json.Key(name);
        if (version)
            json.String(VersionText(*version));
        else
            json.Null();
    };
    json.BeginObject();
    write("boot_rom", versions.bootRom);
    write("firmware", versions.firmware);
    json.EndObject();
}

// A member that must be a string.
bool ReadString(const JsonValue& object, std::string_view key, std::string& out)
{
    const JsonValue* value = object.Member(key);
    if (!value || !value->IsString())
        return false;
    out = value->Text();
    return true;
}

// A member that may be absent or null (empty then) or a string.
bool ReadOptionalString(const JsonValue& object, std::string_view key, std::string& out)
{
    const JsonValue* value = object.Member(key);
    if (!value || value->IsNull())
        return true;
    return ReadString(object, key, out);
}

bool ReadVersion(const JsonValue& versions, std::string_view key, std::optional<CVersion>& out)
{
    std::string text;
    if (!ReadOptionalString(versions, key, text))
        return false;
    // The text that Format gives for a default version maps back to the default version, since
    // parsing it would take its first letter as the suffix. An empty text, from a member that is
    // absent or null, leaves out absent.
    if (text == VersionText(CVersion()))
        out = CVersion();
    else if (!text.empty())
        out = CVersion(text);
    return true;
}

bool ReadVersions(const JsonValue& object, std::string_view key, UpdateRecord::Versions& out)
{
    const JsonValue* versions = object.Member(key);
    if (!versions || versions->IsNull())
        return true;
    // A member that is there but is neither null nor an object fails the whole record, and so does
    // a version member that is not a string.
    return versions->IsObject() && ReadVersion(*versions, "boot_rom", out.bootRom) &&
           ReadVersion(*versions, "firmware", out.firmware);
}

std::string ParentOf(const std::string& path)
{
    // With no slash, or only the root's, there is no folder to make: "history.jsonl" and
    // "/history.jsonl" both give empty text.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

bool LockFile(int fd, int operation)
{
    // The call is retried when a signal interrupts the wait; any other failure leaves errno for
    // the caller's message.
    while (::flock(fd, operation) != 0)
    {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// The file at path, never through a link, and only when it is a regular
// file (a FIFO planted there would otherwise hold the open or the read).
// missing tells a file that is not there from one that could not be opened.
CFileDescriptor OpenRegularFile(const std::string& path, int flags, std::string& problem, bool* missing = nullptr)
{
    // O_NOFOLLOW makes a final link fail with ELOOP, which is reported as a link below. The mode
    // 0600 counts only when O_CREAT makes the file.
    CFileDescriptor file(::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600));
    if (!file.IsOpen())
    {
        const int error = errno;
        // missing is set only when open fails; after a failed fstat it stays as the caller set it,
        // so a file that is not regular is reported as a problem.
        if (missing)
            *missing = error == ENOENT;
        problem = path + ": " + (error == ELOOP ? std::string("is a symbolic link") : std::strerror(error));
        return file;
    }
    struct stat info;
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
    {
        problem = path + ": not a regular file";
        return CFileDescriptor();
    }
    return file;
}

bool WriteAll(int fd, const std::string& text)
{
    // write may take fewer bytes than it was given. The loop sends the rest from where the last
    // call stopped and repeats a call that a signal interrupted.
    for (std::size_t done = 0; done < text.size();)
    {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}
} // namespace

// m_sync decides whether Append calls fdatasync before it closes the file.
UpdateHistory::UpdateHistory(std::string path, bool sync) : m_path(std::move(path)), m_sync(sync) {}

std::string UpdateHistory::DefaultPath()
{
    const std::string state = ProgramStateFolder();
    // With no state folder the path is empty, and Append then refuses with its own message.
    return state.empty() ? std::string() : state + "/history.jsonl";
}

std::string UpdateHistory::ToJsonLine(const UpdateRecord& record)
{
    JsonWriter json;
    json.BeginObject();
    // The keys go out in a fixed order, but FromJsonLine looks members up by name, so their order
    // does not matter on reading.
    json.Key("time").String(FormatUtc(record.time));
    json.Key("program").String(record.program);
    json.Key("adapter").String(record.adapter);
    json.Key("operation").String(record.operation);
    json.Key("outcome").String(record.outcome);
    WriteVersions(json, "versions_before", record.before);
    WriteVersions(json, "versions_after", record.after);
    json.Key("archive").StringOrNull(record.archive);
    json.Key("setup_copy").StringOrNull(record.setupCopy);
    json.Key("package_sha256").StringOrNull(record.packageSha256);
    json.EndObject();
    return json.Text();
}

std::optional<UpdateRecord> UpdateHistory::FromJsonLine(std::string_view line)
{
    const std::optional<JsonValue> object = JsonValue::Parse(line);
    if (!object || !object->IsObject())
        return std::nullopt;
    UpdateRecord record;
    std::string time;
    // Each of the five text members must be there as a string, and every other member must be
    // absent, null or of its own kind. One failure drops the whole line, which Read counts as
    // skipped.
    if (!ReadString(*object, "time", time) || !ReadString(*object, "program", record.program) ||
        !ReadString(*object, "adapter", record.adapter) || !ReadString(*object, "operation", record.operation) ||
        !ReadString(*object, "outcome", record.outcome) || !ReadVersions(*object, "versions_before", record.before) ||
        !ReadVersions(*object, "versions_after", record.after) ||
        !ReadOptionalString(*object, "archive", record.archive) ||
        !ReadOptionalString(*object, "setup_copy", record.setupCopy) ||
        !ReadOptionalString(*object, "package_sha256", record.packageSha256))
        return std::nullopt;
    // The time text is checked last; a time that is not a real UTC instant also rejects the line.
    const std::optional<Clock::time_point> when = ParseUtc(time);
    if (!when)
        return std::nullopt;
    record.time = *when;
    return record;
}

bool UpdateHistory::Append(const UpdateRecord& record, std::string& problem) const
{
    if (m_path.empty())
    {
        problem = "no home folder to keep the history in";
        return false;
    }
    // Folders are made only when the path has a parent; the errno that MakeOwnerOnlyFolders leaves
    // becomes the message.
    if (const std::string folder = ParentOf(m_path); !folder.empty() && !MakeOwnerOnlyFolders(folder))
    {
        problem = folder + ": " + std::strerror(errno);
        return false;
    }
    // Read as well as write: the last byte tells whether a line was left torn.
    CFileDescriptor file = OpenRegularFile(m_path, O_RDWR | O_APPEND | O_CREAT, problem);
    if (!file.IsOpen())
        return false;
    // The exclusive lock lasts until the Close below, so appends from other processes or threads,
    // each with its own descriptor, go one after another, and each waits for readers that hold the
    // shared lock in Read.
    if (!LockFile(file.Get(), LOCK_EX))
    {
        problem = m_path + ": " + std::strerror(errno);
        return false;
    }
    std::string line = ToJsonLine(record) + '\n';
    // A writer that died half-way left a line without its end: ours starts
    // on a line of its own, so that only the torn one is lost.
    struct stat info;
    char last = '\n';
    // For an empty file, or when fstat or pread fails, last stays '\n' and nothing is put in
    // front. A file that ends in an unfinished line gets '\n', our line and '\n' after it.
    if (::fstat(file.Get(), &info) == 0 && info.st_size > 0 && ::pread(file.Get(), &last, 1, info.st_size - 1) == 1 &&
        last != '\n')
        line.insert(line.begin(), '\n');
    // Closing also ends the lock. A failure of the write, the sync or the close sets problem from
    // errno.
    if (!WriteAll(file.Get(), line) || (m_sync && ::fdatasync(file.Get()) != 0) || !file.Close())
    {
        problem = m_path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

UpdateHistory::Reading UpdateHistory::Read(std::string_view adapter) const
{
    Reading reading;
    bool missing = false;
    CFileDescriptor file = OpenRegularFile(m_path, O_RDONLY, reading.problem, &missing);
    if (!file.IsOpen())
    {
        // A history that was never begun is an empty one.
        if (missing)
            reading.problem.clear();
        return reading;
    }
    // Readers can share the lock, but they wait out an append in progress, so they never read the
    // half-written line of a writer that is still running.
    if (!LockFile(file.Get(), LOCK_SH))
    {
        reading.problem = m_path + ": " + std::strerror(errno);
        return reading;
    }
    std::string content;
    // The whole file is read into memory in 64 KiB pieces before any line is parsed.
    char buffer[65536];
    while (true)
    {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            reading.problem = m_path + ": " + std::strerror(errno);
            return reading;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    // Closing releases the lock before parsing, so writers are not held up while the lines are
    // parsed.
    file.Close();

    std::string_view rest = content;
    while (!rest.empty())
    {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // A last line without its '\n' is still parsed: at npos the rest becomes empty and the
        // loop ends after it.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Lines of only spaces, tabs or carriage returns are passed over and not counted as
        // skipped.
        if (line.find_first_not_of(" \t\r") == std::string_view::npos)
            continue;
        std::optional<UpdateRecord> record = FromJsonLine(line);
        if (!record)
            ++reading.skipped;
        else if (adapter.empty() || EqualsNoCase(record->adapter, adapter))
            reading.records.push_back(std::move(*record));
    }
    return reading;
}
