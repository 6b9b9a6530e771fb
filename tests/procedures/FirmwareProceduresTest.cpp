/*
 * Runs the firmware procedures against a simulated adapter and checks what they show, send and
 * leave behind. The first test gives each procedure a failing login of each kind and expects one
 * message naming that kind. The second gives firmware a tree with a file name holding a line break
 * and expects the adapter untouched. The third backs up into an existing archive and expects it
 * replaced whole, readable by its owner alone, with the bar full.
 */
#include "tests/procedures/ProcedureFixture.h"

#include "procedures/FirmwareProcedures.h"
#include "res/StringTable.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/SilentListener.h"
#include "tests/support/TreeDifference.h"

namespace fs = std::filesystem;

namespace
{
class FirmwareProceduresTest : public ProcedureFixture
{
};

TEST_F(FirmwareProceduresTest, FailedLoginsAreShownAsEachProcedureShowsThem)
{
    SimulatedAdapter& adapter = StartAdapterAsIs();
    const SilentListener silent;
    // A free loopback port with nothing listening, so a connection is refused, unlike the silent
    // listener, which accepts and never answers.
    const std::string closedPort = "127.0.0.1:" + std::to_string(FindFreeLoopbackPort());
    ScopedFtpTimeouts::Timeouts().connectMs = 400; // a silent adapter is given up soon
    ScopedFtpTimeouts::Timeouts().replyMs = 400;
    const TempFolder folder;
    // A small update tree for the boot ROM and firmware cases; every case fails at login, and no
    // STOR is expected, so none of it reaches the adapter.
    folder.WriteFile("version.txt", "1.10\r\n");
    folder.WriteFile("BURNROM", "BOOTROM-VERSION:1.10\n");

    enum class Procedure { Backup, BootRom, Firmware };
    struct Case
    {
        Procedure procedure;
        std::string server;
        std::string password;
        std::vector<unsigned> shown;
    };
    const std::string invalidName = "nosuchadapter.invalid";
    // Backup meets all four failures: an unresolvable name, a wrong password, silence past the
    // time-out, and a refused connection. Each case expects exactly one message id.
    const Case cases[] = {
        {Procedure::Backup, invalidName, "halyard", {IDS_ERR_NAME_RESOLUTION}},
        {Procedure::Backup, adapter.Address(), "wrong", {IDS_ERR_BAD_PASSWORD}},
        {Procedure::Backup, silent.Address(), "halyard", {IDS_ERR_TIMEOUT}},
        {Procedure::Backup, closedPort, "halyard", {IDS_ERR_CONNECT}},
        // Every procedure tells a failed login the same way, by its kind.
        {Procedure::BootRom, silent.Address(), "halyard", {IDS_ERR_TIMEOUT}},
        {Procedure::BootRom, invalidName, "halyard", {IDS_ERR_NAME_RESOLUTION}},
        {Procedure::BootRom, adapter.Address(), "wrong", {IDS_ERR_BAD_PASSWORD}},
        {Procedure::Firmware, invalidName, "halyard", {IDS_ERR_NAME_RESOLUTION}},
        {Procedure::Firmware, adapter.Address(), "wrong", {IDS_ERR_BAD_PASSWORD}},
        {Procedure::Firmware, silent.Address(), "halyard", {IDS_ERR_TIMEOUT}},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case so that Ids() holds only this procedure's messages.
        prompts.Clear();
        CFirmwareProcedures procedures({c.server, "JTV_GHI", c.password}, progress, prompts);
        bool ran = true;
        switch (c.procedure)
        {
        case Procedure::Backup:
            ran = procedures.BackupAdapter((m_programFolder.Path() / "b.zip").string()).has_value();
            break;
        case Procedure::BootRom:
            // value_or(NotDone) treats an empty result and NotDone alike as not run; any other
            // StepResult would count as having run.
            ran = procedures.UpdateBootRom(folder.Str()).value_or(StepResult::NotDone) != StepResult::NotDone;
            break;
        case Procedure::Firmware:
            ran = procedures.UpdateFirmware(folder.Str()).value_or(StepResult::NotDone) != StepResult::NotDone;
            break;
        }
        // Names the case in failure output, with the procedure as its enum number.
        const std::string what = std::to_string(static_cast<int>(c.procedure)) + " " + c.server + " " + c.password;
        EXPECT_FALSE(ran) << what;
        EXPECT_EQ(prompts.Ids(), c.shown) << what;
    }
    // After all cases: no archive was written, no sleep was asked for, and no file was sent or
    // fetched.
    EXPECT_FALSE(fs::exists(m_programFolder.Path() / "b.zip"));
    EXPECT_TRUE(sleeps.empty());
    EXPECT_FALSE(adapter.SawCommand("STOR"));
    EXPECT_FALSE(adapter.SawCommand("RETR"));
}

TEST_F(FirmwareProceduresTest, FirmwareFromATreeWithAnUnsendableNameFormatsNothing)
{
    // The adapter's tree before the run; it must be the same afterwards.
    m_adapterRoot.WriteFile("setup", "ip=dhcp\r\n");
    m_adapterRoot.WriteFile("version.txt", "1.02\r\n");
    const auto before = ReadTree(m_adapterRoot.Path());
    SimulatedAdapter& adapter = StartAdapterAsIs();
    const TempFolder folder;
    folder.WriteFile("version.txt", "1.10\r\n");
    folder.WriteFile("HTML/index.html", "<html/>");
    // In an FTP command this name's CR LF would end the line and leave "site reboot" as a command
    // of its own.
    folder.WriteFile("HTML/A\r\nsite reboot", "smuggled");

    CFirmwareProcedures procedures({adapter.Address(), "JTV_GHI", "halyard"}, progress, prompts);
    // NotDone with IDS_FILES_MISSING alone: the whole tree is refused before any format, folder,
    // upload or reboot command is sent.
    EXPECT_EQ(procedures.UpdateFirmware(folder.Str()).value_or(StepResult::NotDone), StepResult::NotDone);
    EXPECT_EQ(prompts.Ids(), std::vector<unsigned>{IDS_FILES_MISSING});
    EXPECT_FALSE(adapter.SawCommand("site ffs format"));
    EXPECT_FALSE(adapter.SawCommand("MKD"));
    EXPECT_FALSE(adapter.SawCommand("STOR"));
    EXPECT_FALSE(adapter.SawCommand("site reboot"));
    EXPECT_EQ(ReadTree(m_adapterRoot.Path()), before);
}

// An archive at the backup's path is replaced whole: it holds the adapter's
// files and nothing of what it held before.
TEST_F(FirmwareProceduresTest, BackupFillsTheBarAndReplacesAnExistingArchiveWhole)
{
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
    // An archive already at the path, holding a member the adapter lacks and a different setup.
    WriteZip(archive, {{"notes.txt", "kept"}, {"setup", "old setup"}});

    CFirmwareProcedures procedures({adapter.Address(), "JTV_GHI", "halyard"}, progress, prompts);
    ASSERT_TRUE(procedures.BackupAdapter(archive.string()));

    EXPECT_TRUE(prompts.Messages().empty());
    auto expected = adapterFiles;
    // errlog.txt is not expected in the backup, and neither of the old archive's members may
    // remain.
    expected.erase("errlog.txt");
    EXPECT_EQ(TreeDifference(ZipFiles(archive), expected), "");
    EXPECT_EQ(fs::status(archive).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << "a backup holds the adapter's setup: the owner's alone";

    // The backup declares its steps, one sub-step per file among them, and
    // fills the bar: nobody told it how many there are.
    EXPECT_GT(progress.Upper(), 0);
    // Position equal to Upper shows the bar ended full.
    EXPECT_EQ(progress.Position(), progress.Upper());
}

} // namespace
