#pragma once
#include "tests/support/UniqueFd.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// A TCP listener on 127.0.0.1 that accepts every connection and never sends
// a byte: what a client meets at an address that answers but never greets.
// The accepted connections stay open until the object goes; with
// closeAtOnce each is closed right away instead (an adapter that answers no
// login). Port 0 picks a free port.
class SilentListener
{
public:
    explicit SilentListener(int port = 0, bool closeAtOnce = false);
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int Port() const { return m_port; }
    std::string Address() const; // "127.0.0.1:PORT"
    int AcceptedCount() const { return m_accepted.load(); }

private:
    void Run();

    UniqueFd m_listener;
    UniqueFd m_wakeRead;
    UniqueFd m_wakeWrite;
    int m_port = 0;
    bool m_bCloseAtOnce = false;
    std::atomic<int> m_accepted{0};
    std::vector<UniqueFd> m_connections; // touched by the thread only, until it is joined
    std::thread m_thread;
};
