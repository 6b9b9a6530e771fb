/*
 * Counts KeepAlive turns, cancelling once the test's check agrees, and records waits without
 * waiting.
 */
#include "tests/support/RecordingProgress.h"

void RecordingProgress::KeepAlive(bool)
{
    ++m_keepAlives;
    if (m_cancelWhen && m_cancelWhen())
        m_cancelled = true;
}

bool RecordingProgress::Wait(int milliseconds)
{
    m_waits.push_back(milliseconds);
    return !m_cancelled;
}
