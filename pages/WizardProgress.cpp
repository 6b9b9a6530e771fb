#include "pages/WizardProgress.h"

#include "platform/BlockingSleep.h"
#include "ui/ProgressWindow.h"

namespace
{
// How long the window goes without answering during a wait.
constexpr int kWaitStepMs = 100;
} // namespace

void CWizardProgress::SetMessage(const std::string& text)
{
    m_message = text;
    m_window.SetMessage("%s", text.c_str());
}

void CWizardProgress::SetRange(int lower, int upper, int step)
{
    m_window.SetProgressRange(lower, upper, step);
}

void CWizardProgress::Advance()
{
    m_window.Advance();
}

void CWizardProgress::KeepAlive(bool cancelOnEscape)
{
    m_window.ProcessPendingMessages(cancelOnEscape);
}

bool CWizardProgress::IsCancelled() const
{
    return m_window.IsCancelled();
}

bool CWizardProgress::Wait(int milliseconds)
{
    int shownSeconds = 0;
    const bool waited = BlockingSleepInSteps(milliseconds, kWaitStepMs, [&](int remainingMs) {
        if (const int seconds = (remainingMs + 999) / 1000; seconds != shownSeconds)
        {
            shownSeconds = seconds;
            m_window.SetMessage("%s (%d s)", m_message.c_str(), seconds);
        }
        m_window.ProcessPendingMessages(true);
        return !m_window.IsCancelled();
    });
    if (shownSeconds != 0)
        m_window.SetMessage("%s", m_message.c_str());
    return waited;
}
