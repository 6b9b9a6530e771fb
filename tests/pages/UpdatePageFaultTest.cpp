#include "pages/ControlIds.h"
#include "tests/pages/UpdateTestSupport.h"

#include "procedures/FirmwareProcedures.h"

using namespace control_ids;
using namespace update_test;

namespace
{

// A box the user is shown: a string of the table, or a text the FTP layer
// shows (the server's reply), matched in part.
struct Box
{
    unsigned id = 0;
    const char* contains = nullptr;
};

struct FaultCase
{
    const char* name;
    std::vector<std::string> simArgs = {};
    Package package = Package::Sample;
    bool backup = false;
    bool bootRom = false;
    bool firmware = false;
    bool bigSetup = false;
    std::vector<Box> boxes = {};            // after the confirmation, in order
    std::vector<unsigned> results = {};     // lines of the final page
    std::vector<std::string> sent = {};     // command prefixes the adapter saw
    std::vector<std::string> notSent = {};
    bool adapterUntouched = false;          // its files exactly as before
};

void PrintTo(const FaultCase& fault, std::ostream* out)
{
    *out << fault.name;
}

const FaultCase kFaults[] = {
    {.name = "firmware upload cut short",
     .simArgs = {"--drop-after-bytes", "50000", "--drop-direction", "stor"},
     .firmware = true,
     .boxes = {{0, "FtpCommand failed"}, {IDS_FIRMWARE_INCOMPLETE}},
     .sent = {"site ffs format", "STOR /QRB.o"},
     .notSent = {"site reboot"}},
    {.name = "boot ROM image refused",
     .simArgs = {"--refuse", "STOR /BURNROM"},
     .bootRom = true,
     .boxes = {{IDS_BOOTROM_UPLOAD_FAILED}},
     .sent = {"STOR /BURNROM"},
     .notSent = {"site execute"},
     .adapterUntouched = true},
    {.name = "burn refused",
     .simArgs = {"--refuse", "site execute"},
     .bootRom = true,
     .boxes = {{0, "refused by the adapter"}},
     .sent = {"STOR /BURNROM", "site execute"}},
    {.name = "setup download cut short",
     .simArgs = {"--drop-after-bytes", "100000", "--drop-path", "/setup"},
     .firmware = true,
     .bigSetup = true,
     .boxes = {{IDS_SETUP_NOT_SAVED}},
     .sent = {"RETR /setup"},
     .notSent = {"site ffs format", "STOR "},
     .adapterUntouched = true},
    {.name = "package that does not unpack whole",
     .package = Package::DamagedMember,
     .bootRom = true,
     .firmware = true,
     .boxes = {{IDS_FILES_MISSING}},
     .notSent = {"site ffs format", "STOR ", "site execute"},
     .adapterUntouched = true},
    {.name = "no version file to install",
     .package = Package::NoVersionFile,
     .firmware = true,
     .boxes = {{IDS_FILES_MISSING}},
     .notSent = {"site ffs format", "STOR "},
     .adapterUntouched = true},
    {.name = "backup download cut short",
     .simArgs = {"--drop-after-bytes", "20000", "--drop-direction", "retr"},
     .backup = true,
     .boxes = {{IDS_BACKUP_FAILED}},
     .sent = {"RETR /"},
     .adapterUntouched = true},
    // The check of what was written reads the adapter's listings: in the
    // embedded systems' format too.
    {.name = "embedded listings, no fault",
     .simArgs = {"--embedded-listing"},
     .firmware = true,
     .results = {IDS_RESULT_FIRMWARE},
     .sent = {"site ffs format", "STOR /QRB.o", "site reboot"}},
    {.name = "format refused, nothing but files to write",
     .simArgs = {"--refuse", "site ffs format"},
     .package = Package::Flat,
     .firmware = true,
     .boxes = {{0, "site ffs format refused by the adapter."}},
     .results = {IDS_RESULT_FIRMWARE},
     .sent = {"STOR /QRB.o", "site reboot"}},
    {.name = "format refused, the old folders are in the way",
     .simArgs = {"--refuse", "site ffs format"},
     .firmware = true,
     .boxes = {{0, "site ffs format refused by the adapter."}, {IDS_FIRMWARE_INCOMPLETE}},
     .sent = {"STOR /QRB.o"},
     .notSent = {"site reboot"}},
};

class UpdatePageFaultTest : public UpdateFixture, public testing::WithParamInterface<FaultCase>
{
};

TEST_P(UpdatePageFaultTest, StopsWhereTheAdapterWouldBeHarmed)
{
    const FaultCase& fault = GetParam();
    MakeSample("--adapter '" + m_adapterRoot.Str() + "'");
    if (fault.bigSetup)
        m_adapterRoot.WriteFile("setup", std::string(300000, 's'));
    SimulatedAdapter& adapter = StartAdapterAsIs(fault.simArgs);
    const auto adapterBefore = ReadTree(m_adapterRoot.Path());
    OpenForUpdate(MakePackage(fault.package));

    const fs::path archive = m_programFolder.Path() / "old-backup.zip";
    const std::string oldArchive = "an older backup, not to be touched";
    if (fault.backup)
    {
        m_programFolder.WriteFile(archive.filename().string(), oldArchive);
        Tick(kBackupBox);
        TypeBackupFile(archive.string());
    }
    if (fault.bootRom)
        Tick(kBootRomBox);
    if (fault.firmware)
        Tick(kFirmwareBox);
    ASSERT_TRUE(Usable(CPropertySheet::IdNext));
    Click(CPropertySheet::IdNext);

    const std::vector<std::string> shown = LaterMessages();
    ASSERT_EQ(shown.size(), fault.boxes.size()) << (shown.empty() ? "" : shown.front());
    for (std::size_t i = 0; i < shown.size(); ++i)
    {
        if (fault.boxes[i].id)
            EXPECT_EQ(shown[i], LoadString(fault.boxes[i].id));
        else
            EXPECT_NE(shown[i].find(fault.boxes[i].contains), std::string::npos) << shown[i];
    }
    std::vector<std::string> expectedResults;
    for (unsigned id : fault.results)
        expectedResults.push_back(LoadString(id));
    EXPECT_EQ(ResultLines(), expectedResults);
    for (const std::string& command : fault.sent)
        EXPECT_TRUE(adapter.SawCommand(command)) << command;
    for (const std::string& command : fault.notSent)
        EXPECT_FALSE(adapter.SawCommand(command)) << command;

    // None of these reached a burn; only a firmware update that ended in a
    // restart waits for the adapter to come back.
    const bool restarted = std::find(fault.results.begin(), fault.results.end(), unsigned{IDS_RESULT_FIRMWARE}) !=
                           fault.results.end();
    EXPECT_EQ(!sleeps.empty(), restarted) << "restart waits: " << sleeps.size();
    EXPECT_EQ(m_sheet->GetActivePage(), &FinalPage());
    EXPECT_TRUE(m_sheet->isEnabled());
    if (fault.backup)
    {
        EXPECT_EQ(ReadWholeFile(archive), oldArchive);
    }
    if (fault.adapterUntouched)
    {
        EXPECT_EQ(TreeDifference(ReadTree(m_adapterRoot.Path()), adapterBefore), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, UpdatePageFaultTest, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

class UpdatePageRecoveryTest : public UpdateFixture
{
};

TEST_F(UpdatePageRecoveryTest, AdapterThatNeverComesBackAfterTheBurn)
{
    SimulatedAdapter& adapter = StartAdapter({"--never-return"});
    std::unique_ptr<SilentListener> listener;
    onRestartWait = [&] { listener = std::make_unique<SilentListener>(adapter.Port(), true); };
    OpenForUpdate(MakePackage());
    Tick(kBootRomBox);
    Tick(kFirmwareBox);
    Click(CPropertySheet::IdNext);

    EXPECT_TRUE(adapter.SawCommand("site execute"));
    EXPECT_EQ(LaterMessages(), Lines({IDS_BOOTROM_NO_RETURN, IDS_ERR_CONNECT}));
    EXPECT_TRUE(ResultLines().empty());

    // Six logins after the burn, the firmware procedure's one after them.
    ASSERT_TRUE(listener);
    EXPECT_EQ(listener->AcceptedCount(), CFirmwareProcedures::kLoginAttempts + 1);
    ASSERT_EQ(sleeps.size(), static_cast<std::size_t>(CFirmwareProcedures::kLoginAttempts));
    EXPECT_EQ(sleeps[0], CFirmwareProcedures::kRestartWaitMs);
    for (std::size_t i = 1; i < sleeps.size(); ++i)
    {
        EXPECT_GT(sleeps[i], CFirmwareProcedures::kLoginSpacingMs - 1000) << i;
        EXPECT_LE(sleeps[i], CFirmwareProcedures::kLoginSpacingMs) << i;
    }
}

TEST_F(UpdatePageRecoveryTest, TickedBootRomBoxWithoutAnImageRunsNoBootRomUpdate)
{
    SimulatedAdapter& adapter = StartAdapter();
    const fs::path package = MakePackage();
    std::vector<ZipMember> backup;
    for (const auto& [name, content] : ReadTree(m_adapterRoot.Path()))
        backup.push_back({name, content});
    const fs::path archive = m_programFolder.Path() / "backup.zip";
    WriteZip(archive, backup);

    OpenForUpdate(package);
    Tick(kBootRomBox);
    Tick(kFirmwareBox);

    // Back, and the operation changed to a restore, as the selection page
    // would change it.
    Click(CPropertySheet::IdBack);
    EXPECT_FALSE(fs::exists(Page().GetWorkFolder())) << "left unpacked behind the page";
    Page().m_bFromPackage = false;
    Page().SetRestorePath(archive.string());
    m_sheet->SetActivePage(m_sheet->GetPageIndex(&Page()));
    ProcessEvents();
    ASSERT_TRUE(Button(kBootRomBox)->isChecked());
    ASSERT_FALSE(Button(kBootRomBox)->isEnabled());

    Tick(kFirmwareBox);
    EXPECT_FALSE(Usable(CPropertySheet::IdNext)) << "a disabled boot ROM box alone runs nothing";
    Tick(kFirmwareBox);
    ASSERT_TRUE(Usable(CPropertySheet::IdNext));

    ProgressWatcher progress;
    Click(CPropertySheet::IdNext);
    EXPECT_TRUE(LaterMessages().empty()) << LaterMessages().front();
    EXPECT_EQ(ResultLines(), Lines({IDS_RESULT_FIRMWARE}));
    EXPECT_FALSE(adapter.SawCommand("STOR /BURNROM"));
    EXPECT_FALSE(adapter.SawCommand("site execute"));
    EXPECT_FALSE(sleeps.empty()) << "the firmware's restart is waited for";
    EXPECT_EQ(progress.texts,
              (std::vector<std::string>{"Updating the Firmware.", "Waiting for adapter to come back from reboot."}));
}

// A failure nobody foresaw (here: a message box that cannot be shown)
// must not leave the wizard disabled under a dead progress window.
class FailingPrompts : public PromptRecorder
{
public:
    PromptAnswer OnMessage(const MessagePrompt& prompt) override
    {
        const PromptAnswer answer = PromptRecorder::OnMessage(prompt);
        if (Messages().size() > 1)
            throw std::runtime_error("the box cannot be shown");
        return answer;
    }
};

TEST_F(UpdatePageRecoveryTest, UnexpectedFailureLeavesThePageUsable)
{
    OpenForUpdate(MakePackage());
    Tick(kFirmwareBox);
    FailingPrompts failing;
    Click(CPropertySheet::IdNext);

    ASSERT_EQ(failing.Messages().size(), 2u);
    EXPECT_EQ(m_sheet->GetActivePage(), &Page());
    EXPECT_TRUE(m_sheet->isEnabled());
    EXPECT_EQ(Page().m_pProgress, nullptr);
    for (const std::string& title : VisibleWindowTitles())
        EXPECT_EQ(title.rfind("Update Progress", 0), std::string::npos) << title;
    EXPECT_FALSE(fs::exists(Page().GetWorkFolder()));
    EXPECT_TRUE(ResultLines().empty());
    Click(CPropertySheet::IdCancel);
}

} // namespace
