#include "adapter/FtpSession.h"

#include "adapter/AdapterAddress.h"
#include "adapter/CurlLibrary.h"
#include "adapter/FtpCallbacks.h"
#include "adapter/FtpLimits.h"
#include "adapter/FtpListing.h"
#include "adapter/FtpRequest.h"
#include "adapter/FtpTimeouts.h"
#include "adapter/FtpUrl.h"
#include "adapter/IFtpReport.h"
#include "adapter/OperationDeadline.h"
#include "files/AdapterPassword.h"
#include "files/SafeName.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unistd.h>

namespace
{
bool g_failInternetOpen = false;
// libcurl's defaults are 16 KiB down and 64 KiB up.
constexpr long kTransferBufferBytes = 128 * 1024;

} // namespace

CFtpSession::CFtpSession(IFtpReport& report)
    : m_report(report)
{
}

CFtpSession::~CFtpSession()
{
    Close();
}

void CFtpSession::SetFailInternetOpenForTesting(bool fail)
{
    g_failInternetOpen = fail;
}

bool CFtpSession::IsOpen() const
{
    return m_bLoggedIn && !m_bLost;
}

std::string CFtpSession::AdapterKey() const
{
    if (m_peerAddress.empty())
        return {};
    return m_peerAddress + " " + std::to_string(m_peerPort);
}

void CFtpSession::Close()
{
    // Cleaning up the easy handle sends QUIT on a live connection and closes it.
    m_hFtp.Reset();
    m_bLoggedIn = false;
    m_bLost = false;
    // The password is needed for this login only.
    ::explicit_bzero(m_password.data(), m_password.size());
    m_password.clear();
}

void CFtpSession::Fail(int code, std::string subject, std::string transfer)
{
    m_lastError = {code, std::move(subject), {}, std::move(transfer)};
}

Failure CFtpSession::LastFailure() const
{
    return MakeFailure(IsOpen() ? FailureKind::Refused : FailureKind::LineLost, DescribeFtpError(m_lastError));
}

void CFtpSession::ReportLastFailure()
{
    m_report.ShowMessage(CommandFailureText(m_lastError));
}

Failure CFtpSession::LoginFailure(FailureKind kind, std::string subject, std::string reply, std::string transfer)
{
    // The kind is the whole story of a failed login; the last error keeps
    // what libcurl and the server said, as for any request that found no
    // login.
    m_lastError = {FTP_ERROR_NOT_OPEN, std::move(subject), std::move(reply), std::move(transfer)};
    return MakeFailure(kind, DescribeFtpError(m_lastError), LoginMessage(kind));
}

std::string CFtpSession::UrlFor(const std::string& path) const
{
    return FtpUrl(m_baseUrl, path);
}

CommandOutcome CFtpSession::SendCommand(const std::string& command, std::string* reply)
{
    FtpRequest request;
    request.subject = command;
    request.url = RootUrl();
    request.rawCommands.push_back(command);
    if (Perform(request))
    {
        if (reply)
        {
            if (const FtpExchange* exchange = request.Find(command))
                *reply = exchange->reply;
        }
        return CommandOutcome::Accepted;
    }
    if (IsOpen())
        return CommandOutcome::Refused;
    return request.Find(command) ? CommandOutcome::LostAfterSending : CommandOutcome::LostBeforeSending;
}

void CFtpSession::ApplyCommonOptions()
{
    CURL* curl = m_hFtp.Get();
    const FtpTimeouts& timeouts = CurrentFtpTimeouts();
    Curl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    Curl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The adapter sits on the local network: no proxy from the environment.
    Curl().easy_setopt(curl, CURLOPT_PROXY, "");
    Curl().easy_setopt(curl, CURLOPT_USERNAME, m_user.c_str());
    Curl().easy_setopt(curl, CURLOPT_PASSWORD, m_password.c_str());
    if (!m_bPassive)
    {
        // Active mode on the control connection's own address; small device
        // servers know PORT, EPRT only where PORT cannot carry the address.
        Curl().easy_setopt(curl, CURLOPT_FTPPORT, "-");
        Curl().easy_setopt(curl, CURLOPT_FTP_USE_EPRT, m_bIpv6 ? 1L : 0L);
    }
    else
    {
        // Passive: EPSV, then PASV; the data connection always goes to the
        // control connection's address, whatever address a reply names.
        Curl().easy_setopt(curl, CURLOPT_FTPPORT, nullptr);
        Curl().easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 1L);
        Curl().easy_setopt(curl, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    }
    Curl().easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    Curl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeouts.connectMs);
    Curl().easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, std::max(1L, (timeouts.replyMs + 999) / 1000));
    Curl().easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, timeouts.acceptMs);
    // Transfer buffers: libcurl hands over whatever a read brought, so a
    // large buffer adds no wait on a slow link, and on a fast one it takes
    // fewer system calls and callbacks per megabyte than the defaults.
    Curl().easy_setopt(curl, CURLOPT_BUFFERSIZE, kTransferBufferBytes);
    Curl().easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, kTransferBufferBytes);
    Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, CurrentFtpLimits().minimumBytesPerSecond);
    Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeouts.stallSeconds);
    // The operation's time: whatever is on its way ends when it is up (a
    // few milliseconds after, so that the end is seen as passed then).
    if (const auto end = COperationDeadline::End())
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(*end - COperationDeadline::Clock::now()).count();
        Curl().easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(left, 0) + 5));
    }
}

bool CFtpSession::ActiveModeAccepted(const std::string& localAddress, long localPort)
{
    // Only the address is judged: no transfer follows, and the next one
    // announces its own port. Servers that connect back at once (and find
    // nothing listening) answer 4xx; only a 5xx is a refusal.
    const std::string probe = "EPRT |2|" + localAddress + "|" + std::to_string(localPort) + "|";
    if (SendCommand(probe) == CommandOutcome::Accepted)
        return true;
    return IsOpen() && ReplyCode(m_lastError.reply) / 100 != 5;
}

bool CFtpSession::Perform(FtpRequest& request)
{
    if (!m_hFtp || !m_bLoggedIn || m_bLost)
    {
        request.outcome = {FtpOutcome::Lost, FTP_ERROR_NOT_OPEN, {}};
        Fail(FTP_ERROR_NOT_OPEN, request.subject, "not logged in");
        return false;
    }
    const auto safe = [](const std::vector<std::string>& commands) {
        return std::all_of(commands.begin(), commands.end(),
                           [](const std::string& command) { return IsFreeOfControlCharacters(command); });
    };
    if (COperationDeadline::Passed())
    {
        // Nothing more goes out once the operation's time is up.
        request.outcome = {FtpOutcome::Lost, FTP_ERROR_TIMEOUT, {}};
        m_bLost = true;
        Fail(FTP_ERROR_TIMEOUT, request.subject, COperationDeadline::Describe() + "; not sent");
        return false;
    }
    if (request.url.empty() || !safe(request.rawCommands) || !safe(request.probes) || !safe(request.transferProbes))
    {
        // Last line of defence: a CR or LF in a command or a path would put
        // a second command of somebody else's choosing on the wire. Nothing
        // is sent, and the login stays as it was.
        request.outcome = {FtpOutcome::FailureReply, FTP_ERROR_INTERNAL, {}};
        Fail(FTP_ERROR_INTERNAL, request.subject, "a control character in the name; nothing was sent");
        return false;
    }

    if (PerformOnce(request))
        return true;
    if (request.transfer && !m_bPassive && request.result == CURLE_FTP_PORT_FAILED && !m_bLost)
    {
        // The adapter will not connect back: passive mode for the rest of
        // this login, starting with this request once more.
        const FtpError refused = m_lastError;
        m_bPassive = true;
        if (request.body)
            request.body->clear();
        if (request.downloadFd >= 0 && (::ftruncate(request.downloadFd, 0) != 0 || ::lseek(request.downloadFd, 0, SEEK_SET) != 0))
            return false;
        if (request.uploadFd >= 0 && ::lseek(request.uploadFd, 0, SEEK_SET) != 0)
            return false;
        if (PerformOnce(request))
            return true;
        m_lastError.transfer = "active mode refused (" + DescribeFtpError({refused.code, {}, refused.reply, {}}) +
                               "), then passive mode: " + m_lastError.transfer;
    }
    return false;
}

bool CFtpSession::PerformOnce(FtpRequest& request)
{
    request.ResetForAttempt();

    CURL* curl = m_hFtp.Get();
    Curl().easy_reset(curl);
    ApplyCommonOptions();
    FtpCallbackContext context{request, m_keepAlive, m_peerAddress, m_report, m_peerPort};
    SetRequestCallbacks(curl, context);
    Curl().easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    char curlText[CURL_ERROR_SIZE] = {};
    Curl().easy_setopt(curl, CURLOPT_ERRORBUFFER, curlText);

    // "*" in front: the adapter refusing one of them does not end the
    // login; what each command got is read from its reply afterwards.
    CCurlStringList quote;
    for (const auto& command : request.rawCommands)
        quote.Append(("*" + command).c_str());
    for (const auto& command : request.probes)
        quote.Append(("*" + command).c_str());
    if (!request.rawCommands.empty() || !request.probes.empty())
        Curl().easy_setopt(curl, CURLOPT_QUOTE, quote.Get());
    CCurlStringList prequote;
    for (const auto& command : request.transferProbes)
        prequote.Append(("*" + command).c_str());
    if (!request.transferProbes.empty())
        Curl().easy_setopt(curl, CURLOPT_PREQUOTE, prequote.Get());

    // The size is checked here, against what the listing or SIZE announced:
    // libcurl would otherwise cut a longer file to the size it asked for and
    // call it complete.
    Curl().easy_setopt(curl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);

    request.result = Curl().easy_perform(curl);
    request.deadlineHit = request.result == CURLE_OPERATION_TIMEDOUT && COperationDeadline::Passed();
    // libcurl logged in again by itself when it found the control connection
    // gone: a USER among what it sent on this request says so. (Its count of
    // new connections would not: it also counts a passive data connection.)
    const bool loggedInAgain =
        request.newLoginRefused ||
        std::any_of(request.exchanges.begin(), request.exchanges.end(),
                    [](const FtpExchange& exchange) { return exchange.command.rfind("USER ", 0) == 0; });
    // These live on this frame: libcurl must not touch them later.
    Curl().easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    Curl().easy_setopt(curl, CURLOPT_QUOTE, nullptr);
    Curl().easy_setopt(curl, CURLOPT_PREQUOTE, nullptr);

    request.outcome = ClassifyRequest(request.result, loggedInAgain, request.exchanges, request.rawCommands);
    // What the callbacks stopped on their own account: the transfer was cut
    // off in the middle, so the login is not to be trusted any more.
    if (request.cancelled || request.tooMuchData || request.tooMuchReply || !request.foreignPeer.empty() ||
        request.tooSlow)
        request.outcome = {FtpOutcome::Lost, FTP_ERROR_INTERNAL, {}};
    if (request.deadlineHit)
        request.outcome = {FtpOutcome::Lost, FTP_ERROR_TIMEOUT, {}};
    if (request.Succeeded() && request.expectedSize && request.received != *request.expectedSize)
    {
        // Ended normally, but not with what was announced.
        request.outcome = {FtpOutcome::FailureReply, FTP_ERROR_INTERNAL, {}};
    }
    if (request.outcome.outcome == FtpOutcome::Lost)
        m_bLost = true;
    if (request.Succeeded())
        return true;
    m_lastError = DescribeRequestFailure(request, curlText, m_peerAddress);
    return false;
}

Result<> CFtpSession::Connect(const std::string& server, const std::string& user, const std::string& password)
{
    m_hFtp = g_failInternetOpen ? CCurlEasyHandle() : CCurlEasyHandle::Create();
    if (!m_hFtp)
    {
        m_report.ShowMessage("InternetOpen failed");
        // Without the FTP layer there is no login: say so as a failure, so
        // that nobody goes on as if the adapter had accepted one.
        return LoginFailure(FailureKind::ConnectFailed, server, {}, "libcurl could not be loaded");
    }
    m_bLoggedIn = false;
    m_bLost = false;
    m_bPassive = false;
    m_peerAddress.clear();
    m_peerPort = 0;
    m_entryFolder.clear();

    // The last line of defence: the account goes on command lines of its
    // own (USER, PASS), and a line break in it would start another command.
    if (!IsFreeOfControlCharacters(user) || !AdapterPasswordProblem(password).empty())
    {
        return LoginFailure(FailureKind::BadPassword, server, {},
                            (AdapterPasswordProblem(password).empty()
                                 ? std::string("the user name holds a control character")
                                 : AdapterPasswordProblem(password)) +
                                "; nothing was sent");
    }
    if (COperationDeadline::Passed())
    {
        return LoginFailure(FailureKind::Timeout, server, {}, COperationDeadline::Describe() + "; no login was tried");
    }

    const auto address = ParseAdapterAddress(server);
    if (!address || IsReservedInvalidName(address->host))
    {
        return LoginFailure(FailureKind::NameNotResolved, server, {}, "not a name that can be resolved");
    }
    m_bIpv6 = address->ipv6;
    m_baseUrl = "ftp://" + address->host + ":" + std::to_string(address->port);
    m_user = user;
    m_password = password;

    CURL* curl = m_hFtp.Get();
    ApplyCommonOptions();
    FtpRequest login;
    FtpCallbackContext context{login, m_keepAlive, m_peerAddress, m_report};
    const std::vector<FtpExchange>& exchanges = login.exchanges;
    SetLogCallback(curl, context);
    const std::string url = m_baseUrl + "/";
    Curl().easy_setopt(curl, CURLOPT_URL, url.c_str());
    Curl().easy_setopt(curl, CURLOPT_NOBODY, 1L);
    char curlText[CURL_ERROR_SIZE] = {};
    Curl().easy_setopt(curl, CURLOPT_ERRORBUFFER, curlText);
    const CURLcode result = Curl().easy_perform(curl);
    Curl().easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    if (result == CURLE_OK)
    {
        m_bLoggedIn = true;
        char* peer = nullptr;
        if (Curl().easy_getinfo(curl, CURLINFO_PRIMARY_IP, &peer) == CURLE_OK && peer)
            m_peerAddress = peer;
        long peerPort = 0;
        if (Curl().easy_getinfo(curl, CURLINFO_PRIMARY_PORT, &peerPort) == CURLE_OK)
            m_peerPort = peerPort;
        for (const FtpExchange& exchange : exchanges)
        {
            if (exchange.command == "PWD")
                m_entryFolder = ParsePwdReply(exchange.reply).value_or(std::string());
        }
        // Over IPv6, libcurl has no command to try after a refused EPRT and
        // waits for a reply that never comes, which costs the login: whether
        // the server takes EPRT at all is asked once, here, and a refusal
        // means passive mode for the whole login.
        if (m_bIpv6)
        {
            char* local = nullptr;
            long localPort = 0;
            if (Curl().easy_getinfo(curl, CURLINFO_LOCAL_IP, &local) == CURLE_OK && local &&
                Curl().easy_getinfo(curl, CURLINFO_LOCAL_PORT, &localPort) == CURLE_OK &&
                !ActiveModeAccepted(local, localPort))
                m_bPassive = true;
        }
        return {};
    }

    const std::string transfer = result == CURLE_OPERATION_TIMEDOUT && COperationDeadline::Passed()
                                     ? COperationDeadline::Describe() + " during the login"
                                     : CurlFailureText(result, curlText);
    const std::string reply = exchanges.empty() ? std::string() : exchanges.back().reply;
    switch (result)
    {
    case CURLE_OPERATION_TIMEDOUT:
        return LoginFailure(FailureKind::Timeout, server, reply, transfer);
    case CURLE_COULDNT_RESOLVE_HOST:
        return LoginFailure(FailureKind::NameNotResolved, server, reply, transfer);
    case CURLE_LOGIN_DENIED:
        return LoginFailure(FailureKind::BadPassword, server, reply, transfer);
    default:
        return LoginFailure(FailureKind::ConnectFailed, server, reply, transfer);
    }
}
