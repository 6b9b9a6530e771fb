#include "pages/WizardPrompts.h"

#include "files/PrintableText.h"
#include "res/StringTable.h"
#include "ui/MessageBoxes.h"
#include "ui/Prompts.h"

// A detail carries what the adapter answered and the names of its files:
// the boxes show it printable.
void CWizardPrompts::ShowError(unsigned id, const std::string& detail)
{
    if (detail.empty())
        ShowErrorMessage(id);
    else
        ShowErrorMessage(id, PrintableText(detail, LineBreaks::Kept));
}

void CWizardPrompts::ShowInformation(unsigned id, const std::string& detail)
{
    ShowInfoMessage(id, PrintableText(detail, LineBreaks::Kept));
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
    ShowFtpMessage(PrintableText(text, LineBreaks::Kept));
}
