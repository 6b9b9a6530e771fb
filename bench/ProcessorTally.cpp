/*
 * Sums, per try, the processor seconds this process and the other spent between Begin and End; the
 * Ms accessors average those sums over the finished tries.
 */
#include "bench/ProcessorTally.h"

#include "bench/CpuUse.h"

void CProcessorTally::Begin()
{
    m_oursAtStart = OwnCpuSeconds();
    m_otherAtStart = ProcessCpuSeconds(m_other);
    m_running = true;
}

void CProcessorTally::End()
{
    if (!m_running)
        return;
    m_running = false;
    m_ours += OwnCpuSeconds() - m_oursAtStart;
    m_otherSeconds += ProcessCpuSeconds(m_other) - m_otherAtStart;
    ++m_tries;
}

double CProcessorTally::OursMs() const
{
    // With no tries the result is 0, not a division by zero.
    return m_tries ? 1000.0 * m_ours / m_tries : 0.0;
}

double CProcessorTally::OtherMs() const
{
    return m_tries ? 1000.0 * m_otherSeconds / m_tries : 0.0;
}
