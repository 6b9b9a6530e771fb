// Writing a backup archive.
#include "files/BackupArchive.h"

#include "files/FileDescriptor.h"
#include "files/FolderNames.h"
#include "files/ZipArchive.h"

#include <atomic>
#include <array>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
const std::array<const char*, 5> kBackupMembers = {"QRB.o", "setup", "startup", "version.txt", "HTML"};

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

int WriteBackupArchive(const std::string& archive, const std::string& rootFolder)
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
    if (::stat(archive.c_str(), &existing) == 0)
    {
        if (!S_ISREG(existing.st_mode))
            return ZIP_ER_OPEN;
        int error = ZIP_ER_OK;
        const ArchivePtr earlier(zip_open(archive.c_str(), ZIP_RDONLY, &error), &zip_discard);
        if (!earlier)
            return error != ZIP_ER_OK ? error : ZIP_ER_NOZIP;
    }

    // The backup is written as a new archive beside the path, holding what
    // the adapter holds and nothing else, and renamed over the path only
    // when it is complete: an interrupted backup leaves the earlier archive
    // as it was. It holds the adapter's setup: the owner's alone.
    static std::atomic<unsigned> s_counter{0};
    const std::string temp = archive + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(s_counter++);
    int error = ZIP_ER_OK;
    ArchivePtr zip(zip_open(temp.c_str(), ZIP_CREATE | ZIP_EXCL, &error), &zip_discard);
    if (!zip)
        return error != ZIP_ER_OK ? error : ZIP_ER_OPEN;

    // Any failure leaves through the discarding owner: nothing is written.
    for (const PlannedMember& member : plan)
    {
        if (const int result = AddMember(zip.get(), member); result != ZIP_ER_OK)
            return result;
    }
    // libzip writes into a file of its own and renames it to temp only when
    // everything went in.
    if (zip_close(zip.get()) != 0)
    {
        const int result = ArchiveError(zip.get());
        ::unlink(temp.c_str());
        return result;
    }
    zip.release();
    // Made owner-only through the file itself: a link put in its place in a
    // folder others may write to is not followed, and a file that is not
    // the one libzip wrote for this user is not renamed over the target.
    const CFileDescriptor written(::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (!written.IsOpen() || ::fstat(written.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid() || ::fchmod(written.Get(), 0600) != 0 ||
        ::rename(temp.c_str(), archive.c_str()) != 0)
    {
        ::unlink(temp.c_str());
        return ZIP_ER_RENAME;
    }
    return ZIP_ER_OK;
}

// The same for a backup archive, which also tells that none of its members
// was there.
std::string DescribeBackupArchiveError(int code)
{
    if (code == ZIP_ER_NOENT)
        return "none of QRB.o, setup, startup, version.txt and HTML was there to archive";
    return DescribeArchiveError(code);
}
} // namespace

Result<> CreateBackupArchive(const std::string& archive, const std::string& rootFolder)
{
    int result = ZIP_ER_OK;
    try
    {
        result = WriteBackupArchive(archive, rootFolder);
    }
    catch (const std::bad_alloc&)
    {
        result = ZIP_ER_MEMORY;
    }
    if (result != ZIP_ER_OK)
        return MakeFailure(FailureKind::Archive, DescribeBackupArchiveError(result));
    return {};
}
