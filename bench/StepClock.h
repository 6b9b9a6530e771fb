#pragma once
#include "procedures/IProgress.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Passes everything on to the progress it wraps, and notes when each
// message was first set: a benchmark can then tell how long a procedure
// spent from one step on (such as packing the archive after the last byte
// came).
class CStepClock : public IProgress
{
public:
    using Clock = std::chrono::steady_clock;

    explicit CStepClock(IProgress& inner) : m_inner(inner) {}

    void SetMessage(const std::string& text) override;
    void SetRange(int lower, int upper, int step) override { m_inner.SetRange(lower, upper, step); }
    void SetPosition(int position) override { m_inner.SetPosition(position); }
    void Advance() override { m_inner.Advance(); }
    void KeepAlive(bool cancelOnEscape) override { m_inner.KeepAlive(cancelOnEscape); }
    bool IsCancelled() const override { return m_inner.IsCancelled(); }
    bool Wait(int milliseconds) override { return m_inner.Wait(milliseconds); }

    // When the message was first set, if it was.
    std::optional<Clock::time_point> FirstSet(const std::string& text) const;

private:
    IProgress& m_inner;
    std::vector<std::pair<std::string, Clock::time_point>> m_marks;
};
