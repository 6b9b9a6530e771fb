#pragma once
#include "procedures/IPrompts.h"

class QWidget;

// The procedures' messages as the wizard's message boxes: the program's own
// texts captioned with the wizard's title, the FTP layer's with the
// program's name.
class CWizardPrompts : public IPrompts
{
public:
    // owner: the window that owns the Yes/No question (the sheet).
    explicit CWizardPrompts(QWidget* owner = nullptr) : m_owner(owner) {}

    void ShowError(unsigned id, const std::string& detail = {}) override;
    void ShowInformation(unsigned id, const std::string& detail = {}) override;
    bool AskYesNo(unsigned id) override;
    void ShowAdapterMessage(const std::string& text) override;

private:
    QWidget* m_owner;
};
