#pragma once
#include "adapter/FtpError.h"
#include "adapter/FtpListing.h"
#include "adapter/RemoteWalk.h"
#include "adapter/TransferReport.h"
#include "adapter/UploadPlan.h"
#include "res/Failure.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CFtpSession;

// Every file and folder the walk over the adapter found.
struct RemoteFileList
{
    std::vector<CRemoteWalk::File> files;
    // Every folder walked, parents first, "/" left out (paths without a
    // trailing "/"): a backup keeps the empty ones too.
    std::vector<std::string> folders;
    // What made the list incomplete (a folder that could not be listed, an
    // entry that cannot be a file name, a limit reached): the folder or
    // entry, and why. Empty when the list holds every file of the adapter.
    FtpError problem;

    bool Complete() const { return !problem; }
};

// The adapter's files over a logged-in session: listings, the walk over
// every folder, single files down and up, and a planned tree put and
// checked.
class CRemoteTree
{
public:
    explicit CRemoteTree(CFtpSession& session) : m_session(session) {}

    // Lists one remote folder (a path ending with "/"): changes into it and
    // lists without an argument, so that no server can split or expand the
    // folder's name.
    Result<FtpListing> ListFolder(const std::string& folder);
    // Walks every folder of the adapter (CRemoteWalk), then goes back to the
    // login's folder.
    RemoteFileList Walk();

    // Downloads beside the local file and renames on success, so a failed
    // download leaves an existing local file as it was. A download is whole
    // only when exactly the size the adapter announced arrived: the size the
    // walk's listing gave (listedSize), or else the adapter's answer to
    // SIZE. A file the adapter does not have fails as NoSuchFile; a local
    // file that cannot be written as LocalFile.
    Result<> FetchFile(const std::string& remote, const std::string& local,
                       std::optional<std::uint64_t> listedSize = std::nullopt);
    Result<> PutFile(const std::string& local, const std::string& remote);
    Result<> CreateFolder(const std::string& remote);

    // Uploads a local folder tree below a remote folder ending with "/".
    // Nothing is sent when the tree cannot be planned whole (see
    // UploadPlan.h); otherwise every folder creation or upload that failed is
    // in the report, and a folder that could not be made is skipped with
    // everything below it.
    TransferReport PutTree(const std::string& localFolder, const std::string& remoteFolder);
    TransferReport PutTree(const UploadPlan& plan);
    // Lists the folders that hold the plan's files and compares each file's
    // size on the adapter with the size that was sent: a file missing or of
    // another size, or a folder that cannot be listed, is a failure.
    TransferReport CheckTree(const UploadPlan& plan);

private:
    // For a link, resolved gets the folder the server says it leads to.
    Result<FtpListing> ListFolder(const std::string& folder, std::string* resolved);
    void RestoreEntryFolder();
    // The session's last failure, found on this side: a local file.
    Failure LocalFailure() const;

    CFtpSession& m_session;
};
