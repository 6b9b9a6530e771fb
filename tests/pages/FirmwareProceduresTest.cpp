/*
 * Calls CFirmwareProcedures directly, with its own progress window and prompts, against the
 * simulated adapter, a listener that never answers, a closed loopback port and a name that cannot
 * resolve. One test checks that each failed login in the backup, boot ROM and firmware procedures
 * ends the procedure with one message matching the kind of failure, and transfers no file. Another
 * checks that a firmware folder holding a file name with CR LF in it is refused before anything on
 * the adapter changes. The last checks that a backup replaces an existing archive, leaves it
 * readable by its owner only, and fills the progress bar to a range set by the file count.
 */
#include "tests/pages/UpdateTestSupport.h"

#include "pages/WizardProgress.h"
#include "pages/WizardPrompts.h"
#include "procedures/FirmwareProcedures.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/SilentListener.h"
#include "ui/ControlId.h"
#include "ui/ProgressWindow.h"

using namespace update_test;

namespace
{
class FirmwareProceduresTest : public UpdateFixture
{
};

TEST_F(FirmwareProceduresTest, FailedLoginsAreShownAsEachProcedureShowsThem)
{
    SimulatedAdapter& adapter = StartAdapterAsIs();
    const SilentListener silent;
    // A port found free on loopback with nothing listening on it, so connecting to it fails.
    const std::string closedPort = "127.0.0.1:" + std::to_string(FindFreeLoopbackPort());
    ScopedFtpTimeouts::Timeouts().connectMs = 400; // a silent adapter is given up soon
    // The reply time-out is short too, so the silent listener's cases end within the 400 ms.
    ScopedFtpTimeouts::Timeouts().replyMs = 400;
    const TempFolder folder;
    // The boot ROM and firmware procedures get a folder with a version and a BURNROM file, so
    // their failures come from the login.
    folder.WriteFile("version.txt", "1.10\r\n");
    folder.WriteFile("BURNROM", "BOOTROM-VERSION:1.10\n");

    enum class Procedure { Backup, BootRom, Firmware };
    struct Case
    {
        Procedure procedure;
        std::string server;
        std::string password;
        std::vector<std::string> shown;
    };
    // The .invalid top-level domain is reserved and never resolves.
    const std::string invalidName = "nosuchadapter.invalid";
    const Case cases[] = {
        {Procedure::Backup, invalidName, "halyard", Lines({IDS_ERR_NAME_RESOLUTION})},
        {Procedure::Backup, adapter.Address(), "wrong", Lines({IDS_ERR_BAD_PASSWORD})},
        {Procedure::Backup, silent.Address(), "halyard", Lines({IDS_ERR_TIMEOUT})},
        {Procedure::Backup, closedPort, "halyard", Lines({IDS_ERR_CONNECT})},
        // Every procedure tells a failed login the same way, by its kind.
        {Procedure::BootRom, silent.Address(), "halyard", Lines({IDS_ERR_TIMEOUT})},
        {Procedure::BootRom, invalidName, "halyard", Lines({IDS_ERR_NAME_RESOLUTION})},
        {Procedure::BootRom, adapter.Address(), "wrong", Lines({IDS_ERR_BAD_PASSWORD})},
        {Procedure::Firmware, invalidName, "halyard", Lines({IDS_ERR_NAME_RESOLUTION})},
        {Procedure::Firmware, adapter.Address(), "wrong", Lines({IDS_ERR_BAD_PASSWORD})},
        {Procedure::Firmware, silent.Address(), "halyard", Lines({IDS_ERR_TIMEOUT})},
    };
    for (const Case& c : cases)
    {
        prompts.Clear();
        CProgressWindow window(nullptr, "Update Progress", false);
        CWizardProgress progress(window);
        CWizardPrompts wizardPrompts;
        CFirmwareProcedures procedures({c.server, "JTV_GHI", c.password}, progress, wizardPrompts);
        // Starts true so that a case which reaches no branch of the switch fails.
        bool ran = true;
        switch (c.procedure)
        {
        case Procedure::Backup:
            // An empty optional means the backup was not done.
            ran = procedures.BackupAdapter((m_programFolder.Path() / "b.zip").string()).has_value();
            break;
        case Procedure::BootRom:
            // An empty result and NotDone both count as not run.
            ran = procedures.UpdateBootRom(folder.Str()).value_or(StepResult::NotDone) != StepResult::NotDone;
            break;
        case Procedure::Firmware:
            ran = procedures.UpdateFirmware(folder.Str()).value_or(StepResult::NotDone) != StepResult::NotDone;
            break;
        }
        // Labels each failure with the procedure's enum number, the server and the password.
        const std::string what = std::to_string(static_cast<int>(c.procedure)) + " " + c.server + " " + c.password;
        EXPECT_FALSE(ran) << what;
        EXPECT_EQ(prompts.Texts(), c.shown) << what;
    }
    // None of the failed backups left an archive.
    EXPECT_FALSE(fs::exists(m_programFolder.Path() / "b.zip"));
    // No procedure called the fixture's recorded sleep.
    EXPECT_TRUE(sleeps.empty());
    // Neither an upload nor a download was started by any case.
    EXPECT_FALSE(adapter.SawCommand("STOR"));
    EXPECT_FALSE(adapter.SawCommand("RETR"));
}

TEST_F(FirmwareProceduresTest, FirmwareFromATreeWithAnUnsendableNameFormatsNothing)
{
    m_adapterRoot.WriteFile("setup", "ip=dhcp\r\n");
    m_adapterRoot.WriteFile("version.txt", "1.02\r\n");
    // A snapshot of the adapter's files, compared at the end to show that nothing was changed.
    const auto before = ReadTree(m_adapterRoot.Path());
    SimulatedAdapter& adapter = StartAdapterAsIs();
    const TempFolder folder;
    folder.WriteFile("version.txt", "1.10\r\n");
    folder.WriteFile("HTML/index.html", "<html/>");
    // A file name holding CR LF and a command; sent in an FTP command line, it would be read as a
    // second command.
    folder.WriteFile("HTML/A\r\nsite reboot", "smuggled");

    CProgressWindow window(nullptr, "Update Progress", false);
    CWizardProgress progress(window);
    CWizardPrompts wizardPrompts;
    CFirmwareProcedures procedures({adapter.Address(), "JTV_GHI", "halyard"}, progress, wizardPrompts);
    // The folder is refused as NotDone, and the message shown is IDS_FILES_MISSING.
    EXPECT_EQ(procedures.UpdateFirmware(folder.Str()).value_or(StepResult::NotDone), StepResult::NotDone);
    EXPECT_EQ(prompts.Texts(), Lines({IDS_FILES_MISSING}));
    EXPECT_FALSE(adapter.SawCommand("site ffs format"));
    EXPECT_FALSE(adapter.SawCommand("MKD"));
    EXPECT_FALSE(adapter.SawCommand("STOR"));
    EXPECT_FALSE(adapter.SawCommand("site reboot"));
    // The adapter's tree is exactly as it was before the call.
    EXPECT_EQ(ReadTree(m_adapterRoot.Path()), before);
}

// An archive at the backup's path is replaced whole: it holds the adapter's
// files and nothing of what it held before.
TEST_F(FirmwareProceduresTest, BackupFillsTheBarAndReplacesAnExistingArchiveWhole)
{
    // errlog.txt is on the adapter but is removed from the expected archive, and the deep HTML
    // file makes the backup walk folders that hold only folders.
    const std::map<std::string, std::string> adapterFiles = {
        {"QRB.o", std::string(5000, 'q')}, {"setup", "ip=dhcp\r\n"}, {"startup", "load QRB.o\r\n"},
        {"version.txt", "1.02\r\n"},       {"errlog.txt", "none\r\n"},
        // Folders with no file of their own on the way to a file.
        {"HTML/a/b/deep.html", "<html/>"},
    };
    for (const auto& [name, content] : adapterFiles)
        m_adapterRoot.WriteFile(name, content);
    SimulatedAdapter& adapter = StartAdapterAsIs();
    const fs::path archive = m_programFolder.Path() / "backup.zip";
    // notes.txt is not on the adapter, and setup has old content: neither may remain after the
    // backup.
    WriteZip(archive, {{"notes.txt", "kept"}, {"setup", "old setup"}});

    CProgressWindow window(nullptr, "Backup Progress", false);
    // A range set beforehand, which the backup must replace with its own.
    window.SetProgressRange(0, 25, 1);
    CWizardProgress progress(window);
    CWizardPrompts wizardPrompts;
    CFirmwareProcedures procedures({adapter.Address(), "JTV_GHI", "halyard"}, progress, wizardPrompts);
    ASSERT_TRUE(procedures.BackupAdapter(archive.string(), true));

    // A backup that succeeds shows no message box.
    EXPECT_TRUE(prompts.Messages().empty());
    auto expected = adapterFiles;
    expected.erase("errlog.txt");
    // An empty difference means the archive holds exactly the expected files and contents.
    EXPECT_EQ(TreeDifference(ZipFiles(archive), expected), "");
    // Masking with perms::all drops the bits that are not permissions before the comparison.
    EXPECT_EQ(fs::status(archive).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << "a backup holds the adapter's setup: the owner's alone";

    // The range follows the file count: four steps and one per file fill it.
    auto* bar = qobject_cast<QProgressBar*>(FindControl(window.GetWindow(), CProgressWindow::kBarId));
    ASSERT_NE(bar, nullptr);
    // Six files plus four steps give a maximum of 10, not the 25 set beforehand.
    EXPECT_EQ(bar->maximum(), static_cast<int>(adapterFiles.size()) + 4);
    // The bar ends full.
    EXPECT_EQ(bar->value(), bar->maximum());
}

} // namespace
