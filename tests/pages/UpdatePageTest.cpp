/*
 * Runs the wizard's update page from start to finish against a simulated adapter. Each test opens
 * the page for a package or a backup, ticks option boxes by control id and presses the sheet's
 * buttons. It then checks the prompts that were raised, the final page's result lines, the
 * adapter's file tree and commands, and the progress texts and bar a ProgressWatcher saw. A
 * working folder made when the page opens is expected to be gone once the wizard ends on its final
 * page or is cancelled.
 */
#include "pages/ControlIds.h"
#include "tests/pages/UpdateTestSupport.h"

#include "pages/WizardProgress.h"
#include "pages/WizardPrompts.h"
#include "procedures/FirmwareProcedures.h"
#include "ui/ProgressWindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>

using namespace control_ids;
using namespace update_test;

namespace
{

// Progress texts in the order the ProgressWatcher records them; a text appears again when its step
// comes round again, so kUpdating and kWaiting each show twice when both boot ROM and firmware are
// written.
const std::string kWaiting = "Waiting for adapter to come back from reboot.";
const std::string kUploadingBootRom = "Uploading the new Boot ROM file.";
const std::string kUpdating = "Updating the Firmware.";
const std::string kDownloading = "Downloading files from the adapter.";
const std::string kArchiving = "Creating the backup archive.";

// Empty subclass that gives these tests their own suite name on top of UpdateFixture.
class UpdatePageTest : public UpdateFixture
{
};

TEST_F(UpdatePageTest, UpdatesBootRomAndFirmwareFromThePackage)
{
    SimulatedAdapter& adapter = StartAdapter();
    // The setup is read before the update so ExpectedAfterUpdate can build the expected tree with
    // the adapter's setup as it was, not the package's.
    const std::string adapterSetup = ReadWholeFile(m_adapterRoot.Path() / "setup");
    const fs::path package = MakePackage();
    OpenForUpdate(package);

    EXPECT_EQ(Button(kBootRomBox)->text().toStdString(), "Update Boot ROM");
    EXPECT_EQ(Button(kFirmwareBox)->text().toStdString(), "Update Run-Time Firmware");
    EXPECT_TRUE(Button(kBootRomBox)->isEnabled());
    // The backup file edit stays disabled until the backup box is ticked.
    EXPECT_FALSE(Page().GetDlgItem(kBackupFileEdit)->isEnabled());
    Tick(kBootRomBox);
    Tick(kFirmwareBox);
    ASSERT_TRUE(Usable(CPropertySheet::IdNext));

    // The watcher must exist before Next is clicked, or it misses the first progress texts and bar
    // moves.
    ProgressWatcher progress;
    ClickSheet(CPropertySheet::IdNext);

    // No answer is queued, and the run goes on, so an unqueued confirmation counts as going ahead.
    ASSERT_FALSE(prompts.Messages().empty());
    const MessagePrompt& warning = prompts.Messages().front();
    EXPECT_EQ(warning.text, LoadString(IDS_CONFIRM_UPDATE));
    EXPECT_EQ(warning.caption, LoadString(IDS_WIZARD_TITLE));
    EXPECT_EQ(warning.icon, PromptIcon::Information);
    EXPECT_EQ(warning.buttons, PromptButtons::YesNo);
    EXPECT_EQ(warning.owner, sheet.get());
    // Front() is printed only when the expectation fails, that is when the list is not empty.
    EXPECT_TRUE(LaterMessages().empty()) << LaterMessages().front();

    // After the run the sheet sits on the final page, enabled again, with the progress window gone
    // and the working folder removed.
    EXPECT_EQ(sheet->GetActivePage(), &FinalPage());
    EXPECT_EQ(ResultLines(), Lines({IDS_RESULT_BOOTROM, IDS_RESULT_FIRMWARE}));
    EXPECT_TRUE(sheet->isEnabled());
    EXPECT_EQ(UpdateProgress(), nullptr);
    EXPECT_FALSE(fs::exists(Model().workFolder));

    // An empty difference means the adapter's files match the expected tree exactly.
    EXPECT_EQ(TreeDifference(ReadTree(m_adapterRoot.Path()), ExpectedAfterUpdate(package, adapterSetup)), "");
    EXPECT_EQ(adapter.BootVersion(), "1.10");
    // The boot ROM image goes up once as BURNROM, and bootrom.txt is never stored on the adapter.
    EXPECT_EQ(adapter.CountCommands("STOR /BURNROM"), 1);
    EXPECT_EQ(adapter.CountCommands("STOR /bootrom.txt"), 0);
    EXPECT_TRUE(adapter.SawCommand("site reboot"));
    // The first recorded sleep is the restart wait that follows the reboot.
    EXPECT_EQ(sleeps.front(), CFirmwareProcedures::kRestartWaitMs);

    // Two waits: one restart after the boot ROM and one after the firmware.
    EXPECT_EQ(progress.texts, (std::vector<std::string>{kUpdating, kUploadingBootRom, kWaiting, kUpdating, kWaiting}));
    EXPECT_GT(progress.countedSeconds, 0) << "the restart waits show their count";
    // The procedures declare their steps: the bar only moves on, and ends
    // full.
    EXPECT_GT(progress.barMaximum, 0);
    EXPECT_EQ(progress.barPosition, progress.barMaximum);
    EXPECT_FALSE(progress.barWentBack);
}

TEST_F(UpdatePageTest, EscapeDuringTheRestartWaitEndsItAndTheResultSaysTheCheckWasCancelled)
{
    SimulatedAdapter& adapter = StartAdapter();
    OpenForUpdate(MakePackage());
    Tick(kFirmwareBox);
    ASSERT_TRUE(Usable(CPropertySheet::IdNext));

    // Escape pressed once the adapter has gone away to restart.
    bool pressed = false;
    // Runs when the restart wait starts; the Escape is posted to the progress window while that
    // window is still waiting.
    onRestartWait = [&] {
        QWidget* window = UpdateProgress() ? UpdateProgress()->GetWindow() : nullptr;
        ASSERT_NE(window, nullptr);
        QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        pressed = true;
    };
    ClickSheet(CPropertySheet::IdNext);

    ASSERT_TRUE(pressed);
    // A single sleep: Escape ends the wait, and no later wait or login follows.
    EXPECT_EQ(sleeps, std::vector<int>{CFirmwareProcedures::kRestartWaitMs}) << "no login after the wait";
    EXPECT_TRUE(adapter.SawCommand("site reboot"));
    EXPECT_EQ(sheet->GetActivePage(), &FinalPage());
    EXPECT_TRUE(sheet->isEnabled());
    EXPECT_EQ(UpdateProgress(), nullptr);
    // The cancel shows up in the final page's notes rather than as a message box.
    EXPECT_NE(Notes().find(LoadString(IDS_CHECK_CANCELLED)), std::string::npos) << Notes();
    EXPECT_TRUE(LaterMessages().empty()) << LaterMessages().front();
}

TEST_F(UpdatePageTest, BacksUpThenUpdatesBootRomAndFirmware)
{
    SimulatedAdapter& adapter = StartAdapter();
    // Snapshot taken before anything changes; the backup archive must match it, less errlog.txt.
    const auto adapterFiles = ReadTree(m_adapterRoot.Path());
    const fs::path package = MakePackage();
    OpenForUpdate(package);

    Tick(kBootRomBox);
    Tick(kFirmwareBox);
    Tick(kBackupBox);
    EXPECT_TRUE(Page().GetDlgItem(kBackupFileEdit)->isEnabled());
    EXPECT_FALSE(Usable(CPropertySheet::IdNext)); // no file name yet
    const fs::path archive = m_programFolder.Path() / "saved" / "backup.zip";
    fs::create_directories(archive.parent_path());
    // The queued name is what the next file dialog returns when Tick presses Browse.
    prompts.QueueFileName(archive.string());
    Tick(kBrowseButton);
    ASSERT_EQ(prompts.FileDialogs().size(), 1u);
    EXPECT_EQ(prompts.FileDialogs()[0].kind, FileDialogKind::SaveAs);
    EXPECT_EQ(prompts.FileDialogs()[0].defaultSuffix, "zip");
    EXPECT_EQ(prompts.FileDialogs()[0].initialName, "backup");
    EXPECT_EQ(UpdateBackupFile(), archive.string());
    ASSERT_TRUE(Usable(CPropertySheet::IdNext));

    ProgressWatcher progress;
    ClickSheet(CPropertySheet::IdNext);

    EXPECT_TRUE(LaterMessages().empty()) << LaterMessages().front();
    EXPECT_EQ(ResultLines(), Lines({IDS_RESULT_BACKUP, IDS_RESULT_BOOTROM, IDS_RESULT_FIRMWARE}));
    // The backup's download and archive steps come before every update step.
    EXPECT_EQ(progress.texts, (std::vector<std::string>{kDownloading, kArchiving, kUpdating, kUploadingBootRom,
                                                        kWaiting, kUpdating, kWaiting}));
    EXPECT_EQ(progress.barPosition, progress.barMaximum) << "one sub-step for each of the adapter's files fills it";
    EXPECT_FALSE(progress.barWentBack);
    EXPECT_GT(adapter.CountCommands("RETR "), 0);

    // The archive holds the adapter's run-time files as they were before the
    // update, and nothing else that was on the adapter.
    auto expected = adapterFiles;
    // errlog.txt is on the adapter but the backup leaves it out.
    expected.erase("errlog.txt");
    EXPECT_EQ(TreeDifference(ZipFiles(archive), expected), "");
    // The update itself still keeps the setup the adapter had before the backup.
    EXPECT_EQ(TreeDifference(ReadTree(m_adapterRoot.Path()), ExpectedAfterUpdate(package, adapterFiles.at("setup"))), "");
}

TEST_F(UpdatePageTest, RestoresABackupWithoutAnUpdatePackage)
{
    StartAdapter();
    const fs::path archive = m_programFolder.Path() / "backup.zip";
    // The archive is made from the adapter as first started, before it is changed below.
    ASSERT_TRUE(BackUpAdapter(archive));
    const auto backup = ZipFiles(archive);

    // The adapter moves on: other firmware, a setup of its own, stray files.
    MakeSample("--adapter '" + m_adapterRoot.Str() + "' --firmware 1.10");
    m_adapterRoot.WriteFile("setup", "hostname=renamed\r\n");
    m_adapterRoot.WriteFile("HTML/extra.html", "<html/>");

    // No package was found, so nobody made a working folder.
    OpenUpdatePage(false, archive.string(), "");
    const std::string workFolder = Model().workFolder;
    EXPECT_EQ(fs::path(workFolder).parent_path(), m_programFolder.Path());
    EXPECT_EQ(fs::path(workFolder).filename().string().rfind("$T$", 0), 0u);
    EXPECT_TRUE(fs::exists(fs::path(workFolder) / "QRB.o"));

    EXPECT_EQ(Button(kBootRomBox)->text().toStdString(), "Restore Boot ROM");
    EXPECT_EQ(Button(kFirmwareBox)->text().toStdString(), "Restore Run-Time Firmware");
    // In restore mode the boot ROM box is disabled, and Next waits until the firmware box is
    // ticked.
    EXPECT_FALSE(Button(kBootRomBox)->isEnabled());
    EXPECT_TRUE(Button(kFirmwareBox)->isEnabled());
    EXPECT_FALSE(Usable(CPropertySheet::IdNext));
    Tick(kFirmwareBox);
    ClickSheet(CPropertySheet::IdNext);

    EXPECT_TRUE(LaterMessages().empty()) << LaterMessages().front();
    EXPECT_EQ(ResultLines(), Lines({IDS_RESULT_FIRMWARE}));
    auto expected = backup;
    // The restore brings back every file from the backup, so extra.html goes, but the adapter's
    // current setup stays.
    expected["setup"] = "hostname=renamed\r\n";
    EXPECT_EQ(TreeDifference(ReadTree(m_adapterRoot.Path()), expected), "");
    // A restore never uploads a boot ROM image.
    EXPECT_FALSE(m_adapter->SawCommand("STOR /BURNROM"));
    EXPECT_FALSE(fs::exists(workFolder));
}

TEST_F(UpdatePageTest, OffersNextOnlyForARunnableChoice)
{
    const fs::path package = MakePackage();
    OpenForUpdate(package);

    struct Step
    {
        const char* what;
        std::function<void()> act;
        bool next;
    };
    // Steps run in order, and each builds on the state the one before left; for example, "backup
    // off again" leaves only firmware ticked, so Next returns.
    const Step steps[] = {
        {"nothing ticked", [] {}, false},
        {"firmware", [&] { Tick(kFirmwareBox); }, true},
        {"backup without a file", [&] { Tick(kBackupBox); }, false},
        {"backup with a typed file", [&] { TypeBackupFile("/tmp/b.zip"); }, true},
        {"backup with the file cleared", [&] { TypeBackupFile(""); }, false},
        {"backup off again", [&] { Tick(kBackupBox); }, true},
        {"firmware off", [&] { Tick(kFirmwareBox); }, false},
        {"boot ROM", [&] { Tick(kBootRomBox); }, true},
    };
    for (const Step& step : steps)
    {
        step.act();
        EXPECT_EQ(Usable(CPropertySheet::IdNext), step.next) << step.what;
        // Back stays usable whatever is ticked.
        EXPECT_TRUE(Usable(CPropertySheet::IdBack)) << step.what;
    }

    // Cancel removes what the page unpacked.
    const std::string workFolder = Model().workFolder;
    // BURNROM in the working folder shows the package was unpacked before Cancel removes the
    // folder.
    ASSERT_TRUE(fs::exists(fs::path(workFolder) / "BURNROM"));
    ClickSheet(CPropertySheet::IdCancel);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(fs::exists(workFolder));
}

// The template's widths were made for a narrower font than the page may
// get: no text may be cut off, and nothing may leave the page.
TEST_F(UpdatePageTest, TextsFitTheirControlsInBothModes)
{
    const fs::path package = MakePackage();
    for (const bool fromPackage : {true, false})
    {
        SCOPED_TRACE(fromPackage ? "Update" : "Restore");
        // Each pass gets a freshly made working folder; the Cancel at the end of the pass removes
        // it.
        OpenUpdatePage(fromPackage, package.string(), CreateWorkFolder().value_or(std::string()));
        const QRect pageRect = Page().rect();
        for (QObject* child : Page().children())
        {
            auto* control = qobject_cast<QWidget*>(child);
            if (!control)
                continue;
            QString text;
            if (auto* label = qobject_cast<QLabel*>(control))
                text = label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(control))
                text = button->text();
            // Every widget child must lie wholly inside the page, whatever kind it is.
            EXPECT_TRUE(pageRect.contains(control->geometry())) << text.toStdString();
            if (!text.isEmpty())
            {
                // A control with text must be at least as wide as its size hint, or part of the
                // text is cut off.
                EXPECT_GE(control->width(), control->sizeHint().width()) << text.toStdString();
            }
        }
        ClickSheet(CPropertySheet::IdCancel);
    }
}

TEST_F(UpdatePageTest, NoToTheWarningDoesNothing)
{
    SimulatedAdapter& adapter = StartAdapter();
    const auto before = ReadTree(m_adapterRoot.Path());
    OpenForUpdate(MakePackage());
    Tick(kBootRomBox);
    Tick(kFirmwareBox);

    // The queued No answers the update warning.
    prompts.QueueAnswer(PromptAnswer::No);
    ClickSheet(CPropertySheet::IdNext);

    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{LoadString(IDS_CONFIRM_UPDATE)});
    EXPECT_EQ(sheet->GetActivePage(), &Page());
    // Nothing at all was sent to the adapter.
    EXPECT_TRUE(adapter.Commands().empty());
    EXPECT_EQ(TreeDifference(ReadTree(m_adapterRoot.Path()), before), "");
    EXPECT_TRUE(ResultLines().empty());
    // The unpacked package stays for another try; the Cancel below removes it.
    EXPECT_TRUE(fs::exists(fs::path(Model().workFolder) / "BURNROM"));
    // The ticked options survive the No.
    EXPECT_TRUE(Button(kBootRomBox)->isChecked());
    EXPECT_TRUE(sheet->isEnabled());

    ClickSheet(CPropertySheet::IdCancel);
}

} // namespace
