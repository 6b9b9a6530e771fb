#pragma once
#include <sys/types.h>

// Adds up the processor time of tries of some work: this process's and
// that of another process it talks to (a simulated adapter), each try from
// Begin to End.
class CProcessorTally
{
public:
    explicit CProcessorTally(pid_t other) : m_other(other) {}

    void Begin();
    // Once per Begin; later calls are ignored, so that whichever comes
    // first of two places that end a try counts.
    void End();

    int Tries() const { return m_tries; }
    // Milliseconds per try.
    double OursMs() const;
    double OtherMs() const;

private:
    pid_t m_other;
    double m_oursAtStart = 0;
    double m_otherAtStart = 0;
    double m_ours = 0;
    double m_otherSeconds = 0;
    int m_tries = 0;
    bool m_running = false;
};
