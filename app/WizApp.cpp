/*
 * Refuses to start without a usable network stack; otherwise it registers the wizard sheet as main
 * window while the sheet runs modally, and clears that registration again however the run ended.
 */
#include "app/WizApp.h"

#include "app/WizSheet.h"
#include "platform/NetworkStack.h"
#include "res/StringTable.h"
#include "ui/MainWindow.h"
#include "ui/Prompts.h"

#include <memory>

bool CWizApp::InitInstance()
{
    if (!IsNetworkStackUsable())
    {
        MessagePrompt prompt;
        prompt.caption = GetApplicationName();
        prompt.text = LoadString(IDS_SOCKETS_INIT_FAILED);
        prompt.icon = PromptIcon::Exclamation;
        prompt.buttons = PromptButtons::Ok;
        ShowPromptMessage(prompt);
        return false;
    }

    try
    {
        auto sheet = std::make_unique<CWizSheet>(IDS_TITLE_PLACEHOLDER, nullptr, 0);
        SetMainWindow(sheet.get());
        sheet->exec();
        sheet.reset();
    }
    catch (...)
    {
        // Whatever went wrong, the program ends as after Cancel.
    }
    // Reached after both a normal close and an exception, so no pointer to the destroyed sheet
    // stays registered.
    SetMainWindow(nullptr);
    return false;
}
