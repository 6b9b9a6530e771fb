// Unpacking an archive: the update package, a backup to restore.
#include "files/BackupArchive.h"

#include "files/FileDescriptor.h"
#include "files/SafeName.h"
#include "files/WorkFolder.h"
#include "files/ZipArchive.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace
{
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

int UnpackArchive(const std::string& archive, const std::string& destFolder)
{
    try
    {
        // No ZIP_CHECKCONS: it refuses archives from common desktop packers
        // that every unzip reads. A damaged archive still fails: without its
        // end record it does not open, and damaged data fails its checksum.
        const CFileDescriptor source(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat sourceInfo;
        if (!source.IsOpen() || ::fstat(source.Get(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode))
            return ZIP_ER_OPEN;
        int error = ZIP_ER_OK;
        ArchivePtr zip(zip_open(archive.c_str(), ZIP_RDONLY, &error), &zip_discard);
        if (!zip)
            return error != ZIP_ER_OK ? error : ZIP_ER_OPEN;

        std::vector<ExtractedMember> plan;
        std::uint64_t unpackedBytes = 0;
        if (const int result =
                PlanExtraction(zip.get(), static_cast<std::uint64_t>(sourceInfo.st_size), plan, unpackedBytes);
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
            const int memberResult = ExtractMember(zip.get(), member, dest.Get(), buffer);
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
} // namespace

Result<> ExtractArchive(const std::string& archive, const std::string& destFolder)
{
    if (const int result = UnpackArchive(archive, destFolder); result != ZIP_ER_OK)
        return MakeFailure(FailureKind::Archive, DescribeArchiveError(result));
    return {};
}

ArchiveLimits& CurrentArchiveLimits()
{
    static ArchiveLimits limits;
    return limits;
}
