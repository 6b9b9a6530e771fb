/*
 * Builds a MessagePrompt for each kind of box and hands it to ShowPromptMessage. The string-table
 * boxes share ShowStringMessage, which sets the main window as owner, the wizard title as caption
 * and a single OK button.
 */
#include "ui/MessageBoxes.h"

#include "res/StringTable.h"
#include "ui/MainWindow.h"

namespace
{
PromptAnswer ShowStringMessage(unsigned id, PromptIcon icon, const std::string& detail = {})
{
    MessagePrompt prompt;
    prompt.owner = GetMainWindow();
    // The lengths of the buffers the texts were always loaded into.
    prompt.caption = LoadString(IDS_WIZARD_TITLE).substr(0, 255);
    const std::string text = LoadString(id);
    // A text longer than 2047 characters is cut to 2047 and the detail added after a blank line;
    // shorter texts go through MessageWithDetail with the same separator.
    prompt.text = text.size() > 2047 ? text.substr(0, 2047) + (detail.empty() ? "" : "\n\n" + detail)
                                     : MessageWithDetail(id, detail, "\n\n");
    prompt.icon = icon;
    prompt.buttons = PromptButtons::Ok;
    return ShowPromptMessage(prompt);
}
} // namespace

void ShowErrorMessage(unsigned id)
{
    ShowStringMessage(id, PromptIcon::Error);
}

void ShowErrorMessage(unsigned id, const std::string& detail)
{
    ShowStringMessage(id, PromptIcon::Error, detail);
}

PromptAnswer ShowInfoMessage(unsigned id, const std::string& detail)
{
    return ShowStringMessage(id, PromptIcon::Information, detail);
}

void ShowFtpMessage(const std::string& text)
{
    // The owner is left at MessagePrompt's default here.
    MessagePrompt prompt;
    prompt.caption = GetApplicationName();
    prompt.text = text;
    prompt.icon = PromptIcon::Warning;
    prompt.buttons = PromptButtons::Ok;
    ShowPromptMessage(prompt);
}
