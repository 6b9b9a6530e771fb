#include "pages/ControlIds.h"
#include "tests/pages/UpdateTestSupport.h"
#include "tests/support/ExpectedBox.h"

#include "procedures/FirmwareProcedures.h"

using namespace control_ids;
using namespace update_test;

namespace
{


struct FaultCase
{
    const char* name;
    std::vector<std::string> simArgs = {};
    Package package = Package::Sample;
    bool backup = false;
    bool bootRom = false;
    bool firmware = false;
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

// Faults of the update page's own: its backup step, a package that did not
// unpack whole, the boot ROM image refused, a package without folders. The
// faults of a whole run (a cut line, a refused format or burn, ...) are rows
// of the fault table in tests/faults, and only there.
const FaultCase kFaults[] = {
    {.name = "boot ROM image refused",
     .simArgs = {"--refuse", "STOR /BURNROM"},
     .bootRom = true,
     .boxes = {{IDS_BOOTROM_UPLOAD_FAILED}},
     .sent = {"STOR /BURNROM"},
     .notSent = {"site execute"},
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
    // A refused format stops the update before anything is written, even
    // where nothing of the old tree would be in the way.
    {.name = "format refused, nothing but files to write",
     .simArgs = {"--refuse", "site ffs format"},
     .package = Package::Flat,
     .firmware = true,
     .boxes = {{IDS_FIRMWARE_NOT_STARTED, "site ffs format refused by the adapter."}},
     .sent = {"site ffs format"},
     .notSent = {"STOR", "site reboot"},
     .adapterUntouched = true},
};

class UpdatePageFaultTest : public UpdateFixture, public testing::WithParamInterface<FaultCase>
{
};

TEST_P(UpdatePageFaultTest, StopsWhereTheAdapterWouldBeHarmed)
{
    const FaultCase& fault = GetParam();
    MakeSample("--adapter '" + m_adapterRoot.Str() + "'");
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
    ClickSheet(CPropertySheet::IdNext);

    std::vector<std::string> shown = prompts.FullTexts();
    if (!shown.empty() && shown.front() == LoadString(IDS_CONFIRM_UPDATE))
        shown.erase(shown.begin());
    ExpectBoxes(shown, fault.boxes, fault.name);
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
    EXPECT_EQ(sheet->GetActivePage(), &FinalPage());
    EXPECT_TRUE(sheet->isEnabled());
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
    ClickSheet(CPropertySheet::IdNext);

    EXPECT_TRUE(adapter.SawCommand("site execute"));
    // The burn may still be going on: nothing more is written to the adapter.
    EXPECT_EQ(LaterMessages(), Lines({IDS_BOOTROM_NO_RETURN, IDS_FIRMWARE_NOT_AFTER_BURN}));
    EXPECT_TRUE(ResultLines().empty());

    // Six logins after the burn and no firmware login after them. (The
    // restart watch may have met the listener once, found it away and
    // stopped.)
    ASSERT_TRUE(listener);
    EXPECT_GE(listener->AcceptedCount(), CFirmwareProcedures::kLoginAttempts);
    EXPECT_LE(listener->AcceptedCount(), CFirmwareProcedures::kLoginAttempts + 1);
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
    ClickSheet(CPropertySheet::IdBack);
    EXPECT_FALSE(fs::exists(Model().workFolder)) << "left unpacked behind the page";
    Model().fromPackage = false;
    Model().restorePath = archive.string();
    sheet->SetActivePage(sheet->GetPageIndex(&Page()));
    ProcessEvents();
    ASSERT_TRUE(Button(kBootRomBox)->isChecked());
    ASSERT_FALSE(Button(kBootRomBox)->isEnabled());

    Tick(kFirmwareBox);
    EXPECT_FALSE(Usable(CPropertySheet::IdNext)) << "a disabled boot ROM box alone runs nothing";
    Tick(kFirmwareBox);
    ASSERT_TRUE(Usable(CPropertySheet::IdNext));

    ProgressWatcher progress;
    ClickSheet(CPropertySheet::IdNext);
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
    ClickSheet(CPropertySheet::IdNext);

    // The confirmation, then the failed login's box, which throws.
    ASSERT_GE(failing.Messages().size(), 2u);
    EXPECT_EQ(sheet->GetActivePage(), &Page());
    EXPECT_TRUE(sheet->isEnabled());
    EXPECT_EQ(UpdateProgress(), nullptr);
    for (const std::string& title : VisibleWindowTitles())
        EXPECT_EQ(title.rfind("Update Progress", 0), std::string::npos) << title;
    EXPECT_FALSE(fs::exists(Model().workFolder));
    EXPECT_TRUE(ResultLines().empty());
    ClickSheet(CPropertySheet::IdCancel);
}

} // namespace
