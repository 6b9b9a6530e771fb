// The callbacks libcurl calls during one request on the adapter's login.
#include "adapter/FtpCallbacks.h"

#include "adapter/CurlLibrary.h"
#include "adapter/FtpLimits.h"
#include "adapter/IFtpReport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <netinet/in.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Whether the request has moved too little in the last window of the least
// average rate (FtpLimits). Judged once data has moved for a whole window,
// and never after a transfer of a known size has moved all of it (what is
// left is the wait for the reply that ends it).
bool TooSlowOnAverage(FtpCallbackContext& context, curl_off_t downloaded, curl_off_t uploaded)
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
void LogLines(IFtpReport& log, const char* mark, std::string_view block)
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
        log.LogLine(mark + line);
    }
}

// libcurl is C: nothing may be thrown through it. Every callback catches
// whatever it meets and turns it into libcurl's way of saying stop.
int DebugCallback(CURL*, curl_infotype type, char* data, size_t size, void* user) noexcept
{
    try
    {
        const auto& context = *static_cast<FtpCallbackContext*>(user);
        FtpRequest& request = context.request;
        if (type == CURLINFO_HEADER_OUT || type == CURLINFO_HEADER_IN)
            LogLines(context.log, type == CURLINFO_HEADER_OUT ? "> " : "< ", std::string_view(data, size));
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
        FtpRequest& request = static_cast<FtpCallbackContext*>(user)->request;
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
    FtpRequest& request = static_cast<FtpCallbackContext*>(user)->request;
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
    const int fd = static_cast<FtpCallbackContext*>(user)->request.uploadFd;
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
    auto& context = *static_cast<FtpCallbackContext*>(user);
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
    auto& context = *static_cast<FtpCallbackContext*>(user);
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
    auto& context = *static_cast<FtpCallbackContext*>(user);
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
} // namespace

void SetLogCallback(CURL* curl, FtpCallbackContext& context)
{
    Curl().easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    Curl().easy_setopt(curl, CURLOPT_DEBUGFUNCTION, DebugCallback);
    Curl().easy_setopt(curl, CURLOPT_DEBUGDATA, &context);
}

void SetRequestCallbacks(CURL* curl, FtpCallbackContext& context)
{
    SetLogCallback(curl, context);
    Curl().easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, OpenSocketCallback);
    Curl().easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &context);
    Curl().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    Curl().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    Curl().easy_setopt(curl, CURLOPT_XFERINFODATA, &context);
    Curl().easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, SocketCallback);
    Curl().easy_setopt(curl, CURLOPT_SOCKOPTDATA, &context);
    const FtpRequest& request = context.request;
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
