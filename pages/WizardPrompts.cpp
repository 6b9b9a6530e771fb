#include "pages/WizardPrompts.h"

#include "platform/MessageBoxes.h"
#include "platform/Prompts.h"
#include "res/StringTable.h"

void CWizardPrompts::ShowError(unsigned id, const std::string& detail)
{
    if (detail.empty())
        ShowErrorMessage(id);
    else
        ShowErrorMessage(id, detail);
}

void CWizardPrompts::ShowInformation(unsigned id, const std::string& detail)
{
    ShowInfoMessage(id, detail);
}

bool CWizardPrompts::AskYesNo(unsigned id)
{
    MessagePrompt question;
    question.owner = m_owner;
    question.caption = LoadString(IDS_WIZARD_TITLE);
    question.text = LoadString(id);
    question.icon = PromptIcon::Information;
    question.buttons = PromptButtons::YesNo;
    return ShowPromptMessage(question) == PromptAnswer::Yes;
}

void CWizardPrompts::ShowAdapterMessage(const std::string& text)
{
    ShowFtpMessage(text);
}
