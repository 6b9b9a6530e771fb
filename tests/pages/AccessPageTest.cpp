/*
 * Tests the wizard's access page: its controls against the dialog template, what Verify Connection
 * reports for each way a connection can end, the refusal of passwords with control characters,
 * where the focus goes after a failure and what Return does there, how any edit undoes a
 * verification, and what Next does with and without a package beside the program. The fixture
 * builds on WizardPagesTest: most cases start a simulated adapter, fill the name and password
 * fields, click the verify button, then compare the recorded message texts, the model and the
 * commands the adapter saw. Other cases skip the adapter and use PretendVerified, which sets the
 * state a success leaves without any login.
 */
#include "adapter/FtpSession.h"
#include "pages/ControlIds.h"
#include "tests/pages/AccessTestSupport.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/SilentListener.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <tuple>

namespace fs = std::filesystem;

using namespace control_ids;

namespace
{

class AccessPageTest : public WizardPagesTest
{
protected:
    // Switches the forced InternetOpen failure off even when an assertion ended the case early, so
    // no later case inherits a failing FTP layer.
    void TearDown() override
    {
        CFtpSession::SetFailInternetOpenForTesting(false);
        WizardPagesTest::TearDown();
    }

    void ShowAccessPage() { ShowPage(kAccessPageIndex); }

    void Verify() { ClickControl(Access(), kVerifyButton); }

    // The state a successful verification leaves, without an adapter.
    void PretendVerified(const std::string& name)
    {
        SetText(Access(), kNameEdit, name);
        Verified() = true;
        // Next is offered the way the page does after a real success, and events are processed so
        // the sheet's buttons reflect it; the installed versions are left as they were.
        OfferNextOnAccessPage();
        ProcessEvents();
    }

    // Versions are compared in their formatted form: a version without a letter shows with a
    // trailing space, as in "2.05 ", and one never read shows as "Unknown".
    std::string InstalledBootRom() { return Model().installedBootRom.Format(); }
    std::string InstalledFirmware() { return Model().installedFirmware.Format(); }
};

TEST_F(AccessPageTest, ControlsFollowTheTemplate)
{
    ShowAccessPage();
    struct Row
    {
        int id;
        QRect rect; // dialog units
    };
    const Row rows[] = {
        {kNameEdit, {64, 74, 232, 12}},
        {kPasswordEdit, {64, 91, 232, 12}},
        {kVerifyButton, {226, 108, 70, 14}},
    };
    // One dialog unit in pixels is derived from the page size, taking the page to be 308 by 182
    // units; base holds the size of 4 horizontal and 8 vertical units. For a page of 616 by 364
    // pixels base is 8 by 16, so the name edit's x of 64 units is expected at 64 * 8 / 4 = 128
    // pixels, within 2 pixels for rounding.
    const QSize base(Access().GetPixelSize().width() * 4 / 308, Access().GetPixelSize().height() * 8 / 182);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.id);
        const QRect pixels = Control(Access(), row.id)->geometry();
        EXPECT_NEAR(pixels.x(), row.rect.x() * base.width() / 4, 2);
        EXPECT_NEAR(pixels.y(), row.rect.y() * base.height() / 8, 2);
        EXPECT_NEAR(pixels.width(), row.rect.width() * base.width() / 4, 2);
        EXPECT_NEAR(pixels.height(), row.rect.height() * base.height() / 8, 2);
    }
    EXPECT_EQ(Edit(Access(), kPasswordEdit)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(qobject_cast<QPushButton*>(Control(Access(), kVerifyButton))->text(), QStringLiteral("Verify Connection"));

    std::vector<QString> texts;
    // Only the page's direct children are collected, in creation order: the introduction, then the
    // two field labels; labels inside the group box are not searched.
    for (QLabel* label : Access().findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        texts.push_back(label->text());
    EXPECT_EQ(texts, (std::vector<QString>{QStringLiteral("Enter the name or IP address of the RQ880 Adapter that is to "
                                                          "be updated and the password for the administrators account. "),
                                           QStringLiteral("Name:"), QStringLiteral("Password")}));
    const auto boxes = Access().findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.front()->title(), QStringLiteral(" Adapter "));
    ExpectReadableLayout(Access());
    ClickSheet(CPropertySheet::IdCancel);
}

TEST_F(AccessPageTest, VerifyConnectionReportsEachOutcome)
{
    // A listener that accepts and never greets, and a loopback port found free and left closed,
    // give the rows that time out and that cannot connect.
    SilentListener silent;
    const std::string closedPort = "127.0.0.1:" + std::to_string(FindFreeLoopbackPort());
    SimulatedAdapterOptions options;
    options.adminPassword = "secret";
    options.bootVersion = "1.07";
    StartAdapter({{"version.txt", "2.05\r\n"}}, options);

    struct Row
    {
        const char* name;
        std::function<std::string()> server;
        std::string password;
        bool internetLayerFails;
        std::vector<unsigned> messages; // 0: "InternetOpen failed"
    };
    const Row rows[] = {
        {"adapter accepts", [&] { return adapter->Address(); }, "secret", false, {IDS_VERIFIED}},
        {"wrong password", [&] { return adapter->Address(); }, "wrong", false, {IDS_ERR_BAD_PASSWORD}},
        {"name under .invalid", [] { return std::string("rq880.invalid"); }, "secret", false, {IDS_ERR_NAME_RESOLUTION}},
        {"never greets", [&] { return silent.Address(); }, "secret", false, {IDS_ERR_TIMEOUT}},
        {"closed port", [&] { return closedPort; }, "secret", false, {IDS_ERR_CONNECT}},
        {"no FTP layer", [&] { return adapter->Address(); }, "secret", true, {0, IDS_ERR_CONNECT}},
    };
    for (const Row& row : rows)
    {
        // A row succeeds when its last message is IDS_VERIFIED; failing rows run twice, the second
        // time after a pretended success, to show a failure neither clears nor changes what that
        // success left.
        const bool succeeds = row.messages.back() == IDS_VERIFIED;
        for (const bool verifiedBefore : {false, true})
        {
            if (succeeds && verifiedBefore)
                continue;
            SCOPED_TRACE(std::string(row.name) + (verifiedBefore ? ", verified before" : ""));
            NewSheet();
            ShowAccessPage();
            SetText(Access(), kNameEdit, row.server());
            SetText(Access(), kPasswordEdit, row.password);
            if (verifiedBefore)
            {
                // Name and password as the last success left them; the
                // adapter has gone away since.
                Model().installedBootRom = CVersion("9.99z");
                Model().installedFirmware = CVersion("8.88y");
                Verified() = true;
                OfferNextOnAccessPage();
                ProcessEvents();
            }
            // Taken after the optional pretended success, so a failing row compares against the
            // versions it set, or against the model's defaults.
            const std::string bootBefore = InstalledBootRom();
            const std::string firmwareBefore = InstalledFirmware();
            // Both the screen captures and the message log are emptied so only the boxes of this
            // one verification are checked.
            recorder.screens.clear();
            recorder.Clear();
            // On only around the click and off straight after it, so the next NewSheet and later
            // rows use the FTP layer normally.
            CFtpSession::SetFailInternetOpenForTesting(row.internetLayerFails);

            Verify();
            CFtpSession::SetFailInternetOpenForTesting(false);

            std::vector<std::string> expected;
            // Id 0 stands for the FTP layer's own text, which is not in the string table.
            for (const unsigned id : row.messages)
                expected.push_back(id ? LoadString(id) : "InternetOpen failed");
            EXPECT_EQ(recorder.Texts(), expected);
            // The FTP layer's own words come in the wizard's box for them:
            // captioned with the program's name, with a warning.
            for (const auto& message : recorder.Messages())
            {
                if (message.text == "InternetOpen failed")
                {
                    EXPECT_EQ(message.caption, GetApplicationName());
                    EXPECT_EQ(message.icon, PromptIcon::Warning);
                }
            }
            // Every box comes while the progress window is still up, in
            // front of a wizard that takes no input.
            for (const auto& screen : recorder.screens)
            {
                EXPECT_FALSE(screen.sheetEnabled) << screen.text;
                EXPECT_TRUE(std::any_of(screen.windows.begin(), screen.windows.end(), [](const std::string& title) {
                    return title.rfind("Verifying the Connection", 0) == 0;
                })) << screen.text;
            }
            if (succeeds)
            {
                // The last box after a success shows with exactly two windows up, one of them the
                // progress window at 100%.
                EXPECT_EQ(recorder.screens.back().windows.size(), 2u);
                EXPECT_NE(std::find(recorder.screens.back().windows.begin(), recorder.screens.back().windows.end(),
                                    "Verifying the Connection [100%]"),
                          recorder.screens.back().windows.end());
                EXPECT_TRUE(Verified());
                // The firmware comes from the adapter's version.txt, and the boot ROM from the
                // adapter's reply, which the options set to 1.07.
                EXPECT_EQ(InstalledFirmware(), "2.05 ") << "from the adapter's version.txt";
                EXPECT_EQ(InstalledBootRom(), "1.07 ") << "from the reply to site version";
                EXPECT_TRUE(NextUsable());
                EXPECT_TRUE(Usable(CPropertySheet::IdBack));
            }
            else
            {
                EXPECT_EQ(Verified(), verifiedBefore);
                EXPECT_EQ(InstalledBootRom(), bootBefore);
                EXPECT_EQ(InstalledFirmware(), firmwareBefore);
                // After a failure Next stays usable only where an earlier success had made it so.
                EXPECT_EQ(NextUsable(), verifiedBefore);
            }
            // Whatever the outcome, the sheet takes input again and its window is the only one
            // left visible.
            EXPECT_TRUE(sheet->isEnabled());
            EXPECT_EQ(VisibleWindowTitles(), std::vector<std::string>{sheet->windowTitle().toStdString()})
                << "the progress window is gone";
        }
    }

    // The verification logs in as the administrator and reads the firmware
    // version before the boot ROM version, in one session.
    const std::vector<std::string> commands = adapter->Commands();
    // The adapter records every row's commands; from the first login on, the RETR of version.txt
    // must come before site version, and only one USER line may lie between them, so both reads
    // share one session.
    const auto login = std::find(commands.begin(), commands.end(), "- USER rq880");
    ASSERT_NE(login, commands.end());
    const auto firmware = std::find_if(login, commands.end(), [](const std::string& line) {
        return line.find("RETR") != std::string::npos && line.find("version.txt") != std::string::npos;
    });
    const auto bootRom = std::find(login, commands.end(), "rq880 site version");
    EXPECT_LT(firmware, bootRom);
    EXPECT_EQ(std::count(login, bootRom, "- USER rq880"), 1);
    sheet->hide();
}

// A password typed or pasted with a control character in it could carry a
// command of its own ("site ffs format" after a CR LF): the verification
// refuses it before anything goes out, and the focus is in the field.
TEST_F(AccessPageTest, APasswordWithAControlCharacterIsRefusedWithNothingSent)
{
    SimulatedAdapterOptions options;
    options.adminPassword = "secret";
    StartAdapter({{"version.txt", "2.05\r\n"}}, options);
    // The rows cover a CR LF and a lone line feed that each carry a command, a tab, an escape,
    // DEL, and a C1 control written in UTF-8.
    const struct
    {
        const char* name;
        std::string password;
    } rows[] = {
        {"CR LF and a command", "secret\r\nsite ffs format"},
        {"a line feed", "secret\nsite reboot"},
        {"a tab", "sec\tret"},
        {"an escape", "secret\x1b[31m"},
        {"DEL", "secret\x7f"},
        {"a C1 control (NEL)", "secret\xc2\x85"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        NewSheet();
        ShowAccessPage();
        SetText(Access(), kNameEdit, adapter->Address());
        SetText(Access(), kPasswordEdit, row.password);
        recorder.Clear();
        Verify();
        // Exactly one box, starting with the refusal text; the search for "site" shows that no
        // part of the password is echoed back.
        ASSERT_EQ(recorder.Texts().size(), 1u);
        const std::string text = recorder.Texts().front();
        EXPECT_EQ(text.rfind(LoadString(IDS_PASSWORD_REFUSED), 0), 0u) << text;
        EXPECT_EQ(text.find("site"), std::string::npos) << "no part of the password is shown";
        EXPECT_EQ(sheet->focusWidget(), Edit(Access(), kPasswordEdit));
        EXPECT_FALSE(Verified());
        EXPECT_FALSE(NextUsable());
        sheet->hide();
    }
    // Checked once after all rows: the adapter received no command at all, not even a login.
    EXPECT_EQ(adapter->Commands(), std::vector<std::string>{}) << "nothing reached the adapter";
}

TEST_F(AccessPageTest, AFailedVerificationLeavesTheFocusInTheFieldToCorrectAndReturnTriesAgain)
{
    SilentListener silent;
    const std::string closedPort = "127.0.0.1:" + std::to_string(FindFreeLoopbackPort());
    SimulatedAdapterOptions options;
    options.adminPassword = "secret";
    StartAdapter({{"version.txt", "2.05\r\n"}}, options);

    struct Row
    {
        const char* name;
        std::function<std::string()> server;
        std::string password;
        unsigned failure;
        int field; // to correct
    };
    const Row rows[] = {
        {"wrong password", [&] { return adapter->Address(); }, "wrong", IDS_ERR_BAD_PASSWORD, kPasswordEdit},
        {"name under .invalid", [] { return std::string("rq880.invalid"); }, "secret", IDS_ERR_NAME_RESOLUTION, kNameEdit},
        {"never greets", [&] { return silent.Address(); }, "secret", IDS_ERR_TIMEOUT, kNameEdit},
        {"closed port", [&] { return closedPort; }, "secret", IDS_ERR_CONNECT, kNameEdit},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        NewSheet();
        ShowAccessPage();
        SetText(Access(), kNameEdit, row.server());
        SetText(Access(), kPasswordEdit, row.password);
        recorder.Clear();
        // As a user who clicked the button: the focus starts on it.
        Control(Access(), kVerifyButton)->setFocus();
        Verify();
        ASSERT_EQ(recorder.Texts(), std::vector<std::string>{LoadString(row.failure)});

        QLineEdit* field = Edit(Access(), row.field);
        // The focus moves to the field the failure points at, with its whole text selected so
        // typing replaces it: the password field for a rejected password, the name field for every
        // connection failure.
        EXPECT_EQ(sheet->focusWidget(), field);
        EXPECT_EQ(field->selectedText(), field->text()) << "the whole text is selected";
        EXPECT_FALSE(field->text().isEmpty());

        // Return there verifies again: the same failure, and the focus
        // comes back to the same field.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // The Return key event goes to the field itself; the second identical message and the
        // unchanged page show it verifies again instead of acting as a sheet button.
        QApplication::sendEvent(field, &press);
        ProcessEvents();
        EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{LoadString(row.failure), LoadString(row.failure)}));
        EXPECT_EQ(sheet->GetActivePage(), &Access()) << "Return is no Back";
        EXPECT_EQ(sheet->focusWidget(), field);
        EXPECT_FALSE(Verified());
    }

    // Once verified, Return in a field goes on to the next page, without
    // another login.
    SetText(Access(), kNameEdit, adapter->Address());
    SetText(Access(), kPasswordEdit, "secret");
    Verify();
    ASSERT_TRUE(Verified());
    // Counts the USER lines the adapter saw, to show that Return after a success logs in no more.
    const auto logins = [&] {
        const std::vector<std::string> commands = adapter->Commands();
        return std::count(commands.begin(), commands.end(), "- USER rq880");
    };
    const auto loginsBefore = logins();
    recorder.Clear();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Edit(Access(), kPasswordEdit), &press);
    ProcessEvents();
    EXPECT_EQ(sheet->GetActivePage(), &Selection());
    EXPECT_EQ(logins(), loginsBefore);
    ClickSheet(CPropertySheet::IdCancel);
}

TEST_F(AccessPageTest, AnyChangeOfNameOrPasswordUndoesTheVerification)
{
    SimulatedAdapterOptions options;
    // The adapter takes an empty administrator password, so the loop below can verify with an
    // empty password field.
    options.adminPassword = "";
    StartAdapter({{"version.txt", "1.02\r\n"}}, options);
    ShowAccessPage();

    // Verify is enabled only while the name field holds text; typing one key enables it and
    // clearing the field disables it again.
    EXPECT_FALSE(Control(Access(), kVerifyButton)->isEnabled()) << "no name yet";
    EXPECT_FALSE(NextUsable());
    TypeKey(Access(), kNameEdit, 'x');
    EXPECT_TRUE(Control(Access(), kVerifyButton)->isEnabled());
    SetText(Access(), kNameEdit, "");
    EXPECT_FALSE(Control(Access(), kVerifyButton)->isEnabled());

    for (const int edit : {kNameEdit, kPasswordEdit})
    {
        SCOPED_TRACE(edit);
        // An empty password can be verified.
        SetText(Access(), kNameEdit, adapter->Address());
        SetText(Access(), kPasswordEdit, "");
        Verify();
        ASSERT_TRUE(Verified());
        ASSERT_TRUE(NextUsable());

        // One key typed into either field undoes the verification and takes Next away, while Back
        // stays usable and the versions of the success remain; the model takes the new text at
        // once, the name with "1" appended or a password of "1".
        TypeKey(Access(), edit, '1');
        EXPECT_FALSE(Verified());
        EXPECT_FALSE(NextUsable());
        EXPECT_TRUE(Usable(CPropertySheet::IdBack));
        EXPECT_EQ(InstalledFirmware(), "1.02 ") << "the versions of the last success stay";
        EXPECT_EQ(edit == kNameEdit ? Model().adapter : AdminPassword(),
                  edit == kNameEdit ? adapter->Address() + "1" : "1");
    }

    // Back and forth between the pages keeps the verification.
    SetText(Access(), kPasswordEdit, "");
    Verify();
    // Back then Next returns to the access page with the verification kept and the name still
    // shown.
    ClickSheet(CPropertySheet::IdBack);
    ClickSheet(CPropertySheet::IdNext);
    EXPECT_EQ(sheet->GetActivePage(), &Access());
    EXPECT_TRUE(NextUsable());
    EXPECT_EQ(Edit(Access(), kNameEdit)->text().toStdString(), adapter->Address());
    ClickSheet(CPropertySheet::IdCancel);
}

TEST_F(AccessPageTest, NextWithoutAPackageSaysSoAndHandsTheAccountsOver)
{
    ShowAccessPage();
    // No package lies beside the program in this case, so Next tells the user so and still moves
    // on to the selection page.
    PretendVerified("127.0.0.1:2121");
    ClickSheet(CPropertySheet::IdNext);

    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{LoadString(IDS_NO_PACKAGE)});
    EXPECT_EQ(sheet->GetActivePage(), &Selection());
    // Every procedure after the verification logs on with this account.
    EXPECT_EQ(Model().Session().adapter, "127.0.0.1:2121");
    // Beside the account, the model keeps no work folder and both package versions format as
    // "Unknown" when there is no package.
    EXPECT_EQ(Model().Session().user, "JTV_GHI");
    EXPECT_EQ(Model().Session().password, "halyard");
    EXPECT_EQ(Model().workFolder, "");
    EXPECT_EQ(Model().packageBootRom.Format(), "Unknown");
    EXPECT_EQ(Model().packageFirmware.Format(), "Unknown");
    ClickSheet(CPropertySheet::IdCancel);
}

TEST_F(AccessPageTest, NextReadsThePackageVersionsOnce)
{
    const std::string burnrom = "BOOTROM-VERSION:1.10\n" + std::string(4096, 'b');
    struct Row
    {
        const char* name;
        std::vector<ZipMember> members; // of v1.10.zip; none: a file that is no zip
        const char* bootRom;            // expected afterwards
        const char* firmware;
    };
    // Version files are matched whatever their case and their text ends at a zero byte; a missing
    // or empty version file, or a package that is no zip, leaves both versions "Unknown", even
    // when the other file is readable.
    const Row rows[] = {
        {"both version files",
         {{"bootrom.txt", "1.10\r\n"}, {"version.txt", "1.11a\r\n"}, {"BURNROM", burnrom}, {"HTML/", "", ZipMember::Kind::Folder}},
         "1.10 ",
         "1.11a"},
        {"names in capitals", {{"BOOTROM.TXT", "2.01"}, {"VERSION.TXT", "2.02"}}, "2.01 ", "2.02 "},
        {"text ends at a zero byte", {{"bootrom.txt", std::string("1.10\0b", 6)}, {"version.txt", "1.10"}}, "1.10 ",
         "1.10 "},
        {"no version.txt", {{"bootrom.txt", "1.10"}}, "Unknown", "Unknown"},
        {"empty bootrom.txt", {{"bootrom.txt", ""}, {"version.txt", "1.10"}}, "Unknown", "Unknown"},
        {"not a zip", {}, "Unknown", "Unknown"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        NewSheet();
        recorder.Clear();
        const fs::path package = program.Path() / "v1.10.zip";
        // An empty member list stands for a file named like the package that holds plain text and
        // no zip.
        if (row.members.empty())
            program.WriteFile("v1.10.zip", "no zip at all");
        else
            WritePackage("v1.10.zip", row.members);

        ShowAccessPage();
        PretendVerified("127.0.0.1:2121");
        ClickSheet(CPropertySheet::IdNext);

        EXPECT_EQ(sheet->GetActivePage(), &Selection());
        EXPECT_TRUE(recorder.Messages().empty());
        EXPECT_EQ(Model().packageBootRom.Format(), row.bootRom);
        EXPECT_EQ(Model().packageFirmware.Format(), row.firmware);
        // Next unpacks into a "$T$" work folder inside the program folder and removes it once the
        // versions are read, while the model keeps the folder's name.
        EXPECT_EQ(Model().packagePath, package.string());
        const std::string workFolder = Model().workFolder;
        EXPECT_EQ(fs::path(workFolder).parent_path(), program.Path());
        EXPECT_EQ(fs::path(workFolder).filename().string().rfind("$T$", 0), 0u) << workFolder;
        EXPECT_FALSE(fs::exists(workFolder)) << "removed again";

        // A second pass does not unpack again: with the folder gone, the
        // versions of the first pass stay, whatever the package now holds.
        WritePackage("v1.10.zip", {{"bootrom.txt", "7.00"}, {"version.txt", "7.00"}});
        // Back and Next with a changed package keep the first pass's versions and work folder name
        // and leave no work folder behind, so the package is read once per sheet.
        ClickSheet(CPropertySheet::IdBack);
        ClickSheet(CPropertySheet::IdNext);
        EXPECT_EQ(sheet->GetActivePage(), &Selection());
        EXPECT_EQ(Model().packageBootRom.Format(), row.bootRom);
        EXPECT_EQ(Model().packageFirmware.Format(), row.firmware);
        EXPECT_EQ(Model().workFolder, workFolder);
        EXPECT_EQ(WorkFolders(), std::vector<std::string>{});
        ClickSheet(CPropertySheet::IdCancel);
        // The package is removed so each row writes its own file before the next sheet is made.
        fs::remove(package);
    }
}
} // namespace
