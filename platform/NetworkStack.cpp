/*
 * Reports whether an IPv4 TCP socket can be opened by making one and closing it at once, unless a
 * test installed its own check in g_check.
 */
#include "platform/NetworkStack.h"

#include <sys/socket.h>
#include <unistd.h>

#include <netinet/in.h>

#include <utility>

namespace
{
std::function<bool()> g_check;

bool CanMakeSocket()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}
} // namespace

bool IsNetworkStackUsable()
{
    return g_check ? g_check() : CanMakeSocket();
}

void SetNetworkStackCheckForTesting(std::function<bool()> check)
{
    g_check = std::move(check);
}
