/*
 * Times NOOP round trips on one logged-in FTP control connection. Send writes one CRLF-terminated
 * line. ReadReply reads up to a reply's final line and keeps any later bytes in a shared buffer
 * for the next call, so the greeting, USER, PASS, each NOOP and QUIT are read strictly in turn.
 */
#include "bench/ReplyTime.h"

#include "files/FileDescriptor.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <vector>

namespace
{
// Reads up to the final line of one reply ("123 ..."), after any
// continuation lines ("123-..."); false when the line ends first.
bool ReadReply(int fd, std::string& pending)
{
    while (true)
    {
        // Each complete CRLF line is checked in turn. One with a space in the fourth place, such
        // as "230 OK", is final, so it and everything before it are dropped; a partial line waits
        // for more bytes.
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find("\r\n", start)) != std::string::npos; start = end + 2)
        {
            const std::string line = pending.substr(start, end - start);
            if (line.size() >= 4 && line[3] == ' ')
            {
                pending.erase(0, end + 2);
                return true;
            }
        }
        char buffer[512];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero (closed) or negative (error) leaves the reply unfinished.
        if (got <= 0)
            return false;
        pending.append(buffer, static_cast<std::size_t>(got));
    }
}

bool Send(int fd, const std::string& line)
{
    const std::string text = line + "\r\n";
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}
} // namespace

double MedianNoopMs(int port, const std::string& user, const std::string& password, int count)
{
    const CFileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.IsOpen())
        return -1;
    const int one = 1;
    ::setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return -1;
    std::string pending;
    if (!ReadReply(socket.Get(), pending) || !Send(socket.Get(), "USER " + user) || !ReadReply(socket.Get(), pending) ||
        !Send(socket.Get(), "PASS " + password) || !ReadReply(socket.Get(), pending))
        return -1;
    std::vector<double> times;
    for (int i = 0; i < count; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        if (!Send(socket.Get(), "NOOP") || !ReadReply(socket.Get(), pending))
            return -1;
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // The QUIT reply is read, but its outcome is ignored.
    Send(socket.Get(), "QUIT");
    ReadReply(socket.Get(), pending);
    if (times.empty())
        return -1;
    std::sort(times.begin(), times.end());
    // This is the upper middle: of 1, 2, 3 and 9 ms it returns index 2, that is 3 ms.
    return times[times.size() / 2];
}
