#include "adapter/AdapterFtpConnection.h"

#include "adapter/AdapterAddress.h"
#include "adapter/CurlLibrary.h"
#include "adapter/FtpLimits.h"
#include "adapter/FtpRequest.h"
#include "adapter/FtpTimeouts.h"
#include "adapter/OperationDeadline.h"
#include "files/AdapterPassword.h"
#include "files/SafeName.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <cstring>
#include <deque>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
bool g_failInternetOpen = false;
// libcurl's defaults are 16 KiB down and 64 KiB up.
constexpr long kTransferBufferBytes = 128 * 1024;

std::string EncodePathSegment(std::string_view segment)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : segment)
    {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
        {
            out += ch;
        }
        else
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// What the callbacks of one request work on.
struct CallbackContext
{
    FtpRequest& request;
    const CAdapterFtpConnection::KeepAlive& keepAlive;
    const std::string& peerAddress;
    const CAdapterFtpConnection::CommandLog& commandLog;
    long controlPort = 0; // the login's port; 0 while logging in
    std::chrono::steady_clock::time_point lastKeepAlive{};
    // Bytes moved so far, now and then, since data began to move: what the
    // least average rate is judged by.
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>> moved{};
};

// Whether the request has moved too little in the last window of the least
// average rate (FtpLimits). Judged once data has moved for a whole window,
// and never after a transfer of a known size has moved all of it (what is
// left is the wait for the reply that ends it).
bool TooSlowOnAverage(CallbackContext& context, curl_off_t downloaded, curl_off_t uploaded)
{
    using namespace std::chrono;
    const FtpLimits& limits = CurrentFtpLimits();
    if (limits.minimumAverageBytesPerSecond <= 0 || limits.averageWindowSeconds <= 0)
        return false;
    FtpRequest& request = context.request;
    const auto bytes = static_cast<std::uint64_t>(std::max<curl_off_t>(downloaded, 0) + std::max<curl_off_t>(uploaded, 0));
    const auto now = steady_clock::now();
    if (context.moved.empty())
    {
        if (bytes == 0)
            return false;
        context.moved.emplace_back(now, 0);
    }
    if (now - context.moved.back().first >= milliseconds(250))
        context.moved.emplace_back(now, bytes);
    const bool complete = (request.expectedSize && request.received >= *request.expectedSize) ||
                          (request.uploadFd >= 0 && uploaded >= request.uploadSize);
    const seconds window(limits.averageWindowSeconds);
    // The newest sample that is at least a window old.
    while (context.moved.size() > 1 && now - context.moved[1].first >= window)
        context.moved.pop_front();
    if (complete || now - context.moved.front().first < window)
        return false;
    const std::uint64_t inWindow = bytes - context.moved.front().second;
    const double elapsed = duration<double>(now - context.moved.front().first).count();
    if (static_cast<double>(inWindow) >= static_cast<double>(limits.minimumAverageBytesPerSecond) * elapsed)
        return false;
    request.tooSlow = true;
    request.windowBytes = inWindow;
    return true;
}

// Each line of a block from the control connection, as the command log
// shows it: the password never.
void LogLines(const CAdapterFtpConnection::CommandLog& log, const char* mark, std::string_view block)
{
    while (!block.empty())
    {
        const auto end = block.find('\n');
        std::string line(block.substr(0, end));
        block.remove_prefix(end == std::string_view::npos ? block.size() : end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.size() >= 4 && std::equal(line.begin(), line.begin() + 4, "PASS",
                                           [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; }))
            line = "PASS ****";
        log(mark + line);
    }
}

// libcurl is C: nothing may be thrown through it. Every callback catches
// whatever it meets and turns it into libcurl's way of saying stop.
int DebugCallback(CURL*, curl_infotype type, char* data, size_t size, void* user) noexcept
{
    try
    {
        const auto& context = *static_cast<CallbackContext*>(user);
        FtpRequest& request = context.request;
        if (context.commandLog && (type == CURLINFO_HEADER_OUT || type == CURLINFO_HEADER_IN))
            LogLines(context.commandLog, type == CURLINFO_HEADER_OUT ? "> " : "< ", std::string_view(data, size));
        if (type == CURLINFO_HEADER_OUT)
        {
            std::string command(data, size);
            while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
                command.pop_back();
            request.exchanges.push_back({std::move(command), {}});
        }
        else if (type == CURLINFO_HEADER_IN)
        {
            request.replyBytes += size;
            if (request.exchanges.empty())
                request.exchanges.push_back({});
            std::string& reply = request.exchanges.back().reply;
            // A reply is kept up to the limit; the progress callback stops a
            // request whose replies go beyond it.
            const std::uint64_t limit = CurrentFtpLimits().replyBytes;
            if (reply.size() < limit)
                reply.append(data, static_cast<std::size_t>(std::min<std::uint64_t>(size, limit - reply.size())));
            if (request.replyBytes > limit)
                request.tooMuchReply = true;
        }
    }
    catch (...)
    {
        // Out of memory while recording: the record is short, nothing more.
    }
    return 0;
}

// Counts what arrives and refuses anything beyond what may arrive.
bool Admit(FtpRequest& request, std::size_t bytes)
{
    request.received += bytes;
    const std::uint64_t allowed = request.expectedSize ? *request.expectedSize : request.bodyLimit;
    if ((request.expectedSize || request.bodyLimit) && request.received > allowed)
    {
        request.tooMuchData = true;
        return false;
    }
    return true;
}

size_t WriteToString(char* data, size_t size, size_t count, void* user) noexcept
{
    try
    {
        FtpRequest& request = static_cast<CallbackContext*>(user)->request;
        if (!Admit(request, size * count))
            return 0;
        request.body->append(data, size * count);
        return size * count;
    }
    catch (...)
    {
        return 0; // libcurl ends the transfer with a write error
    }
}

size_t WriteToFd(char* data, size_t size, size_t count, void* user) noexcept
{
    FtpRequest& request = static_cast<CallbackContext*>(user)->request;
    if (!Admit(request, size * count))
        return 0;
    size_t left = size * count;
    while (left > 0)
    {
        const ssize_t written = ::write(request.downloadFd, data, left);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return 0;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return size * count;
}

size_t ReadFromFd(char* data, size_t size, size_t count, void* user) noexcept
{
    const int fd = static_cast<CallbackContext*>(user)->request.uploadFd;
    while (true)
    {
        const ssize_t got = ::read(fd, data, size * count);
        if (got >= 0)
            return static_cast<size_t>(got);
        if (errno != EINTR)
            return CURL_READFUNC_ABORT;
    }
}

int ProgressCallback(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) noexcept
{
    auto& context = *static_cast<CallbackContext*>(user);
    if (context.request.tooMuchReply)
        return 1;
    try
    {
        if (TooSlowOnAverage(context, downloaded, uploaded))
            return 1;
    }
    catch (...)
    {
        // Out of memory for a sample: judged at the next call.
    }
    if (!context.keepAlive)
        return 0;
    // The user interface gets its turn now and then, not on every packet.
    const auto now = std::chrono::steady_clock::now();
    if (now - context.lastKeepAlive < std::chrono::milliseconds(40))
        return 0;
    context.lastKeepAlive = now;
    try
    {
        if (context.keepAlive())
            return 0;
    }
    catch (...)
    {
    }
    context.request.cancelled = true;
    return 1;
}

std::string PeerAddress(curl_socket_t socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = address.ss_family == AF_INET6
                          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr)
                          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(&address)->sin_addr);
    if (!::inet_ntop(address.ss_family, raw, text, sizeof text))
        return {};
    return text;
}

// An active-mode data connection is taken only from the address the login
// talks to: anybody else who races to the announced port is shut out.
int SocketCallback(void* user, curl_socket_t socket, curlsocktype purpose) noexcept
{
    if (purpose != CURLSOCKTYPE_ACCEPT)
        return CURL_SOCKOPT_OK;
    auto& context = *static_cast<CallbackContext*>(user);
    try
    {
        const std::string peer = PeerAddress(socket);
        if (!peer.empty() && peer == context.peerAddress)
            return CURL_SOCKOPT_OK;
        context.request.foreignPeer = peer.empty() ? "an unknown address" : peer;
    }
    catch (...)
    {
    }
    return CURL_SOCKOPT_ERROR;
}

// A socket libcurl wants to connect for this request. libcurl opens a new
// control connection by itself when it finds the login's gone, and would log
// in again and send the request's commands there: to an adapter that may
// have restarted in between, or that never got the commands before. Once
// logged in, a connection to the login's port is refused before anything
// goes out; the request fails as a lost login. Data connections go to other
// ports (and active mode's listening socket is bound to a port of ours).
curl_socket_t OpenSocketCallback(void* user, curlsocktype purpose, curl_sockaddr* address) noexcept
{
    auto& context = *static_cast<CallbackContext*>(user);
    if (purpose == CURLSOCKTYPE_IPCXN && context.controlPort != 0 && address)
    {
        long port = 0;
        if (address->family == AF_INET && address->addrlen >= sizeof(sockaddr_in))
            port = ntohs(reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_port);
        else if (address->family == AF_INET6 && address->addrlen >= sizeof(sockaddr_in6))
            port = ntohs(reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_port);
        if (port == context.controlPort)
        {
            context.request.newLoginRefused = true;
            return CURL_SOCKET_BAD;
        }
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// libcurl's words for a failed request: the result's own text, and the
// details its error buffer kept. The buffer keeps the first message of the
// request, and in active mode that is a harmless one about formatting the
// data connection's address, which would only mislead: it is left out.
std::string CurlFailureText(CURLcode result, const char* buffer)
{
    std::string text = Curl().easy_strerror(result);
    const std::string_view details = buffer;
    if (!details.empty() && details.find("inet_ntop") == std::string_view::npos && details != text)
        text += ": " + std::string(details);
    return text;
}
} // namespace

CAdapterFtpConnection::CAdapterFtpConnection() = default;

CAdapterFtpConnection::~CAdapterFtpConnection()
{
    Close();
}

void CAdapterFtpConnection::SetFailureReporter(FailureReporter reporter)
{
    m_reporter = std::move(reporter);
}

void CAdapterFtpConnection::SetFailInternetOpenForTesting(bool fail)
{
    g_failInternetOpen = fail;
}

bool CAdapterFtpConnection::IsOpen() const
{
    return m_bLoggedIn && !m_bLost;
}

std::string CAdapterFtpConnection::AdapterKey() const
{
    if (m_peerAddress.empty())
        return {};
    return m_peerAddress + " " + std::to_string(m_peerPort);
}

void CAdapterFtpConnection::Close()
{
    // Cleaning up the easy handle sends QUIT on a live connection and closes it.
    m_hFtp.Reset();
    m_bLoggedIn = false;
    m_bLost = false;
    // The password is needed for this login only.
    ::explicit_bzero(m_password.data(), m_password.size());
    m_password.clear();
}

void CAdapterFtpConnection::Report(const std::string& message) const
{
    if (!m_reporter)
        return;
    try
    {
        m_reporter(message);
    }
    catch (...)
    {
        // Reporting must never take the caller down with it.
    }
}

void CAdapterFtpConnection::Fail(int code, std::string subject, std::string transfer)
{
    m_lastError = {code, std::move(subject), {}, std::move(transfer)};
}

void CAdapterFtpConnection::ApplyCommonOptions()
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
    Curl().easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    Curl().easy_setopt(curl, CURLOPT_DEBUGFUNCTION, DebugCallback);
}

std::string CAdapterFtpConnection::UrlFor(const std::string& path) const
{
    // Percent-encoding would carry a control character through the URL and
    // libcurl would send it decoded: such a path gets no URL at all.
    if (!IsFreeOfControlCharacters(path))
        return {};
    // The URL's path after the first "/" is what the server is given; an
    // absolute remote path therefore starts with an encoded "/".
    std::string url = m_baseUrl + "/";
    std::size_t start = 0;
    while (start <= path.size())
    {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string::npos ? path.size() : slash;
        url += EncodePathSegment(std::string_view(path).substr(start, end - start));
        if (slash == std::string::npos)
            break;
        url += "%2F";
        start = slash + 1;
    }
    // Keep a folder's trailing "/" as a real separator so that libcurl
    // treats the URL as a folder (a listing).
    if (!path.empty() && path.back() == '/' && url.size() >= 3 && url.compare(url.size() - 3, 3, "%2F") == 0)
        url.replace(url.size() - 3, 3, "/");
    return url;
}

bool CAdapterFtpConnection::ActiveModeAccepted(const std::string& localAddress, long localPort)
{
    // Only the address is judged: no transfer follows, and the next one
    // announces its own port. Servers that connect back at once (and find
    // nothing listening) answer 4xx; only a 5xx is a refusal.
    const std::string probe = "EPRT |2|" + localAddress + "|" + std::to_string(localPort) + "|";
    if (RawCommand(probe, nullptr, false))
        return true;
    return IsOpen() && ReplyCode(m_lastError.reply) / 100 != 5;
}

bool CAdapterFtpConnection::Perform(FtpRequest& request)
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

bool CAdapterFtpConnection::PerformOnce(FtpRequest& request)
{
    request.exchanges.clear();
    request.replyBytes = request.received = 0;
    request.tooMuchData = request.tooMuchReply = request.cancelled = request.newLoginRefused = false;
    request.tooSlow = request.deadlineHit = false;
    request.windowBytes = 0;
    request.foreignPeer.clear();

    CURL* curl = m_hFtp.Get();
    Curl().easy_reset(curl);
    ApplyCommonOptions();
    CallbackContext context{request, m_keepAlive, m_peerAddress, m_commandLog, m_peerPort};
    Curl().easy_setopt(curl, CURLOPT_DEBUGDATA, &context);
    Curl().easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    Curl().easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, OpenSocketCallback);
    Curl().easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &context);
    Curl().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    Curl().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    Curl().easy_setopt(curl, CURLOPT_XFERINFODATA, &context);
    Curl().easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, SocketCallback);
    Curl().easy_setopt(curl, CURLOPT_SOCKOPTDATA, &context);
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
    if (request.uploadFd >= 0)
    {
        Curl().easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        Curl().easy_setopt(curl, CURLOPT_READFUNCTION, ReadFromFd);
        Curl().easy_setopt(curl, CURLOPT_READDATA, &context);
        Curl().easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, request.uploadSize);
    }
    else if (request.body)
    {
        Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToString);
        Curl().easy_setopt(curl, CURLOPT_WRITEDATA, &context);
    }
    else if (request.downloadFd >= 0)
    {
        Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFd);
        Curl().easy_setopt(curl, CURLOPT_WRITEDATA, &context);
    }
    else
    {
        Curl().easy_setopt(curl, CURLOPT_NOBODY, 1L);
    }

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
    DescribeFailure(request, curlText);
    return false;
}

void CAdapterFtpConnection::DescribeFailure(const FtpRequest& request, const char* curlText)
{
    std::string transfer;
    if (request.cancelled)
        transfer = "stopped by the user";
    else if (request.deadlineHit)
        transfer = COperationDeadline::Describe() + " while this was on its way";
    else if (request.tooSlow)
    {
        const FtpLimits& limits = CurrentFtpLimits();
        transfer = "too slow: " + std::to_string(request.windowBytes / static_cast<std::uint64_t>(limits.averageWindowSeconds)) +
                   " bytes a second on average over the last " + std::to_string(limits.averageWindowSeconds) +
                   " s, below the least average of " + std::to_string(limits.minimumAverageBytesPerSecond);
    }
    else if (request.tooMuchReply)
        transfer = "a reply longer than " + std::to_string(CurrentFtpLimits().replyBytes) + " bytes";
    else if (request.tooMuchData && request.expectedSize)
        transfer = "the adapter sent more than the " + std::to_string(*request.expectedSize) + " bytes it announced";
    else if (request.tooMuchData)
        transfer = "more than " + std::to_string(request.bodyLimit) + " bytes";
    else if (!request.foreignPeer.empty())
        transfer = "a data connection came from " + request.foreignPeer + ", not from the adapter at " +
                   m_peerAddress + "; it was closed";
    else if (request.result == CURLE_OK && request.expectedSize && request.received != *request.expectedSize)
        transfer = "the adapter announced " + std::to_string(*request.expectedSize) + " bytes and sent " +
                   std::to_string(request.received);
    else if (request.result != CURLE_OK)
        transfer = CurlFailureText(request.result, curlText);
    else if (request.newLoginRefused)
        transfer = "the connection was lost";
    else if (request.outcome.code == FTP_ERROR_CONNECTION_ABORTED && request.outcome.reply.empty())
        transfer = "the connection was lost";
    m_lastError = {request.outcome.code, request.subject, request.outcome.reply, std::move(transfer)};
}

void CAdapterFtpConnection::Connect(const std::string& server, const std::string& user, const std::string& password)
{
    m_hFtp = g_failInternetOpen ? CCurlEasyHandle() : CCurlEasyHandle::Create();
    if (!m_hFtp)
    {
        Fail(FTP_ERROR_INTERNAL, server, "libcurl could not be loaded");
        Report("InternetOpen failed");
        // Without the FTP layer there is no login: say so as a failure, so
        // that nobody goes on as if the adapter had accepted one.
        throw CAdapterFtpConnectionGeneralException();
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
        Fail(FTP_ERROR_LOGIN_REFUSED, server,
             (AdapterPasswordProblem(password).empty() ? std::string("the user name holds a control character")
                                                        : AdapterPasswordProblem(password)) +
                 "; nothing was sent");
        throw CAdapterFtpConnectionBadPasswordException();
    }
    if (COperationDeadline::Passed())
    {
        Fail(FTP_ERROR_TIMEOUT, server, COperationDeadline::Describe() + "; no login was tried");
        throw CAdapterFtpConnectionTimeoutException();
    }

    const auto address = ParseAdapterAddress(server);
    if (!address || IsReservedInvalidName(address->host))
    {
        Fail(FTP_ERROR_NAME_NOT_RESOLVED, server, "not a name that can be resolved");
        throw CAdapterFtpConnectionNameResolutionException();
    }
    m_bIpv6 = address->ipv6;
    m_baseUrl = "ftp://" + address->host + ":" + std::to_string(address->port);
    m_user = user;
    m_password = password;

    CURL* curl = m_hFtp.Get();
    ApplyCommonOptions();
    FtpRequest login;
    CallbackContext context{login, m_keepAlive, m_peerAddress, m_commandLog};
    const std::vector<FtpExchange>& exchanges = login.exchanges;
    Curl().easy_setopt(curl, CURLOPT_DEBUGDATA, &context);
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
        return;
    }

    const std::string transfer = result == CURLE_OPERATION_TIMEDOUT && COperationDeadline::Passed()
                                     ? COperationDeadline::Describe() + " during the login"
                                     : CurlFailureText(result, curlText);
    const std::string reply = exchanges.empty() ? std::string() : exchanges.back().reply;
    switch (result)
    {
    case CURLE_OPERATION_TIMEDOUT:
        m_lastError = {FTP_ERROR_TIMEOUT, server, reply, transfer};
        throw CAdapterFtpConnectionTimeoutException();
    case CURLE_COULDNT_RESOLVE_HOST:
        m_lastError = {FTP_ERROR_NAME_NOT_RESOLVED, server, reply, transfer};
        throw CAdapterFtpConnectionNameResolutionException();
    case CURLE_LOGIN_DENIED:
        m_lastError = {FTP_ERROR_LOGIN_REFUSED, server, reply, transfer};
        throw CAdapterFtpConnectionBadPasswordException();
    default:
        m_lastError = {FTP_ERROR_CANNOT_CONNECT, server, reply, transfer};
        throw CAdapterFtpConnectionGeneralException();
    }
}
