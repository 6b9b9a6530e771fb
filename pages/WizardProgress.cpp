/*
 * Reports a procedure's progress to a progress window from whichever thread the procedure runs on.
 * Message, range, position and advance calls are posted to the GUI thread and never touch the
 * window directly. KeepAlive pumps the window's events only when called on the GUI thread. Wait
 * sleeps in 100 ms steps, shows a countdown after the current message, and restores the plain
 * message when it ends.
 */
#include "pages/WizardProgress.h"

#include "platform/BlockingSleep.h"
#include "ui/GuiThreadCall.h"
#include "ui/ProgressWindow.h"

#include <QObject>
#include <QThread>

namespace
{
// How often a wait shows its count and looks for Escape.
constexpr int kWaitStepMs = 100;
} // namespace

// m_guiSide is created here, so its thread affinity is the thread that builds this object, and
// every later post or call runs on that thread.
CWizardProgress::CWizardProgress(CProgressWindow& window) : m_window(window), m_guiSide(std::make_unique<QObject>())
{
}

CWizardProgress::~CWizardProgress() = default;

bool CWizardProgress::OnGuiThread() const
{
    return QThread::currentThread() == m_guiSide->thread();
}

void CWizardProgress::SetMessage(const std::string& text)
{
    PostToThreadOf(*m_guiSide, [this, text] {
        m_message = text;
        m_window.SetMessage("%s", text.c_str());
        m_window.HoldFocus();
    });
}

void CWizardProgress::SetRange(int lower, int upper, int step)
{
    PostToThreadOf(*m_guiSide, [this, lower, upper, step] { m_window.SetProgressRange(lower, upper, step); });
}

void CWizardProgress::SetPosition(int position)
{
    PostToThreadOf(*m_guiSide, [this, position] { m_window.SetProgressPos(position); });
}

void CWizardProgress::Advance()
{
    PostToThreadOf(*m_guiSide, [this] { m_window.Advance(); });
}

void CWizardProgress::KeepAlive(bool cancelOnEscape)
{
    if (OnGuiThread())
        m_window.ProcessPendingMessages(cancelOnEscape);
}

bool CWizardProgress::IsCancelled() const
{
    return m_window.IsCancelled();
}

bool CWizardProgress::Wait(int milliseconds)
{
    const bool onGuiThread = OnGuiThread();
    int shownSeconds = 0; // read and written on the GUI thread
    const bool waited = BlockingSleepInSteps(milliseconds, kWaitStepMs, [&](int remainingMs) {
        return CallOnThreadOf(*m_guiSide, [&] {
            // The count rounds up: 1500 ms left shows 2 s, and 1 to 1000 ms show 1 s. The text
            // changes only when the whole-second count changes.
            if (const int seconds = (remainingMs + 999) / 1000; seconds != shownSeconds)
            {
                shownSeconds = seconds;
                m_window.SetMessage("%s (%d s)", m_message.c_str(), seconds);
            }
            // Nobody else lets the events through while the GUI thread waits.
            if (onGuiThread)
                m_window.ProcessPendingMessages(true);
            return !m_window.IsCancelled();
        });
    });
    // The last countdown text is replaced by the plain message, unless no count was ever shown.
    CallOnThreadOf(*m_guiSide, [&] {
        if (shownSeconds != 0)
            m_window.SetMessage("%s", m_message.c_str());
    });
    return waited;
}
