#pragma once
#include "procedures/IProgress.h"

#include <string>

class CProgressWindow;

// The procedures' progress, shown in the wizard's progress window.
class CWizardProgress : public IProgress
{
public:
    explicit CWizardProgress(CProgressWindow& window) : m_window(window) {}

    void SetMessage(const std::string& text) override;
    void SetRange(int lower, int upper, int step) override;
    void Advance() override;
    void KeepAlive(bool cancelOnEscape) override;
    bool IsCancelled() const override;
    // Counts the seconds that remain beside the message, keeps the window
    // answering meanwhile, and ends early on Escape.
    bool Wait(int milliseconds) override;

private:
    CProgressWindow& m_window;
    std::string m_message;
};
