#include "files/BackupArchive.h"

#include "files/FileDescriptor.h"
#include "files/FolderNames.h"
#include "files/SafeName.h"
#include "files/WorkFolder.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace
{
const std::array<const char*, 5> kBackupMembers = {"QRB.o", "setup", "startup", "version.txt", "HTML"};

using ArchivePtr = std::unique_ptr<zip_t, decltype(&zip_discard)>;
using MemberFilePtr = std::unique_ptr<zip_file_t, decltype(&zip_fclose)>;

int ArchiveError(zip_t* archive)
{
    const int code = zip_error_code_zip(zip_get_error(archive));
    return code != ZIP_ER_OK ? code : ZIP_ER_INTERNAL;
}

struct PlannedMember
{
    std::string name;   // as stored; folders end in "/"
    std::string source; // local path
    bool folder = false;
    std::time_t modified = 0;
};

// Adds the file or folder `name` below `root`, a folder with everything in
// it; a name that is not there adds nothing. Links are not followed, so
// nothing from outside the root can get in; hidden entries and special files
// are left out. A folder that cannot be listed fails the whole backup rather
// than leaving its files out unnoticed.
bool PlanTree(const std::string& root, const std::string& name, std::vector<PlannedMember>& plan)
{
    const std::string source = root + "/" + name;
    struct stat info;
    if (::lstat(source.c_str(), &info) != 0)
        return true;
    if (S_ISREG(info.st_mode))
    {
        plan.push_back({name, source, false, info.st_mtime});
    }
    else if (S_ISDIR(info.st_mode))
    {
        plan.push_back({name + "/", source, true, info.st_mtime});
        // Sorted names keep archives of the same tree identical.
        const auto children = FolderNames(source);
        if (!children)
            return false;
        for (const std::string& child : *children)
        {
            if (child.front() != '.' && !PlanTree(root, name + "/" + child, plan))
                return false;
        }
    }
    return true;
}

int AddMember(zip_t* archive, const PlannedMember& member)
{
    if (member.folder)
    {
        const zip_int64_t index = zip_dir_add(archive, member.name.c_str(), ZIP_FL_OVERWRITE);
        if (index < 0 || zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), member.modified, 0) != 0)
            return ArchiveError(archive);
        return ZIP_ER_OK;
    }

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_file_create(member.source.c_str(), 0, -1, &error);
    if (!source)
    {
        const int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        return code != ZIP_ER_OK ? code : ZIP_ER_OPEN;
    }
    zip_error_fini(&error);

    const zip_int64_t index = zip_file_add(archive, member.name.c_str(), source, ZIP_FL_OVERWRITE);
    if (index < 0)
    {
        zip_source_free(source);
        return ArchiveError(archive);
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0)
        return ArchiveError(archive);
    return ZIP_ER_OK;
}

struct ExtractedMember
{
    zip_uint64_t index = 0;
    zip_uint64_t size = 0; // as declared: no more may come out
    std::vector<std::string> parts; // path below the destination, one part per level
    bool folder = false;
    std::time_t modified = 0;
    bool hasModified = false;
};

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Splits a stored name into the parts of a plain relative path. Anything that
// could reach outside the destination, or that another system would read as
// a different path, is refused: absolute names, drive prefixes, backslashes,
// and empty, "." or ".." parts. So is a control character anywhere: the
// unpacked names go on to the adapter in FTP commands, where a CR LF would
// start a command of the archive's choosing.
bool SplitMemberName(std::string_view name, std::vector<std::string>& parts, bool& folder)
{
    parts.clear();
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos)
        return false;
    if (name.size() >= 2 && name[1] == ':' && IsAsciiLetter(name[0]))
        return false;
    folder = name.back() == '/';
    if (folder)
        name.remove_suffix(1);
    while (true)
    {
        const std::size_t slash = name.find('/');
        const std::string_view part = name.substr(0, slash);
        if (!IsSafePathPart(part))
            return false;
        parts.emplace_back(part);
        if (slash == std::string_view::npos)
            return true;
        name.remove_prefix(slash + 1);
    }
}

bool IsSpecialFileType(std::uint32_t unixMode)
{
    const mode_t type = static_cast<mode_t>(unixMode) & S_IFMT;
    return type != 0 && type != S_IFREG && type != S_IFDIR;
}

// Looks at every member before anything is written; the first one that is
// unsafe or cannot be read without a password refuses the whole archive.
int PlanExtraction(zip_t* archive, std::uint64_t archiveBytes, std::vector<ExtractedMember>& plan,
                   std::uint64_t& unpackedBytes)
{
    const ArchiveLimits& limits = CurrentArchiveLimits();
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count <= 0)
        return ZIP_ER_NOENT; // an empty archive holds nothing worth unpacking
    if (static_cast<std::uint64_t>(count) > limits.members)
        return ZIP_ER_INCONS;
    plan.reserve(static_cast<std::size_t>(count));
    std::uint64_t storedBytes = 0;
    unpackedBytes = 0;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index)
    {
        zip_stat_t info;
        zip_stat_init(&info);
        if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &info) != 0 || !(info.valid & ZIP_STAT_NAME))
            return ArchiveError(archive);
        if ((info.valid & ZIP_STAT_ENCRYPTION_METHOD) && info.encryption_method != ZIP_EM_NONE)
            return ZIP_ER_NOPASSWD;
        if ((info.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(info.comp_method, 0))
            return ZIP_ER_COMPNOTSUPP;
        if (!(info.valid & ZIP_STAT_SIZE) || !(info.valid & ZIP_STAT_COMP_SIZE))
            return ZIP_ER_INCONS;

        ExtractedMember member;
        member.index = index;
        member.size = info.size;
        if (!SplitMemberName(info.name, member.parts, member.folder))
            return ZIP_ER_INCONS;

        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
            return ArchiveError(archive);
        if (system == ZIP_OPSYS_UNIX)
        {
            const std::uint32_t mode = attributes >> 16;
            if (IsSpecialFileType(mode))
                return ZIP_ER_INCONS; // links above all: they could point anywhere
            if ((mode & S_IFMT) == S_IFDIR)
                member.folder = true;
        }
        member.hasModified = (info.valid & ZIP_STAT_MTIME) != 0;
        member.modified = info.mtime;

        // Members whose stored data overlap make a small file unpack into a
        // huge one: the stored data of all members together can never be
        // more than the archive file holds.
        storedBytes += info.comp_size;
        unpackedBytes += member.folder ? 0 : info.size;
        if (storedBytes > archiveBytes || info.size > limits.unpackedBytes || unpackedBytes > limits.unpackedBytes)
            return ZIP_ER_INCONS;
        plan.push_back(std::move(member));
    }
    return ZIP_ER_OK;
}

// The real folder `name` in the folder open as parentFd, opened; made when
// it is missing. A link or a file in its place is an error: nothing is ever
// followed out of the destination.
CFileDescriptor OpenRealFolder(int parentFd, const std::string& name)
{
    if (::mkdirat(parentFd, name.c_str(), 0700) != 0 && errno != EEXIST)
        return CFileDescriptor();
    return CFileDescriptor(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Streams one member into a new file beside its final name and then renames
// it into place, so that a failed member never leaves half a file, and an
// existing file, or a link, of that name is replaced rather than written
// through. A member that produces more than it declared is cut off there.
int ExtractFile(zip_t* archive, const ExtractedMember& member, int folderFd, const std::string& name,
                std::vector<char>& buffer)
{
    MemberFilePtr file(zip_fopen_index(archive, member.index, 0), &zip_fclose);
    if (!file)
        return ArchiveError(archive);

    static std::atomic<unsigned long> s_counter{0};
    std::string tempName;
    CFileDescriptor out;
    for (int attempt = 0; attempt < 100 && !out.IsOpen(); ++attempt)
    {
        tempName = ".rq880-unpack-" + std::to_string(::getpid()) + "-" + std::to_string(++s_counter);
        out = CFileDescriptor(
            ::openat(folderFd, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.IsOpen() && errno != EEXIST)
            return ZIP_ER_OPEN;
    }
    if (!out.IsOpen())
        return ZIP_ER_OPEN;

    int result = ZIP_ER_OK;
    zip_uint64_t produced = 0;
    while (result == ZIP_ER_OK)
    {
        const zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
        if (got < 0)
        {
            result = zip_error_code_zip(zip_file_get_error(file.get()));
            if (result == ZIP_ER_OK)
                result = ZIP_ER_READ;
        }
        else if (got == 0)
            break;
        else if ((produced += static_cast<zip_uint64_t>(got)) > member.size)
            result = ZIP_ER_INCONS;
        else if (!WriteAll(out.Get(), buffer.data(), static_cast<std::size_t>(got)))
            result = ZIP_ER_WRITE;
    }
    if (result == ZIP_ER_OK && produced != member.size)
        result = ZIP_ER_INCONS;
    if (result == ZIP_ER_OK)
    {
        // zip_fclose reports a checksum mismatch found at the end of the data.
        result = zip_fclose(file.release());
    }
    if (result == ZIP_ER_OK && member.hasModified)
    {
        const timespec times[2] = {{0, UTIME_NOW}, {member.modified, 0}};
        ::futimens(out.Get(), times);
    }
    if (!out.Close() && result == ZIP_ER_OK)
        result = ZIP_ER_WRITE;
    if (result == ZIP_ER_OK && ::renameat(folderFd, tempName.c_str(), folderFd, name.c_str()) != 0)
        result = ZIP_ER_RENAME;
    if (result != ZIP_ER_OK)
        ::unlinkat(folderFd, tempName.c_str(), 0);
    return result;
}

int ExtractMember(zip_t* archive, const ExtractedMember& member, int destFd, std::vector<char>& buffer)
{
    const std::size_t folderParts = member.folder ? member.parts.size() : member.parts.size() - 1;
    CFileDescriptor folder;
    int folderFd = destFd;
    for (std::size_t i = 0; i < folderParts; ++i)
    {
        folder = OpenRealFolder(folderFd, member.parts[i]);
        if (!folder.IsOpen())
            return ZIP_ER_WRITE;
        folderFd = folder.Get();
    }
    if (member.folder)
        return ZIP_ER_OK;
    return ExtractFile(archive, member, folderFd, member.parts.back(), buffer);
}

// The destination, opened as a real folder: made (owner only) when it is
// missing, refused when a link or anything else stands at its name.
CFileDescriptor OpenDestination(const std::string& destFolder)
{
    // A working folder is unpacked into through the descriptor it was
    // opened with when it was made.
    if (CFileDescriptor made = OpenWorkFolder(destFolder); made.IsOpen())
        return made;
    if (::mkdir(destFolder.c_str(), 0700) != 0 && errno != EEXIST)
        return CFileDescriptor();
    return CFileDescriptor(::open(destFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}
} // namespace

namespace
{
int WriteBackupArchive(const std::string& archivePath, const std::string& rootFolder)
{
    // Deciding the members before the archive is opened means that a backup
    // with nothing to add never opens, and so never empties or deletes, an
    // archive the user already had.
    std::vector<PlannedMember> plan;
    for (const char* name : kBackupMembers)
    {
        if (!PlanTree(rootFolder, name, plan))
            return ZIP_ER_READ;
    }
    if (plan.empty())
        return ZIP_ER_NOENT;

    // A file already at the path is replaced only when it is an archive
    // (an earlier backup): anything else of the user's stays.
    struct stat existing;
    if (::stat(archivePath.c_str(), &existing) == 0)
    {
        if (!S_ISREG(existing.st_mode))
            return ZIP_ER_OPEN;
        int error = ZIP_ER_OK;
        const ArchivePtr earlier(zip_open(archivePath.c_str(), ZIP_RDONLY, &error), &zip_discard);
        if (!earlier)
            return error != ZIP_ER_OK ? error : ZIP_ER_NOZIP;
    }

    // The backup is written as a new archive beside the path, holding what
    // the adapter holds and nothing else, and renamed over the path only
    // when it is complete: an interrupted backup leaves the earlier archive
    // as it was. It holds the adapter's setup: the owner's alone.
    static std::atomic<unsigned> s_counter{0};
    const std::string temp = archivePath + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(s_counter++);
    int error = ZIP_ER_OK;
    ArchivePtr archive(zip_open(temp.c_str(), ZIP_CREATE | ZIP_EXCL, &error), &zip_discard);
    if (!archive)
        return error != ZIP_ER_OK ? error : ZIP_ER_OPEN;

    // Any failure leaves through the discarding owner: nothing is written.
    for (const PlannedMember& member : plan)
    {
        if (const int result = AddMember(archive.get(), member); result != ZIP_ER_OK)
            return result;
    }
    // libzip writes into a file of its own and renames it to temp only when
    // everything went in.
    if (zip_close(archive.get()) != 0)
    {
        const int result = ArchiveError(archive.get());
        ::unlink(temp.c_str());
        return result;
    }
    archive.release();
    // Made owner-only through the file itself: a link put in its place in a
    // folder others may write to is not followed, and a file that is not
    // the one libzip wrote for this user is not renamed over the target.
    const CFileDescriptor written(::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (!written.IsOpen() || ::fstat(written.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid() || ::fchmod(written.Get(), 0600) != 0 ||
        ::rename(temp.c_str(), archivePath.c_str()) != 0)
    {
        ::unlink(temp.c_str());
        return ZIP_ER_RENAME;
    }
    return ZIP_ER_OK;
}
} // namespace

int CreateBackupArchive(const std::string& archivePath, const std::string& rootFolder)
{
    try
    {
        return WriteBackupArchive(archivePath, rootFolder);
    }
    catch (const std::bad_alloc&)
    {
        return ZIP_ER_MEMORY;
    }
}

int ExtractArchive(const std::string& archivePath, const std::string& destFolder)
{
    try
    {
        // No ZIP_CHECKCONS: it refuses archives from common desktop packers
        // that every unzip reads. A damaged archive still fails: without its
        // end record it does not open, and damaged data fails its checksum.
        const CFileDescriptor source(::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat sourceInfo;
        if (!source.IsOpen() || ::fstat(source.Get(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode))
            return ZIP_ER_OPEN;
        int error = ZIP_ER_OK;
        ArchivePtr archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &error), &zip_discard);
        if (!archive)
            return error != ZIP_ER_OK ? error : ZIP_ER_OPEN;

        std::vector<ExtractedMember> plan;
        std::uint64_t unpackedBytes = 0;
        if (const int result =
                PlanExtraction(archive.get(), static_cast<std::uint64_t>(sourceInfo.st_size), plan, unpackedBytes);
            result != ZIP_ER_OK)
            return result;

        const CFileDescriptor dest = OpenDestination(destFolder);
        if (!dest.IsOpen())
            return ZIP_ER_WRITE;
        // The whole archive must fit, with room to spare for everybody else.
        struct statvfs space;
        if (::fstatvfs(dest.Get(), &space) == 0 &&
            unpackedBytes > static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize)
            return ZIP_ER_WRITE;

        // Like unzip, go on with the other members after one fails, and
        // report the first failure.
        std::vector<char> buffer(64 * 1024);
        int result = ZIP_ER_OK;
        for (const ExtractedMember& member : plan)
        {
            const int memberResult = ExtractMember(archive.get(), member, dest.Get(), buffer);
            if (result == ZIP_ER_OK)
                result = memberResult;
        }
        return result;
    }
    catch (const std::bad_alloc&)
    {
        return ZIP_ER_MEMORY;
    }
}

std::string DescribeArchiveError(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

std::string DescribeBackupArchiveError(int code)
{
    if (code == ZIP_ER_NOENT)
        return "none of QRB.o, setup, startup, version.txt and HTML was there to archive";
    return DescribeArchiveError(code);
}

ArchiveLimits& CurrentArchiveLimits()
{
    static ArchiveLimits limits;
    return limits;
}
