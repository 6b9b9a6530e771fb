/*
 * Asks the kernel for a free TCP port on the IPv4 or the IPv6 loopback address by binding a socket
 * to port 0 and reading back the port it chose. Each function throws std::runtime_error when
 * socket, bind or getsockname fails.
 */
#include "tests/support/LoopbackPort.h"

#include "tests/support/UniqueFd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>

int FindFreeLoopbackPort()
{
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid())
        throw std::runtime_error("socket() failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick any unused port, which getsockname then reports.
    address.sin_port = 0;
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("bind(127.0.0.1:0) failed");
    socklen_t length = sizeof address;
    if (::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("getsockname() failed");
    // sin_port is in network byte order, hence ntohs; the result lies in 1..65535.
    return ntohs(address.sin_port);
}

int FindFreeIpv6LoopbackPort()
{
    UniqueFd fd(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid())
        throw std::runtime_error("socket(AF_INET6) failed");
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = 0;
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("bind([::1]:0) failed");
    socklen_t length = sizeof address;
    if (::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("getsockname() failed");
    return ntohs(address.sin6_port);
}
