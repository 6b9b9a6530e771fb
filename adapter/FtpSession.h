#pragma once
#include "adapter/CommandOutcome.h"
#include "adapter/CurlEasyHandle.h"
#include "adapter/FtpError.h"
#include "res/Failure.h"

#include <functional>
#include <string>

class IFtpReport;
struct FtpRequest;

// One FTP login on one adapter, and the one way a request reaches it
// (Perform). Every operation on the adapter (its commands: AdapterCommands;
// its files: RemoteTree) runs on this one login; when the control connection
// is lost, the session does not log in again by itself: every later request
// fails until Close and a new Connect. What the FTP layer has to say to the
// user, and every line on the control connection, goes to the report it is
// given.
class CFtpSession
{
public:
    explicit CFtpSession(IFtpReport& report);
    ~CFtpSession();
    CFtpSession(const CFtpSession&) = delete;
    CFtpSession& operator=(const CFtpSession&) = delete;

    // Called every few dozen milliseconds while a request waits or moves
    // data, so that the user interface stays alive; returning false stops
    // the request (and with it the login). None by default.
    using KeepAlive = std::function<bool()>;
    void SetKeepAlive(KeepAlive keepAlive) { m_keepAlive = std::move(keepAlive); }

    // Logs in. A failure is one of the four login kinds (Timeout,
    // NameNotResolved, BadPassword, ConnectFailed), told by its own message
    // (110 to 113), with libcurl's words as its detail.
    Result<> Connect(const std::string& server, const std::string& user, const std::string& password);
    void Close();
    bool IsOpen() const;
    // Where the login went: the address the adapter answered on and the
    // port ("127.0.0.1 2121", "::1 2121", as ResolveAdapter writes them);
    // empty before a login.
    std::string AdapterKey() const;
    // Active mode (PORT) until the adapter refuses it; passive from then on,
    // for the rest of the login.
    bool UsesPassiveMode() const { return m_bPassive; }
    // The login's folder, as PWD gave it.
    const std::string& EntryFolder() const { return m_entryFolder; }

    // The last request that failed: what it was, the server's reply and
    // libcurl's own words. Cleared by nothing but the next failure.
    const FtpError& LastError() const { return m_lastError; }
    // The same as a failure for the layers above: Refused while the login
    // goes on, LineLost once it is gone; no message of its own yet.
    Failure LastFailure() const;
    // Shows the last failed request to the user through the report: the
    // server's failure reply, or "FtpCommand failed: Error #%d".
    void ReportLastFailure();
    // Notes a failure found on this side for a request (a local file that
    // cannot be opened, a listing too long): it becomes LastError().
    void Fail(int code, std::string subject, std::string transfer = {});

    // Runs one request on the login: refused with nothing sent when the
    // login is gone, the operation's time is up, or a command or path holds
    // a control character; retried once in passive mode when the adapter
    // will not connect back. False with LastError() saying why.
    bool Perform(FtpRequest& request);
    // One raw command, and how it ended; the reply on success.
    CommandOutcome SendCommand(const std::string& command, std::string* reply = nullptr);
    // The URL of a remote path on this login (see FtpUrl); the root's URL.
    std::string UrlFor(const std::string& path) const;
    std::string RootUrl() const { return m_baseUrl + "/"; }

    // Makes the next Connect behave as if libcurl could not be set up.
    static void SetFailInternetOpenForTesting(bool fail);

private:
    bool PerformOnce(FtpRequest& request);
    Failure LoginFailure(FailureKind kind, std::string subject, std::string reply, std::string transfer);
    // Whether the server takes EPRT with this address (asked over IPv6).
    bool ActiveModeAccepted(const std::string& localAddress, long localPort);
    void ApplyCommonOptions();

    IFtpReport& m_report;
    CCurlEasyHandle m_hFtp;
    bool m_bLoggedIn = false;
    bool m_bLost = false;
    bool m_bIpv6 = false;
    bool m_bPassive = false;
    std::string m_peerAddress; // the control connection's peer: data may come from there only
    long m_peerPort = 0;       // ... and its port: a new connection there would be a new login
    std::string m_entryFolder;
    KeepAlive m_keepAlive;
    std::string m_baseUrl;
    std::string m_user;
    std::string m_password;
    FtpError m_lastError;
};
