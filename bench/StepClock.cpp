/*
 * Records a message's time only the first time it is set, then forwards it every time, so repeated
 * messages keep their earliest time.
 */
#include "bench/StepClock.h"

void CStepClock::SetMessage(const std::string& text)
{
    if (!FirstSet(text))
        m_marks.emplace_back(text, Clock::now());
    m_inner.SetMessage(text);
}

std::optional<CStepClock::Clock::time_point> CStepClock::FirstSet(const std::string& text) const
{
    for (const auto& [message, time] : m_marks)
    {
        if (message == text)
            return time;
    }
    return std::nullopt;
}
