#pragma once
#include "procedures/IPrompts.h"

#include <memory>

class QObject;
class QWidget;

// The procedures' messages as the wizard's message boxes: the program's own
// texts captioned with the wizard's title, the FTP layer's with the
// program's name. Made on the GUI thread; a procedure may call it from any
// thread: the box is shown on the GUI thread and the caller waits for the
// user's answer.
class CWizardPrompts : public IPrompts
{
public:
    // owner: the window that owns the Yes/No question (the sheet).
    explicit CWizardPrompts(QWidget* owner = nullptr);
    ~CWizardPrompts() override;
    CWizardPrompts(const CWizardPrompts&) = delete;
    CWizardPrompts& operator=(const CWizardPrompts&) = delete;

    void ShowError(unsigned id, const std::string& detail = {}) override;
    void ShowInformation(unsigned id, const std::string& detail = {}) override;
    bool AskYesNo(unsigned id) override;
    void ShowAdapterMessage(const std::string& text) override;

private:
    QWidget* m_owner;
    // Lives on the GUI thread: the blocking calls' target.
    std::unique_ptr<QObject> m_guiSide;
};
