/*
 * Checks whether an adapter answers FTP at a given address, and lists the addresses that a name
 * stands for. Both entry points parse the address, turn away reserved invalid names and resolve
 * the rest with getaddrinfo. ProbeAdapter then tries each resolved address in turn: a non-blocking
 * connect, then a read of the greeting line; the first address that greets ends the search. Every
 * wait goes through WaitFor, which polls in short slices so the caller's stop callback is asked
 * throughout. ResolveAdapter writes each address as "address port", the form a login's AdapterKey
 * uses.
 */
#include "adapter/AdapterProbe.h"

#include "adapter/AdapterAddress.h"
#include "adapter/FtpTimeouts.h"
#include "files/FileDescriptor.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;
// This is the longest single poll. With 120 ms left before the deadline, the wait runs as 50, 50
// and 20 ms, and stop is asked before each slice.
constexpr int kSliceMs = 50;

struct AddressListDeleter
{
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

// The host without an IPv6 address's brackets.
std::string BareHost(const std::string& host)
{
    // getaddrinfo takes an IPv6 address without brackets, so "[::1]" becomes "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

AddressList Resolve(const AdapterAddress& address)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AF_UNSPEC returns both IPv4 and IPv6 results, and AI_NUMERICSERV fits because the port is
    // digits from to_string. A failed lookup gives an empty list, so the callers try no address at
    // all.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string port = std::to_string(address.port);
    if (::getaddrinfo(BareHost(address.host).c_str(), port.c_str(), &hints, &list) != 0)
        return AddressList();
    return AddressList(list);
}

// Waits for events on fd until the deadline, in slices so that stop is
// asked; 1 ready, 0 deadline passed, -1 stopped or failed.
int WaitFor(int fd, short events, Clock::time_point deadline, const std::function<bool()>& stop)
{
    while (true)
    {
        if (stop && stop())
            return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return 0;
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(std::min<long long>(left, kSliceMs)));
        if (ready > 0)
            return 1;
        // An interrupted poll (EINTR) is retried within the same deadline; any other error counts
        // as a failure.
        if (ready < 0 && errno != EINTR)
            return -1;
    }
}

enum class Seen { Greeting, Away, Stopped };

Seen ProbeOne(const addrinfo& address, const std::function<bool()>& stop)
{
    const FtpTimeouts& timeouts = CurrentFtpTimeouts();
    const CFileDescriptor socket(
        ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol));
    if (!socket.IsOpen())
        return Seen::Away;
    // A connect that completes at once skips the wait. EINPROGRESS is the usual non-blocking case,
    // and SO_ERROR then tells whether the connect succeeded.
    if (::connect(socket.Get(), address.ai_addr, address.ai_addrlen) != 0)
    {
        if (errno != EINPROGRESS)
            return Seen::Away;
        const int ready = WaitFor(socket.Get(), POLLOUT, Clock::now() + std::chrono::milliseconds(timeouts.connectMs), stop);
        if (ready < 0)
            return stop && stop() ? Seen::Stopped : Seen::Away;
        if (ready == 0)
            return Seen::Away;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return Seen::Away;
    }
    // The greeting: one line with a reply code. A server that is there
    // answers within the reply time-out, however slow it is otherwise.
    std::string received;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeouts.replyMs);
    // Reads until a newline or 512 bytes, so a server that sends text without a newline still ends
    // the loop.
    while (received.find('\n') == std::string::npos && received.size() < 512)
    {
        const int ready = WaitFor(socket.Get(), POLLIN, deadline, stop);
        if (ready < 0)
            return stop && stop() ? Seen::Stopped : Seen::Away;
        if (ready == 0)
            return Seen::Away;
        char buffer[256];
        const ssize_t got = ::recv(socket.Get(), buffer, sizeof buffer, 0);
        if (got <= 0)
        {
            // A recv of 0 means the peer closed the connection. EAGAIN after a ready poll simply
            // waits again.
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            return Seen::Away;
        }
        received.append(buffer, static_cast<std::size_t>(got));
    }
    // "220 ..." (ready) or "421 ..." (there, but busy); "120" means it is
    // not ready yet.
    const bool coded = received.size() >= 3 && std::isdigit(static_cast<unsigned char>(received[0])) &&
                       std::isdigit(static_cast<unsigned char>(received[1])) &&
                       std::isdigit(static_cast<unsigned char>(received[2]));
    // Only the first three characters are checked. "220 Ready" or "421 busy" count as a greeting;
    // "120 ..." or text without a code count as Away.
    return coded && received[0] != '1' ? Seen::Greeting : Seen::Away;
}

std::string AddressText(const addrinfo& address, int port)
{
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = address.ai_family == AF_INET6
                          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address.ai_addr)->sin6_addr)
                          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address.ai_addr)->sin_addr);
    // Returns empty on failure, and ResolveAdapter skips empty keys.
    if (!::inet_ntop(address.ai_family, raw, text, sizeof text))
        return {};
    return std::string(text) + " " + std::to_string(port);
}
} // namespace

ProbeResult ProbeAdapter(const std::string& adapter, const std::function<bool()>& stop)
{
    const auto address = ParseAdapterAddress(adapter);
    if (!address || IsReservedInvalidName(address->host))
        return ProbeResult::Away;
    const AddressList list = Resolve(*address);
    // One address that greets is the adapter answering (a name may stand
    // for an IPv6 address the adapter does not listen on).
    for (const addrinfo* entry = list.get(); entry; entry = entry->ai_next)
    {
        switch (ProbeOne(*entry, stop))
        {
        case Seen::Greeting:
        // A stopped probe returns Answers, the same as a greeting.
        case Seen::Stopped:
            return ProbeResult::Answers;
        case Seen::Away:
            break;
        }
    }
    return ProbeResult::Away;
}

std::vector<std::string> ResolveAdapter(const std::string& adapter)
{
    std::vector<std::string> keys;
    const auto address = ParseAdapterAddress(adapter);
    if (!address || IsReservedInvalidName(address->host))
        return keys;
    const AddressList list = Resolve(*address);
    for (const addrinfo* entry = list.get(); entry; entry = entry->ai_next)
    {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6)
            continue;
        std::string key = AddressText(*entry, address->port);
        // The same address may appear more than once in the list, so duplicates are dropped. The
        // keys are then sorted, so one name always gives them in the same order.
        if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(std::move(key));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}
