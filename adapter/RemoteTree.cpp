// Listings, the walk, single files and whole trees.
#include "adapter/RemoteTree.h"

#include "adapter/FtpLimits.h"
#include "adapter/FtpRequest.h"
#include "adapter/FtpSession.h"
#include "adapter/FtpUrl.h"
#include "files/FileDescriptor.h"
#include "files/SafeName.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <random>
#include <sys/stat.h>

namespace
{
// The random suffix, together with O_EXCL at the open below, makes an existing name fail the open
// rather than be written into. Each thread seeds its own generator, so no lock is needed.
std::string TempNameBeside(const std::string& local)
{
    static thread_local std::mt19937 rng{std::random_device{}()};
    char suffix[32];
    // Eight hex digits, e.g. "a.bin" becomes "a.bin.part-0001f3c2"; the 14 added characters and
    // the terminator fit the buffer.
    std::snprintf(suffix, sizeof suffix, ".part-%08x", static_cast<unsigned>(rng()));
    return local + suffix;
}

// "213 1234" -> 1234
std::optional<std::uint64_t> SizeFromReply(const std::string& reply)
{
    if (reply.size() < 5 || reply.compare(0, 4, "213 ") != 0)
        return std::nullopt;
    std::uint64_t size = 0;
    std::size_t i = 4;
    // Reads at most 20 digits (indices 4 to 23) and stops at the first non-digit, so "213
    // 1234\r\n" gives 1234.
    for (; i < reply.size() && reply[i] >= '0' && reply[i] <= '9' && i < 24; ++i)
        size = size * 10 + static_cast<std::uint64_t>(reply[i] - '0');
    // No digit after "213 " gives no size rather than zero, and the caller then skips its size
    // check.
    return i > 4 ? std::optional<std::uint64_t>(size) : std::nullopt;
}
} // namespace

Result<FtpListing> CRemoteTree::ListFolder(const std::string& folder)
{
    return ListFolder(folder, nullptr);
}

Result<FtpListing> CRemoteTree::ListFolder(const std::string& folder, std::string* resolved)
{
    std::string listing;
    FtpRequest request;
    request.subject = folder;
    // Into the folder, then LIST without an argument: the folder's name is
    // never handed to a listing command that might split it at its blanks or
    // expand its brackets.
    request.url = IsFreeOfControlCharacters(folder) ? m_session.RootUrl() : std::string();
    // FolderArgument drops the trailing slash except for the root, so "/a/b/" is sent as "CWD
    // /a/b".
    request.rawCommands.push_back("CWD " + FolderArgument(folder));
    if (resolved)
        request.probes.push_back("PWD");
    request.transfer = true;
    request.body = &listing;
    request.bodyLimit = CurrentFtpLimits().listingBytes;
    if (!m_session.Perform(request))
        return m_session.LastFailure();
    if (resolved)
    {
        // A missing PWD exchange or an unparsable reply leaves resolved empty, and
        // CRemoteWalk::Listed then drops the link without walking it.
        const FtpExchange* pwd = request.Find("PWD");
        *resolved = pwd ? ParsePwdReply(pwd->reply).value_or(std::string()) : std::string();
    }
    FtpListing parsed = ParseListing(listing);
    // Checked after parsing, so an oversized folder fails as a whole instead of giving a cut
    // listing the walk would take as complete.
    if (parsed.entries.size() > CurrentFtpLimits().listingEntries)
    {
        m_session.Fail(FTP_ERROR_INTERNAL, folder,
                       "more than " + std::to_string(CurrentFtpLimits().listingEntries) + " entries in one folder");
        return m_session.LastFailure();
    }
    return parsed;
}

// The CWD's outcome is ignored: it does not change the result of the walk or check it follows.
void CRemoteTree::RestoreEntryFolder()
{
    // The walk changed folders; a name relative to the login's folder
    // (version.txt) must mean the same afterwards.
    if (m_session.EntryFolder().empty() || !m_session.IsOpen())
        return;
    (void)m_session.SendCommand("CWD " + m_session.EntryFolder());
}

RemoteFileList CRemoteTree::Walk()
{
    // The walk keeps its own copy of the limits, fixed for this walk.
    CRemoteWalk walk(CurrentFtpLimits());
    while (const std::optional<CRemoteWalk::Step> step = walk.Next())
    {
        std::string resolved;
        // A link is tried as a folder by adding "/" and asking for PWD; a real folder's path
        // already ends with "/".
        const Result<FtpListing> listing =
            step->link ? ListFolder(step->path + "/", &resolved) : ListFolder(step->path, nullptr);
        // A link that fails while the session stays open was refused as a folder and is kept as a
        // file; a closed session ends the walk with its error.
        if (listing)
            walk.Listed(*step, *listing, resolved);
        else if (step->link && m_session.IsOpen())
            walk.NotAFolder(*step); // refused as a folder: a link to a file
        else
            walk.Fail(m_session.LastError());
    }
    // Runs however the walk ended, so a relative name means the same afterwards in every case.
    RestoreEntryFolder();
    return {walk.Files(), walk.Folders(), walk.Problem()};
}

Failure CRemoteTree::LocalFailure() const
{
    // Reuses the session's last error text, so each caller records the local error through Fail
    // first.
    return MakeFailure(FailureKind::LocalFile, DescribeFtpError(m_session.LastError()));
}

Result<> CRemoteTree::FetchFile(const std::string& remote, const std::string& local,
                                std::optional<std::uint64_t> listedSize)
{
    FtpRequest request;
    request.subject = remote;
    request.transfer = true;
    // A size from the listing is handed to the session to expect; otherwise SIZE goes with the
    // transfer and its reply is checked below.
    if (listedSize)
        request.expectedSize = listedSize;
    else
        request.transferProbes = {"SIZE " + remote}; // the size to expect, where the listing gave none

    const std::string temp = TempNameBeside(local);
    bool ok = false;
    {
        // O_EXCL refuses an existing name, so no leftover file is written into; the descriptor
        // closes at the end of this block, before the rename.
        CFileDescriptor file(::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!file.IsOpen())
        {
            m_session.Fail(FTP_ERROR_INTERNAL, remote, local + ": " + std::strerror(errno));
            return LocalFailure();
        }
        request.url = m_session.UrlFor(remote);
        request.downloadFd = file.Get();
        ok = m_session.Perform(request);
        // A missing or unparsable SIZE reply leaves nothing to compare, and the download is then
        // accepted as it arrived.
        if (ok && !request.expectedSize)
        {
            const FtpExchange* size = request.Find("SIZE " + remote);
            const std::optional<std::uint64_t> announced = size ? SizeFromReply(size->reply) : std::nullopt;
            // E.g. "213 1000" but 900 bytes received: the download fails and the temp file is
            // removed.
            if (announced && *announced != request.received)
            {
                m_session.Fail(FTP_ERROR_INTERNAL, remote,
                               "the adapter announced " + std::to_string(*announced) + " bytes and sent " +
                                   std::to_string(request.received));
                ok = false;
            }
        }
        // A failed close after a good transfer can mean data not written, so nothing is renamed;
        // after a failed transfer the close's result no longer matters.
        if (!file.Close() && ok)
        {
            m_session.Fail(FTP_ERROR_INTERNAL, remote, local + ": " + std::strerror(errno));
            ::unlink(temp.c_str());
            return LocalFailure();
        }
    }
    if (ok)
    {
        // rename replaces an existing local file in one step, so the old file stays whole until
        // the new one takes its place.
        if (::rename(temp.c_str(), local.c_str()) == 0)
            return {};
        m_session.Fail(FTP_ERROR_INTERNAL, remote, local + ": " + std::strerror(errno));
        ::unlink(temp.c_str());
        return LocalFailure();
    }
    ::unlink(temp.c_str());
    Failure failure = m_session.LastFailure();
    // Only a refusal in the server's reply makes the missing-file code NoSuchFile; the same code
    // with a lost connection keeps the session's failure kind.
    if (request.result == CURLE_REMOTE_FILE_NOT_FOUND && request.outcome.outcome == FtpOutcome::FailureReply)
        failure.kind = FailureKind::NoSuchFile;
    return failure;
}

Result<> CRemoteTree::PutFile(const std::string& local, const std::string& remote)
{
    const CFileDescriptor file(::open(local.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    // fstat on the open descriptor gives the size of the very file being sent, which libcurl is
    // given as the upload size.
    if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0)
    {
        m_session.Fail(FTP_ERROR_INTERNAL, remote, local + ": " + std::strerror(errno));
        return LocalFailure();
    }
    FtpRequest request;
    request.subject = remote;
    request.url = m_session.UrlFor(remote);
    request.transfer = true;
    request.uploadFd = file.Get();
    request.uploadSize = static_cast<curl_off_t>(info.st_size);
    if (!m_session.Perform(request))
        return m_session.LastFailure();
    return {};
}

Result<> CRemoteTree::CreateFolder(const std::string& remote)
{
    // Only an Accepted reply counts; any other outcome returns the session's failure for the
    // caller to report.
    if (m_session.SendCommand("MKD " + remote) != CommandOutcome::Accepted)
        return m_session.LastFailure();
    return {};
}

TransferReport CRemoteTree::PutTree(const std::string& localFolder, const std::string& remoteFolder)
{
    const Result<UploadPlan> plan = PlanUpload(localFolder, remoteFolder);
    // When planning fails nothing is uploaded, and the plan's error detail becomes the report's
    // only entry.
    if (!plan)
    {
        m_session.Fail(FTP_ERROR_INTERNAL, plan.error().detail, "cannot be uploaded; nothing was sent");
        TransferReport report;
        report.Add(m_session.LastError());
        return report;
    }
    return PutTree(*plan);
}

TransferReport CRemoteTree::PutTree(const UploadPlan& plan)
{
    TransferReport report;
    // A folder that could not be made is skipped with everything below it.
    std::string skipped;
    for (const UploadPlan::Step& step : plan.steps)
    {
        // skipped holds the failed folder with a slash, e.g. "/cfg/", so "/cfg/a.txt" is skipped
        // but "/cfgx" is not; the first step outside it clears the mark, so only the steps right
        // after the folder are skipped.
        if (!skipped.empty() && step.remote.compare(0, skipped.size(), skipped) == 0)
            continue;
        skipped.clear();
        if (step.folder)
        {
            if (!CreateFolder(step.remote))
            {
                report.Add(m_session.LastError());
                skipped = step.remote + "/";
            }
        }
        else if (!PutFile(step.local, step.remote))
        {
            report.Add(m_session.LastError());
        }
    }
    return report;
}

TransferReport CRemoteTree::CheckTree(const UploadPlan& plan)
{
    TransferReport report;
    std::map<std::string, std::optional<FtpListing>> listings; // by folder, ending with "/"
    for (const UploadPlan::Step& step : plan.steps)
    {
        if (step.folder)
            continue;
        // rfind takes the last slash: "/cfg/a.txt" splits into "/cfg/" and "a.txt"; a path without
        // a slash gives an empty folder.
        const std::string folder = step.remote.substr(0, step.remote.rfind('/') + 1);
        const std::string name = step.remote.substr(folder.size());
        auto listed = listings.find(folder);
        if (listed == listings.end())
        {
            Result<FtpListing> listing = ListFolder(folder);
            // A failed listing is stored as empty, so each folder is listed once and its error
            // reported once, however many files it holds.
            listed = listings.emplace(folder, listing ? std::optional<FtpListing>(std::move(*listing)) : std::nullopt).first;
            if (!listed->second)
                report.Add(m_session.LastError());
            else if (!listed->second->Complete())
                report.Add({FTP_ERROR_INTERNAL, folder, {},
                            "a listing line not understood: \"" + listed->second->unknownLines.front().substr(0, 200) +
                                "\""});
        }
        // Files of a folder that could not be listed, or was listed only in part, are not checked
        // one by one; the folder's entry covers them.
        if (!listed->second || !listed->second->Complete())
            continue;
        const auto& entries = listed->second->entries;
        // Only a plain file of that name counts; a folder or link of the same name is reported as
        // not on the adapter.
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const FtpListingEntry& candidate) {
            return candidate.name == name && candidate.kind == FtpEntryKind::File;
        });
        if (entry == entries.end())
            report.Add({FTP_ERROR_INTERNAL, step.remote, {}, "not on the adapter after the upload"});
        else if (!entry->size)
            report.Add({FTP_ERROR_INTERNAL, step.remote, {}, "the adapter's listing gives no size to check"});
        else if (*entry->size != step.size)
            report.Add({FTP_ERROR_INTERNAL, step.remote, {},
                        "the adapter holds " + std::to_string(*entry->size) + " bytes of the " +
                            std::to_string(step.size) + " that were sent"});
    }
    // ListFolder changed into each folder, so the login's folder is set again.
    RestoreEntryFolder();
    return report;
}
