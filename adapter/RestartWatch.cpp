/*
 * Probes the adapter from a jthread of its own until one probe finds it away, sets the flag
 * SeenAway reads and ends; Stop, which the destructor also runs, requests a stop and joins.
 */
#include "adapter/RestartWatch.h"

#include "adapter/AdapterProbe.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

CRestartWatch::CRestartWatch(std::string adapter)
    : m_adapter(std::move(adapter))
    , m_thread([this](std::stop_token stop) { Run(stop); })
{
}

CRestartWatch::~CRestartWatch()
{
    Stop();
}

void CRestartWatch::Stop()
{
    if (m_thread.joinable())
    {
        m_thread.request_stop();
        m_thread.join();
    }
}

void CRestartWatch::Run(const std::stop_token& stop)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    while (!stop.stop_requested())
    {
        const ProbeResult seen = ProbeAdapter(m_adapter, [&stop] { return stop.stop_requested(); });
        // A probe ended by a stop request is never counted as seen away.
        if (stop.stop_requested())
            return;
        if (seen == ProbeResult::Away)
        {
            m_bSeenAway = true;
            return;
        }
        std::unique_lock lock(mutex);
        // The predicate never holds, so the wait ends after kIntervalMs or at once on a stop
        // request.
        wake.wait_for(lock, stop, std::chrono::milliseconds(kIntervalMs), [] { return false; });
    }
}
