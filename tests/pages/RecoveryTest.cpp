// The way back and the checks around a firmware update or a restore: the
// adapter's setup kept on this PC before the format, what was written
// checked before the restart, the versions read after it, and a final page
// that also tells what did not finish.
#include "pages/ControlIds.h"
#include "tests/pages/UpdateTestSupport.h"

#include "files/SetupCopies.h"
#include "pages/WizardProgress.h"
#include "pages/WizardPrompts.h"
#include "procedures/FirmwareProcedures.h"
#include "tests/support/ScopedEnvironment.h"
#include "ui/ProgressWindow.h"

#include <sys/stat.h>

using namespace control_ids;
using namespace update_test;

namespace
{

class RecoveryTest : public UpdateFixture
{
protected:
    std::vector<std::string> Copies() { return SetupCopies(m_adapter->Address()); }

    // The firmware update from the package, run from the update page.
    void RunFirmwareUpdate()
    {
        OpenForUpdate(MakePackage());
        Tick(kFirmwareBox);
        ASSERT_TRUE(Usable(CPropertySheet::IdNext));
        ClickSheet(CPropertySheet::IdNext);
        ASSERT_EQ(sheet->GetActivePage(), &FinalPage());
    }

    // Copies land in a data folder of the test's own.
    TempFolder m_dataHome;
    ScopedEnvironment m_dataHomeScope{"XDG_DATA_HOME", m_dataHome.Str()};
};

mode_t Permissions(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// What the adapter does after the restart command decides the lines: a step
// is done only when the adapter was seen going away and coming back with
// what was installed. Back with other versions, or never gone, it was not
// done; gone and not seen back, nobody knows, and the page says only that.
struct RestartCase
{
    const char* name;
    std::vector<std::string> simArgs;
    std::string note;                // the check's line
    std::vector<unsigned> results;   // the result lines
    std::vector<unsigned> notDone;   // the lines of steps that did not finish
    bool bootRom = false;            // the boot ROM update alone, not the firmware
};

void PrintTo(const RestartCase& c, std::ostream* os)
{
    *os << c.name;
}

class RestartCheckTest : public RecoveryTest, public ::testing::WithParamInterface<RestartCase>
{
};

TEST_P(RestartCheckTest, TheFinalPageSaysWhatTheAdapterReports)
{
    const RestartCase& c = GetParam();
    StartAdapter(c.simArgs);
    const std::string adapterSetup = ReadWholeFile(m_adapterRoot.Path() / "setup");
    std::string notes = c.note;
    for (const unsigned id : c.notDone)
        notes += "\n" + LoadString(id);
    if (c.bootRom)
    {
        OpenForUpdate(MakePackage());
        Tick(kBootRomBox);
        ClickSheet(CPropertySheet::IdNext);
        ASSERT_EQ(sheet->GetActivePage(), &FinalPage());
        EXPECT_EQ(ResultLines(), Lines(c.results));
        EXPECT_EQ(Notes(), WithHistoryNote(notes));
        EXPECT_TRUE(Copies().empty()) << "nothing was formatted";
        return;
    }
    RunFirmwareUpdate();

    EXPECT_TRUE(LaterMessages().empty()) << LaterMessages().front();
    EXPECT_EQ(ResultLines(), Lines(c.results));
    EXPECT_TRUE(m_adapter->SawCommand("site reboot"));

    // Whatever came of the restart, the adapter's own setup is kept on this PC.
    const auto copies = Copies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadWholeFile(copies.front()), adapterSetup);
    EXPECT_EQ(Permissions(copies.front()), 0600u);
    EXPECT_EQ(Permissions(fs::path(copies.front()).parent_path().string()) & 077, 0u);
    if (c.results.empty())
        notes += "\n" + LoadString(IDS_SETUP_COPY_KEPT, {copies.front()});
    EXPECT_EQ(Notes(), WithHistoryNote(notes));
}

INSTANTIATE_TEST_SUITE_P(
    Restarts, RestartCheckTest,
    ::testing::Values(
        RestartCase{"back_with_the_new_versions", {}, LoadString(IDS_CHECK_EXPECTED, {"1.02", "1.10"}),
                    {IDS_RESULT_FIRMWARE}, {}},
        RestartCase{"back_with_the_old_firmware", {"--reboot-keeps-version"},
                    LoadString(IDS_CHECK_DIFFERENT, {"1.02", "1.02", "run-time firmware 1.10"}), {},
                    {IDS_NOT_DONE_FIRMWARE}},
        RestartCase{"never_back", {"--never-return"}, LoadString(IDS_CHECK_NO_RETURN), {}, {}},
        // The line drops on the reboot, which never reaches the adapter.
        RestartCase{"never_restarted", {"--drop-on", "site reboot"}, LoadString(IDS_CHECK_NOT_RESTARTED), {},
                    {IDS_NOT_DONE_FIRMWARE}},
        RestartCase{"boot_ROM_back_with_the_new_version", {}, LoadString(IDS_CHECK_EXPECTED, {"1.10", "1.02"}),
                    {IDS_RESULT_BOOTROM}, {}, true},
        RestartCase{"boot_ROM_back_with_the_old_version", {"--reboot-keeps-version"},
                    LoadString(IDS_CHECK_DIFFERENT, {"1.02", "1.02", "boot ROM 1.10"}), {}, {IDS_NOT_DONE_BOOTROM},
                    true},
        RestartCase{"boot_ROM_never_burned", {"--drop-on", "site execute"}, LoadString(IDS_CHECK_NOT_RESTARTED), {},
                    {IDS_NOT_DONE_BOOTROM}, true}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

// A server that keeps a byte less than it was sent, without a word: the
// size check after the upload finds it, and the adapter is not restarted
// into a broken firmware.
TEST_F(RecoveryTest, AShortenedUploadStopsBeforeTheRestart)
{
    StartAdapter({"--shorten-upload", "/QRB.o"});
    RunFirmwareUpdate();

    EXPECT_FALSE(m_adapter->SawCommand("site reboot"));
    EXPECT_TRUE(m_adapter->SawCommand("site ffs sync"));
    ASSERT_EQ(LaterMessages(), Lines({IDS_FIRMWARE_INCOMPLETE}));
    const std::string detail = PromptRecorder::Detail(prompts.FullTexts().back());
    EXPECT_NE(detail.find("/QRB.o"), std::string::npos) << detail;
    ASSERT_EQ(Copies().size(), 1u);
    EXPECT_NE(detail.find(Copies().front()), std::string::npos) << "the message names the copy: " << detail;

    // The final page still says what happened once the box is gone.
    EXPECT_TRUE(ResultLines().empty());
    EXPECT_NE(Notes().find(LoadString(IDS_NOT_DONE_FIRMWARE)), std::string::npos) << Notes();
    EXPECT_NE(Notes().find(LoadString(IDS_SETUP_COPY_KEPT, {Copies().front()})), std::string::npos) << Notes();
    EXPECT_EQ(Notes().find(LoadString(IDS_CHECK_EXPECTED, {"1.02", "1.10"})), std::string::npos);
}

// The line is cut while the adapter's own setup goes back up after the
// format: the only copy left is the one on this PC. The message names it,
// and putting it back gives the adapter its setup again, byte for byte.
TEST_F(RecoveryTest, ACutDuringTheSetupUploadNamesTheCopyThatPutsItBack)
{
    StartAdapter({"--drop-after-bytes", "4", "--drop-path", "/setup", "--drop-direction", "stor"});
    const std::string adapterSetup = ReadWholeFile(m_adapterRoot.Path() / "setup");
    ASSERT_GT(adapterSetup.size(), 4u);
    RunFirmwareUpdate();

    EXPECT_TRUE(m_adapter->SawCommand("site ffs format"));
    EXPECT_FALSE(m_adapter->SawCommand("site reboot"));
    // One message about the half-written adapter, and no other.
    const auto messages = LaterMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], LoadString(IDS_FIRMWARE_INCOMPLETE));
    const auto copies = Copies();
    ASSERT_EQ(copies.size(), 1u);
    const std::string detail = PromptRecorder::Detail(prompts.FullTexts().back());
    EXPECT_NE(detail.find(LoadString(IDS_SETUP_COPY_KEPT, {copies.front()})), std::string::npos) << detail;
    EXPECT_NE(ReadWholeFile(m_adapterRoot.Path() / "setup"), adapterSetup) << "the cut left it short";
    EXPECT_NE(Notes().find(LoadString(IDS_NOT_DONE_FIRMWARE)), std::string::npos) << Notes();

    // A second run, on a line that holds, puts the saved copy back.
    const std::string address = m_adapter->Address();
    m_adapter.reset();
    CloseSheet();
    StartAdapterAsIs();
    prompts.Clear();
    {
        CProgressWindow window(nullptr, "Update Progress", false);
        CWizardProgress progress(window);
        CWizardPrompts wizardPrompts;
        CFirmwareProcedures procedures({m_adapter->Address(), "JTV_GHI", "halyard"}, progress, wizardPrompts);
        ASSERT_TRUE(procedures.PutBackSetup(copies.front()));
    }
    EXPECT_TRUE(prompts.Messages().empty()) << prompts.Texts().front();
    EXPECT_EQ(ReadWholeFile(m_adapterRoot.Path() / "setup"), adapterSetup);
    EXPECT_TRUE(m_adapter->SawCommand("STOR /setup"));
    EXPECT_TRUE(m_adapter->SawCommand("site ffs sync"));
    EXPECT_FALSE(m_adapter->SawCommand("site ffs format"));
    EXPECT_FALSE(m_adapter->SawCommand("site reboot"));
}

// A restore saves the adapter's setup as an update does.
TEST_F(RecoveryTest, ARestoreKeepsACopyOfTheSetupToo)
{
    StartAdapter();
    const fs::path archive = m_programFolder.Path() / "backup.zip";
    ASSERT_TRUE(BackUpAdapter(archive));
    m_adapterRoot.WriteFile("setup", "hostname=renamed\r\n");

    OpenUpdatePage(false, archive.string(), "");
    Tick(kFirmwareBox);
    ClickSheet(CPropertySheet::IdNext);
    ASSERT_EQ(sheet->GetActivePage(), &FinalPage());
    EXPECT_TRUE(LaterMessages().empty()) << LaterMessages().front();

    const auto copies = Copies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadWholeFile(copies.front()), "hostname=renamed\r\n");
    EXPECT_EQ(ReadWholeFile(m_adapterRoot.Path() / "setup"), "hostname=renamed\r\n") << "the adapter's own is kept";
    EXPECT_NE(Notes().find(LoadString(IDS_CHECK_EXPECTED, {"1.02", "1.02"})), std::string::npos) << Notes();
}

} // namespace
