#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Bounds a row that drives the wizard on the test's own thread: a hang there
// cannot be caught by the test itself. When the limit passes before the
// watchdog is disarmed, it calls onHang (which reports the row) and ends the
// process with a failure; the simulated adapters see their lifeline close
// and end too.
class RowWatchdog
{
public:
    RowWatchdog(std::chrono::seconds limit, std::function<void()> onHang);
    ~RowWatchdog();
    RowWatchdog(const RowWatchdog&) = delete;
    RowWatchdog& operator=(const RowWatchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_disarmed;
    bool m_done = false;
    std::thread m_thread;
};
