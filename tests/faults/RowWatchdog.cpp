/*
 * Each watchdog starts one thread that waits up to the limit for m_done. The destructor sets
 * m_done under the mutex, wakes that thread and joins it, so a row that returns in time never
 * reaches onHang.
 */
#include "tests/faults/RowWatchdog.h"

#include <cstdio>
#include <cstdlib>

RowWatchdog::RowWatchdog(std::chrono::seconds limit, std::function<void()> onHang)
{
    m_thread = std::thread([this, limit, onHang = std::move(onHang)] {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate form covers spurious wakeups and a destructor that set m_done before this
        // wait began.
        if (m_disarmed.wait_for(lock, limit, [this] { return m_done; }))
            return;
        onHang();
        std::fprintf(stderr, "the row did not come back within %lld s\n", static_cast<long long>(limit.count()));
        std::fflush(nullptr);
        // _Exit skips atexit handlers and need not flush streams, which is why every stream is
        // flushed just before.
        std::_Exit(EXIT_FAILURE);
    });
}

RowWatchdog::~RowWatchdog()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_disarmed.notify_all();
    m_thread.join();
}
