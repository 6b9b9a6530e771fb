/*
 * Binds a loopback listener, then a thread polls it beside a wake pipe, accepting each connection
 * and keeping or closing it; the destructor writes one byte to the pipe and joins the thread.
 */
#include "tests/support/SilentListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>

SilentListener::SilentListener(int port, bool closeAtOnce)
    : m_bCloseAtOnce(closeAtOnce)
{
    m_listener.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!m_listener.Valid())
        throw std::runtime_error("socket() failed");
    // A port given is one that a simulated adapter has just left.
    const int on = 1;
    ::setsockopt(m_listener.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // getsockname reads back the port actually bound, which is how port 0 becomes the free port
    // that Port reports.
    socklen_t length = sizeof address;
    if (::bind(m_listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listener.Get(), 16) != 0
        || ::getsockname(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);

    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2() failed");
    m_wakeRead.Reset(wake[0]);
    m_wakeWrite.Reset(wake[1]);
    m_thread = std::thread([this] { Run(); });
}

SilentListener::~SilentListener()
{
    const char stop = 'x';
    // One byte on the wake pipe makes poll return in Run; the write is retried only when a signal
    // interrupts it.
    while (::write(m_wakeWrite.Get(), &stop, 1) < 0 && errno == EINTR)
    {
    }
    m_thread.join();
}

std::string SilentListener::Address() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

void SilentListener::Run()
{
    for (;;)
    {
        pollfd fds[2] = {{m_listener.Get(), POLLIN, 0}, {m_wakeRead.Get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        // Any event on the wake pipe, hang-up included, stops the thread even when a connection is
        // also waiting.
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents & POLLIN)
        {
            UniqueFd connection(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (connection.Valid())
            {
                ++m_accepted;
                // Without closeAtOnce the descriptor is kept until the object goes; otherwise it
                // closes at the end of this block when connection is destroyed.
                if (!m_bCloseAtOnce)
                    m_connections.push_back(std::move(connection));
            }
        }
    }
}
