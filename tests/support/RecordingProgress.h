#pragma once
#include "procedures/IProgress.h"

#include <functional>
#include <string>
#include <vector>

// The progress a procedure is given in a test: it records the messages and
// counts the steps and the turns given to the user interface. Waits return
// at once (their lengths are recorded); the test may cancel at any turn.
class RecordingProgress : public IProgress
{
public:
    void SetMessage(const std::string& text) override { m_messages.push_back(text); }
    void SetRange(int lower, int upper, int) override { m_lower = lower, m_upper = upper; }
    void SetPosition(int position) override { m_position = position; }
    void Advance() override { ++m_steps; }
    void KeepAlive(bool) override;
    bool IsCancelled() const override { return m_cancelled; }
    bool Wait(int milliseconds) override;

    // Called on every KeepAlive; returning true cancels.
    void CancelWhen(std::function<bool()> when) { m_cancelWhen = std::move(when); }

    const std::vector<std::string>& Messages() const { return m_messages; }
    const std::vector<int>& Waits() const { return m_waits; }
    int Steps() const { return m_steps; }
    // Where the bar stands, and its range: a procedure that ran to its end
    // leaves it at the upper end.
    int Position() const { return m_position; }
    int Upper() const { return m_upper; }
    long KeepAlives() const { return m_keepAlives; }

private:
    std::vector<std::string> m_messages;
    std::vector<int> m_waits;
    std::function<bool()> m_cancelWhen;
    int m_lower = 0;
    int m_upper = 0;
    int m_steps = 0;
    int m_position = 0;
    long m_keepAlives = 0;
    bool m_cancelled = false;
};
