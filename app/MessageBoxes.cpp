/*
 * Shows a string-table text in an OK-only prompt owned by the main window and captioned with the
 * wizard title; error and information boxes differ only in their icon.
 */
#include "app/MessageBoxes.h"

#include "platform/MainWindow.h"
#include "res/StringTable.h"

namespace
{
PromptAnswer ShowStringMessage(unsigned id, PromptIcon icon)
{
    MessagePrompt prompt;
    prompt.owner = GetMainWindow();
    // The lengths of the buffers the texts were always loaded into.
    prompt.caption = LoadString(IDS_WIZARD_TITLE).substr(0, 255);
    prompt.text = LoadString(id).substr(0, 2047);
    prompt.icon = icon;
    prompt.buttons = PromptButtons::Ok;
    return ShowPromptMessage(prompt);
}
} // namespace

void ShowErrorMessage(unsigned id)
{
    // The answer is dropped: with only OK there is nothing to choose.
    ShowStringMessage(id, PromptIcon::Error);
}

PromptAnswer ShowInfoMessage(unsigned id)
{
    return ShowStringMessage(id, PromptIcon::Information);
}
