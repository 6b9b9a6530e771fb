#pragma once
#include <atomic>
#include <string>
#include <thread>

// Watches an adapter that is about to be told to restart, from a thread of
// its own, so that "it restarted" is said only when it was seen going away:
// it probes the adapter (ProbeAdapter) again and again, a fraction of a
// second apart, until a probe finds it away, and then rests. Whatever the
// caller does meanwhile (send the command, wait, show a countdown), the
// watch goes on. A line that was cut before the command went out, or an
// adapter that took the command and never restarted, keeps answering.
class CRestartWatch
{
public:
    explicit CRestartWatch(std::string adapter);
    ~CRestartWatch();
    CRestartWatch(const CRestartWatch&) = delete;
    CRestartWatch& operator=(const CRestartWatch&) = delete;

    // Ends the watch (a probe on its way is abandoned); what was seen
    // until then stays. Called before the adapter is logged into again, so
    // that everything seen comes before that login.
    void Stop();
    // A probe found the adapter away.
    bool SeenAway() const { return m_bSeenAway.load(); }

    // How long the watch rests between probes.
    static constexpr int kIntervalMs = 150;

private:
    void Run(const std::stop_token& stop);

    std::string m_adapter;
    std::atomic<bool> m_bSeenAway{false};
    std::jthread m_thread;
};
