#pragma once
#include "procedures/IProgress.h"

#include <memory>
#include <string>

class CProgressWindow;
class QObject;

// The procedures' progress, shown in the wizard's progress window. Made on
// the GUI thread; a procedure may call it from any thread. What it shows
// goes to the window as calls queued on the GUI thread, in order, and
// IsCancelled reads the window's flag, which Escape sets at once.
class CWizardProgress : public IProgress
{
public:
    explicit CWizardProgress(CProgressWindow& window);
    ~CWizardProgress() override;
    CWizardProgress(const CWizardProgress&) = delete;
    CWizardProgress& operator=(const CWizardProgress&) = delete;

    void SetMessage(const std::string& text) override;
    void SetRange(int lower, int upper, int step) override;
    void SetPosition(int position) override;
    void Advance() override;
    // Only a procedure on the GUI thread itself needs it (tests and benches
    // call procedures that way): the window then processes what is waiting.
    // On a worker thread the GUI thread runs its own loop and this does
    // nothing.
    void KeepAlive(bool cancelOnEscape) override;
    bool IsCancelled() const override;
    // Counts the seconds that remain beside the message and ends early on
    // Escape. Each step of the wait asks the GUI thread, which shows the
    // count and tells whether the user cancelled.
    bool Wait(int milliseconds) override;

private:
    bool OnGuiThread() const;

    CProgressWindow& m_window;
    // Lives on the GUI thread: the queued calls' target.
    std::unique_ptr<QObject> m_guiSide;
    std::string m_message; // touched on the GUI thread only
};
