// Listings, single files and whole trees.
#include "adapter/AdapterFtpConnection.h"

#include "adapter/FtpRequest.h"
#include "files/FileDescriptor.h"
#include "files/SafeName.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>

namespace
{
// Names a file in the same folder as local, so the later rename stays on one file system:
// "backup.bin" gives "backup.bin.part-" plus eight hex digits from a generator seeded once per
// thread. If that name is already taken, the O_EXCL open in FetchFile fails instead of reusing the
// file.
std::string TempNameBeside(const std::string& local)
{
    static thread_local std::mt19937 rng{std::random_device{}()};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".part-%08x", static_cast<unsigned>(rng()));
    return local + suffix;
}
} // namespace

// Fetches the folder's listing into one string through Perform, then parses it. When the request
// fails, nothing is parsed and LastError holds why.
std::optional<std::vector<FtpListingEntry>> CAdapterFtpConnection::ListFolder(const std::string& folder)
{
    std::string listing;
    FtpRequest request;
    request.subject = folder;
    request.url = UrlFor(folder);
    request.body = &listing;
    if (!Perform(request))
        return std::nullopt;
    return ParseListing(listing);
}

void CAdapterFtpConnection::BuildRemoteFileList()
{
    FtpError firstProblem;
    // Keeps only the first problem of the build and drops any later ones.
    const auto noteProblem = [&firstProblem](FtpError problem) {
        if (!firstProblem)
            firstProblem = std::move(problem);
    };
    // This is a breadth-first walk. Listing a folder appends its subfolders to this same vector,
    // so the index loop visits them as well; an index is used because push_back may move the
    // elements. Starting from "/", an entry "logs" adds "/logs/", which a later turn lists.
    std::vector<std::string> folders{"/"};
    for (std::size_t i = 0; i < folders.size(); ++i)
    {
        const auto entries = ListFolder(folders[i]);
        if (!entries)
        {
            noteProblem(m_lastError);
            continue;
        }
        for (const auto& entry : *entries)
        {
            if (entry.name == "." || entry.name == "..")
                continue;
            if (!IsSafePathPart(entry.name))
            {
                // A name that cannot be one local name, or that would carry a
                // control character into the next command, is never used; the
                // list is then not the whole adapter.
                noteProblem({FTP_ERROR_INTERNAL, folders[i] + entry.name, {},
                             "a name that cannot be used as a file name"});
                continue;
            }
            if (entry.isDirectory)
                folders.push_back(folders[i] + entry.name + "/");
        }
    }
    // The second pass lists each folder found again and takes its non-folder entries with usable
    // names as files. A folder that fails only in this pass is noted too.
    for (const auto& folder : folders)
    {
        const auto entries = ListFolder(folder);
        if (!entries)
        {
            noteProblem(m_lastError);
            continue;
        }
        for (const auto& entry : *entries)
        {
            if (!entry.isDirectory && IsSafePathPart(entry.name))
                remoteFiles.push_back(folder + entry.name);
        }
    }
    // An empty list is built again on the next call; on a login that is
    // gone by then, that build fails only for want of the login, and the
    // cause worth telling is the one found first.
    if (!firstProblem)
        m_listProblem = {};
    else if (!m_listProblem)
        m_listProblem = std::move(firstProblem);
}

bool CAdapterFtpConnection::GetNextRemoteFile(std::string& path)
{
    // The list is built on first use. An adapter with no files leaves it empty, so every call
    // lists again. Paths are handed out in list order, one per call, and the call returns false
    // once all have been given.
    if (remoteFiles.empty())
        BuildRemoteFileList();
    if (nextRemoteFile < 0 || static_cast<std::size_t>(nextRemoteFile) >= remoteFiles.size())
        return false;
    path = remoteFiles[static_cast<std::size_t>(nextRemoteFile++)];
    return true;
}

int CAdapterFtpConnection::GetRemoteFileCount()
{
    if (remoteFiles.empty())
        BuildRemoteFileList();
    return static_cast<int>(remoteFiles.size());
}

FtpGetResult CAdapterFtpConnection::FetchFile(const std::string& remote, const std::string& local)
{
    const std::string temp = TempNameBeside(local);
    FtpRequest request;
    request.subject = remote;
    bool ok = false;
    {
        // O_EXCL creates the part file only if no such file exists, and the process umask narrows
        // 0666. The descriptor is closed at the end of this block, before the rename.
        CFileDescriptor file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!file.IsOpen())
        {
            Fail(FTP_ERROR_INTERNAL, remote, local + ": " + std::strerror(errno));
            return FtpGetResult::Failed;
        }
        request.url = UrlFor(remote);
        request.downloadFd = file.Get();
        ok = Perform(request);
        // A failed close turns a good download into a failure, because the data may not have
        // reached the file. When the download itself failed, its own error stays in LastError.
        if (!file.Close() && ok)
        {
            Fail(FTP_ERROR_INTERNAL, remote, local + ": " + std::strerror(errno));
            ok = false;
        }
    }
    if (ok)
    {
        // rename replaces any existing local file in one step, so the local file is either the old
        // one or the whole download.
        if (::rename(temp.c_str(), local.c_str()) == 0)
            return FtpGetResult::Ok;
        Fail(FTP_ERROR_INTERNAL, remote, local + ": " + std::strerror(errno));
    }
    ::unlink(temp.c_str());
    // The part file is removed on every failed path. NoSuchFile needs both libcurl's not-found
    // result and a failure reply from the server; anything else, such as a lost connection, counts
    // as Failed.
    if (request.result == CURLE_REMOTE_FILE_NOT_FOUND && request.outcome.outcome == FtpOutcome::FailureReply)
        return FtpGetResult::NoSuchFile;
    return FtpGetResult::Failed;
}

bool CAdapterFtpConnection::GetFile(const std::string& remote, const std::string& local)
{
    return FetchFile(remote, local) == FtpGetResult::Ok;
}

bool CAdapterFtpConnection::PutFile(const std::string& local, const std::string& remote)
{
    const CFileDescriptor file(::open(local.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0)
    {
        Fail(FTP_ERROR_INTERNAL, remote, local + ": " + std::strerror(errno));
        return false;
    }
    FtpRequest request;
    request.subject = remote;
    request.url = UrlFor(remote);
    request.uploadFd = file.Get();
    request.uploadSize = static_cast<curl_off_t>(info.st_size);
    return Perform(request);
}

bool CAdapterFtpConnection::CreateRemoteFolder(const std::string& remote)
{
    return RawCommand("MKD " + remote, nullptr, false);
}

TransferReport CAdapterFtpConnection::PutTree(const std::string& localFolder, const std::string& remoteFolder)
{
    UploadPlan plan;
    // A tree that cannot be planned whole gives a report with one entry naming plan.problem, and
    // no request is made.
    if (!PlanUpload(localFolder, remoteFolder, plan))
    {
        Fail(FTP_ERROR_INTERNAL, plan.problem, "cannot be uploaded; nothing was sent");
        TransferReport report;
        report.Add(m_lastError);
        return report;
    }
    return PutTree(plan);
}

TransferReport CAdapterFtpConnection::PutTree(const UploadPlan& plan)
{
    TransferReport report;
    // A folder that could not be made is skipped with everything below it.
    std::string skipped;
    for (const UploadPlan::Step& step : plan.steps)
    {
        // Skips every step whose remote path starts with the failed folder plus "/". After "/cfg"
        // fails, "/cfg/a.txt" is skipped but "/cfgold" is not. The first step outside the folder
        // ends the skipping, so the plan has to list a folder's contents right after the folder
        // itself.
        if (!skipped.empty() && step.remote.compare(0, skipped.size(), skipped) == 0)
            continue;
        skipped.clear();
        if (step.folder)
        {
            if (!CreateRemoteFolder(step.remote))
            {
                report.Add(m_lastError);
                skipped = step.remote + "/";
            }
        }
        else if (!PutFile(step.local, step.remote))
        {
            report.Add(m_lastError);
        }
    }
    return report;
}
