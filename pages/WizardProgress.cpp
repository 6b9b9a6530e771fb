#include "pages/WizardProgress.h"

#include "platform/BlockingSleep.h"
#include "platform/ProgressWindow.h"

void CWizardProgress::SetMessage(const std::string& text)
{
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
    BlockingSleep(milliseconds);
    return true;
}
