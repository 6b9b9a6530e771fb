#pragma once
#include "adapter/AdapterFtpConnectionException.h"
#include "adapter/CommandOutcome.h"
#include "adapter/CurlEasyHandle.h"
#include "adapter/FtpError.h"
#include "adapter/FtpListing.h"
#include "adapter/RemoteWalk.h"
#include "adapter/TransferReport.h"
#include "adapter/UploadPlan.h"
#include "files/Version.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct FtpRequest;

// How a download ended: the adapter answering that there is no such file is
// told apart from every other failure (lost connection, cut short, ...).
enum class FtpGetResult { Ok, NoSuchFile, Failed };

// One FTP login on one adapter. Every operation on the adapter (SITE
// commands, listings, transfers) runs on this one login; when the control
// connection is lost, the object does not log in again by itself: every later
// operation fails until Close and a new Connect.
//
// The class is defined in three files, one per concern: the login and the
// running of requests (AdapterFtpConnection.cpp), the adapter's commands and
// their replies (AdapterFtpCommands.cpp), and file and tree transfers
// (AdapterFtpTransfer.cpp).
class CAdapterFtpConnection
{
public:
    // Shows one message of the FTP layer to the user (a refused command, a
    // connection that could not be opened). None by default: the FTP layer
    // shows nothing itself.
    using FailureReporter = std::function<void(const std::string& message)>;

    CAdapterFtpConnection();
    ~CAdapterFtpConnection();
    CAdapterFtpConnection(const CAdapterFtpConnection&) = delete;
    CAdapterFtpConnection& operator=(const CAdapterFtpConnection&) = delete;

    void SetFailureReporter(FailureReporter reporter);

    // Called every few dozen milliseconds while a request waits or moves
    // data, so that the user interface stays alive; returning false stops
    // the request (and with it the login). None by default.
    using KeepAlive = std::function<bool()>;
    void SetKeepAlive(KeepAlive keepAlive) { m_keepAlive = std::move(keepAlive); }

    // Sees every line on the control connection as it goes: "> " and the
    // command as sent (a password as "PASS ****"), "< " and each reply line
    // as received. None by default; it must not throw.
    using CommandLog = std::function<void(const std::string& line)>;
    void SetCommandLog(CommandLog log) { m_commandLog = std::move(log); }

    // Logs in; throws one of the four CAdapterFtpConnection*Exception kinds.
    void Connect(const std::string& server, const std::string& user, const std::string& password);
    void Close();
    bool IsOpen() const;
    // Where the login went: the address the adapter answered on and the
    // port ("127.0.0.1 2121", "::1 2121", as ResolveAdapter writes them);
    // empty before a login.
    std::string AdapterKey() const;
    // Active mode (PORT) until the adapter refuses it; passive from then on,
    // for the rest of the login.
    bool UsesPassiveMode() const { return m_bPassive; }

    // The last request that failed: what it was, the server's reply and
    // libcurl's own words. Cleared by nothing but the next failure.
    const FtpError& LastError() const { return m_lastError; }

    // One raw command; the reply text, empty when the command failed (the
    // failure has then been shown to the user).
    std::string SendSiteCommand(const std::string& command);
    // Shows the last failed command to the user: the server's failure reply,
    // or "FtpCommand failed: Error #%d". Never throws.
    void ReportCommandFailure();

    // The versions as the adapter reports them. A reply that cannot be
    // parsed reads as the version text's fallback (0.00v, Unknown); a login
    // lost on the way reads as such too, and IsOpen() then tells.
    CVersion QueryBootRomVersion();
    CVersion QueryFirmwareVersion();
    // The same, but only what the adapter really answered: none when the
    // request failed (refused, or the line lost), with LastError() saying
    // why. What a check after a restart reads.
    std::optional<CVersion> ReadBootRomVersion();
    std::optional<CVersion> ReadFirmwareVersion();
    // The adapter's commands. Each tells the caller how it ended, and shows
    // nothing itself: the caller says what a refusal means, with the
    // adapter's reply (LastError).
    CommandOutcome SyncFlashFileSystem();
    CommandOutcome FormatFlashFileSystem();
    // Accepted: the burn has begun and the adapter restarts by itself.
    CommandOutcome BurnBootRom();
    // The adapter drops the line instead of answering: LostAfterSending is
    // what a restart that has begun looks like from here.
    CommandOutcome RebootAdapter();
    std::string ReadRemoteFile(const std::string& name);

    bool GetNextRemoteFile(std::string& path);
    int GetRemoteFileCount();
    void BuildRemoteFileList();
    // False when a folder could not be listed or named an entry that cannot
    // be a file name: the list then does not hold every file of the adapter.
    bool RemoteFileListComplete() const { return !m_listProblem; }
    // What made the list incomplete: the folder or entry, and why.
    const FtpError& RemoteFileListProblem() const { return m_listProblem; }
    // Every folder the list was made from, parents first, "/" left out
    // (paths without a trailing "/"): a backup keeps the empty ones too.
    const std::vector<std::string>& RemoteFolders() const { return remoteFolders; }

    // Downloads beside the local file and renames on success, so a failed
    // download leaves an existing local file as it was. A download is whole
    // only when exactly the size the adapter announced arrived: the size the
    // file list gave, or else the adapter's answer to SIZE.
    bool GetFile(const std::string& remote, const std::string& local);
    FtpGetResult FetchFile(const std::string& remote, const std::string& local);
    bool PutFile(const std::string& local, const std::string& remote);
    bool CreateRemoteFolder(const std::string& remote);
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

    // Lists one remote folder (a path ending with "/"): changes into it and
    // lists without an argument, so that no server can split or expand the
    // folder's name. None when the folder could not be listed.
    std::optional<FtpListing> ListFolder(const std::string& folder);

    // Makes the next Connect behave as if libcurl could not be set up.
    static void SetFailInternetOpenForTesting(bool fail);

private:
    bool Perform(FtpRequest& request);
    bool PerformOnce(FtpRequest& request);
    void DescribeFailure(const FtpRequest& request, const char* curlText);
    std::optional<FtpListing> ListFolder(const std::string& folder, std::string* resolved);
    void RestoreEntryFolder();
    bool RawCommand(const std::string& command, std::string* reply, bool report);
    CommandOutcome SendCommand(const std::string& command, std::string* reply, bool report);
    // Reads a small file; none when the request failed.
    std::optional<std::string> FetchText(const std::string& name);
    // Whether the server takes EPRT with this address (asked over IPv6).
    bool ActiveModeAccepted(const std::string& localAddress, long localPort);
    void Report(const std::string& message) const;
    void Fail(int code, std::string subject, std::string transfer = {});
    std::string UrlFor(const std::string& path) const;
    void ApplyCommonOptions();

    CCurlEasyHandle m_hFtp;
    bool m_bLoggedIn = false;
    bool m_bLost = false;
    bool m_bIpv6 = false;
    bool m_bPassive = false;
    std::string m_peerAddress; // the control connection's peer: data may come from there only
    long m_peerPort = 0;       // ... and its port: a new connection there would be a new login
    std::string m_entryFolder; // the login's folder, as PWD gave it
    KeepAlive m_keepAlive;
    CommandLog m_commandLog;
    std::string m_baseUrl;
    std::string m_user;
    std::string m_password;
    FailureReporter m_reporter;
    FtpError m_lastError;

    std::vector<CRemoteWalk::File> remoteFiles;
    std::vector<std::string> remoteFolders;
    int nextRemoteFile = 0;
    FtpError m_listProblem;
};
