#include "adapter/AdapterFtpConnection.h"

#include "adapter/AdapterAddress.h"
#include "adapter/CurlLibrary.h"
#include "adapter/FtpRequest.h"
#include "adapter/FtpTimeouts.h"
#include "files/SafeName.h"
#include "platform/MessageBoxes.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string_view>
#include <unistd.h>

namespace
{
bool g_failInternetOpen = false;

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

int DebugCallback(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto& exchanges = *static_cast<std::vector<FtpExchange>*>(user);
    if (type == CURLINFO_HEADER_OUT)
    {
        std::string command(data, size);
        while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
            command.pop_back();
        exchanges.push_back({std::move(command), {}});
    }
    else if (type == CURLINFO_HEADER_IN)
    {
        if (exchanges.empty())
            exchanges.push_back({});
        exchanges.back().reply.append(data, size);
    }
    return 0;
}

size_t WriteToString(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

size_t WriteToFd(char* data, size_t size, size_t count, void* user)
{
    const int fd = *static_cast<int*>(user);
    size_t left = size * count;
    while (left > 0)
    {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return 0; // libcurl ends the transfer with a write error
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return size * count;
}

size_t ReadFromFd(char* data, size_t size, size_t count, void* user)
{
    const int fd = *static_cast<int*>(user);
    while (true)
    {
        const ssize_t got = ::read(fd, data, size * count);
        if (got >= 0)
            return static_cast<size_t>(got);
        if (errno != EINTR)
            return CURL_READFUNC_ABORT;
    }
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

CAdapterFtpConnection::CAdapterFtpConnection()
    : m_reporter(ShowFtpMessage)
{
}

CAdapterFtpConnection::~CAdapterFtpConnection()
{
    Close();
}

void CAdapterFtpConnection::SetFailureReporter(FailureReporter reporter)
{
    m_reporter = reporter ? std::move(reporter) : FailureReporter(ShowFtpMessage);
}

void CAdapterFtpConnection::SetFailInternetOpenForTesting(bool fail)
{
    g_failInternetOpen = fail;
}

bool CAdapterFtpConnection::IsOpen() const
{
    return m_bLoggedIn && !m_bLost;
}

void CAdapterFtpConnection::Close()
{
    // Cleaning up the easy handle sends QUIT on a live connection and closes it.
    m_hFtp.Reset();
    m_bLoggedIn = false;
    m_bLost = false;
}

void CAdapterFtpConnection::Report(const std::string& message) const
{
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
    // Active mode on the control connection's own address; small device
    // servers know PORT, EPRT only where PORT cannot carry the address.
    Curl().easy_setopt(curl, CURLOPT_FTPPORT, "-");
    Curl().easy_setopt(curl, CURLOPT_FTP_USE_EPRT, m_bIpv6 ? 1L : 0L);
    Curl().easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    Curl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeouts.connectMs);
    Curl().easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, std::max(1L, (timeouts.replyMs + 999) / 1000));
    Curl().easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, timeouts.acceptMs);
    Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeouts.stallSeconds);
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

bool CAdapterFtpConnection::Perform(FtpRequest& request)
{
    if (!m_hFtp || !m_bLoggedIn || m_bLost)
    {
        request.outcome = {FtpOutcome::Lost, FTP_ERROR_NOT_OPEN, {}};
        Fail(FTP_ERROR_NOT_OPEN, request.subject, "not logged in");
        return false;
    }
    const bool safe = !request.url.empty() &&
                      std::all_of(request.rawCommands.begin(), request.rawCommands.end(),
                                  [](const std::string& command) { return IsFreeOfControlCharacters(command); });
    if (!safe)
    {
        // Last line of defence: a CR or LF in a command or a path would put
        // a second command of somebody else's choosing on the wire. Nothing
        // is sent, and the login stays as it was.
        request.outcome = {FtpOutcome::FailureReply, FTP_ERROR_INTERNAL, {}};
        Fail(FTP_ERROR_INTERNAL, request.subject, "a control character in the name; nothing was sent");
        return false;
    }

    CURL* curl = m_hFtp.Get();
    Curl().easy_reset(curl);
    ApplyCommonOptions();
    Curl().easy_setopt(curl, CURLOPT_DEBUGDATA, &request.exchanges);
    Curl().easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    char curlText[CURL_ERROR_SIZE] = {};
    Curl().easy_setopt(curl, CURLOPT_ERRORBUFFER, curlText);

    CCurlStringList quote;
    for (const auto& command : request.rawCommands)
        quote.Append(("*" + command).c_str());
    if (!request.rawCommands.empty())
        Curl().easy_setopt(curl, CURLOPT_QUOTE, quote.Get());

    if (request.uploadFd >= 0)
    {
        Curl().easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        Curl().easy_setopt(curl, CURLOPT_READFUNCTION, ReadFromFd);
        Curl().easy_setopt(curl, CURLOPT_READDATA, &request.uploadFd);
        Curl().easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, request.uploadSize);
    }
    else if (request.body)
    {
        Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToString);
        Curl().easy_setopt(curl, CURLOPT_WRITEDATA, request.body);
    }
    else if (request.downloadFd >= 0)
    {
        Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFd);
        Curl().easy_setopt(curl, CURLOPT_WRITEDATA, &request.downloadFd);
    }
    else
    {
        Curl().easy_setopt(curl, CURLOPT_NOBODY, 1L);
    }

    request.result = Curl().easy_perform(curl);
    long connects = 0;
    Curl().easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
    // The buffer lives on this frame: libcurl must not write to it later.
    Curl().easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);

    request.outcome = ClassifyRequest(request.result, connects > 0, request.exchanges, request.rawCommands);
    if (request.outcome.outcome == FtpOutcome::Lost)
        m_bLost = true;
    if (request.Succeeded())
        return true;

    std::string transfer;
    if (request.result != CURLE_OK)
        transfer = CurlFailureText(request.result, curlText);
    else if (connects > 0)
        transfer = "the connection was lost and had to be made again";
    m_lastError = {request.outcome.code, request.subject, request.outcome.reply, std::move(transfer)};
    return false;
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
    std::vector<FtpExchange> exchanges;
    Curl().easy_setopt(curl, CURLOPT_DEBUGDATA, &exchanges);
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
        return;
    }

    const std::string transfer = CurlFailureText(result, curlText);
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
