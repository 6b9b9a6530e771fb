/*
 * Shows the procedures' errors, notes, Yes/No questions and the adapter's own messages by running
 * each box in a lambda passed to CallOnThreadOf, with m_guiSide as the target; that object belongs
 * to the thread that ran the constructor.
 */
#include "pages/WizardPrompts.h"

#include "files/PrintableText.h"
#include "res/StringTable.h"
#include "ui/GuiThreadCall.h"
#include "ui/MessageBoxes.h"
#include "ui/Prompts.h"

#include <QObject>

CWizardPrompts::CWizardPrompts(QWidget* owner) : m_owner(owner), m_guiSide(std::make_unique<QObject>()) {}

CWizardPrompts::~CWizardPrompts() = default;

// A detail carries what the adapter answered and the names of its files:
// the boxes show it printable.
void CWizardPrompts::ShowError(unsigned id, const std::string& detail)
{
    CallOnThreadOf(*m_guiSide, [&] {
        // An empty detail picks the overload with the id alone, so no empty detail line appears;
        // otherwise the detail keeps its line breaks.
        if (detail.empty())
            ShowErrorMessage(id);
        else
            ShowErrorMessage(id, PrintableText(detail, LineBreaks::Kept));
    });
}

void CWizardPrompts::ShowInformation(unsigned id, const std::string& detail)
{
    CallOnThreadOf(*m_guiSide, [&] { ShowInfoMessage(id, PrintableText(detail, LineBreaks::Kept)); });
}

bool CWizardPrompts::AskYesNo(unsigned id)
{
    return CallOnThreadOf(*m_guiSide, [&] {
        MessagePrompt question;
        question.owner = m_owner;
        question.caption = LoadString(IDS_WIZARD_TITLE);
        question.text = LoadString(id);
        question.icon = PromptIcon::Information;
        question.buttons = PromptButtons::YesNo;
        // Any answer other than Yes gives false.
        return ShowPromptMessage(question) == PromptAnswer::Yes;
    });
}

void CWizardPrompts::ShowAdapterMessage(const std::string& text)
{
    CallOnThreadOf(*m_guiSide, [&] { ShowFtpMessage(PrintableText(text, LineBreaks::Kept)); });
}
