/*
 * Runs the application's InitInstance twice, first with the network stack check forced to fail and
 * then forced to succeed, and checks what the user is shown in each case. A zero-delay timer is
 * queued before InitInstance. If a wizard sheet is modal when the timer fires, it records the
 * sheet's title and whether it is the main window, then clicks Cancel so that InitInstance can
 * return.
 */
#include "app/WizApp.h"
#include "app/WizSheet.h"
#include "platform/NetworkStack.h"
#include "res/StringTable.h"
#include "tests/support/GuiTestFixture.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <string>

namespace
{
class WizAppTest : public GuiTestFixture
{
protected:
    void TearDown() override
    {
        // Clears the forced answer so the next test does not inherit it.
        SetNetworkStackCheckForTesting({});
        GuiTestFixture::TearDown();
    }
};

TEST_F(WizAppTest, RunsTheWizardOnlyWithAWorkingNetworkStack)
{
    for (const bool networkUsable : {false, true})
    {
        SCOPED_TRACE(networkUsable ? "network usable" : "no network");
        prompts.Clear();
        SetNetworkStackCheckForTesting([networkUsable] { return networkUsable; });

        // Looks at the wizard once it runs, then cancels it.
        std::string seenTitle;
        bool sheetWasMainWindow = false;
        // The timer fires only once an event loop runs, here the wizard's modal loop inside
        // InitInstance; with no network no sheet is modal, and the lambda returns without touching
        // the captured values.
        QTimer::singleShot(0, [&] {
            auto* sheet = qobject_cast<CWizSheet*>(QApplication::activeModalWidget());
            if (!sheet)
                return;
            seenTitle = sheet->windowTitle().toStdString();
            sheetWasMainWindow = GetMainWindow() == sheet;
            sheet->GetDlgItem(CPropertySheet::IdCancel)->click();
        });

        // False is expected both when the wizard was cancelled and when the failure box was shown.
        EXPECT_FALSE(CWizApp().InitInstance());
        ProcessEvents();

        if (networkUsable)
        {
            EXPECT_TRUE(prompts.Messages().empty());
            EXPECT_EQ(seenTitle, LoadString(IDS_WIZARD_TITLE));
            EXPECT_TRUE(sheetWasMainWindow);
        }
        else
        {
            ASSERT_EQ(prompts.Messages().size(), 1u);
            const MessagePrompt& box = prompts.Messages().front();
            EXPECT_EQ(box.text, LoadString(IDS_SOCKETS_INIT_FAILED));
            EXPECT_EQ(box.caption, GetApplicationName());
            EXPECT_EQ(box.icon, PromptIcon::Exclamation);
            EXPECT_EQ(box.buttons, PromptButtons::Ok);
            EXPECT_TRUE(seenTitle.empty()) << "no wizard without a network stack";
        }
        // Either way, no main window is left set once the run is over.
        EXPECT_EQ(GetMainWindow(), nullptr);
    }
}
} // namespace
