// The wizard's operations reach the update history through the procedures,
// as rq880's do: a verification, a backup and an update each leave their
// record, and the result page says where the history is.
#include "files/Sha256.h"
#include "files/UpdateHistory.h"
#include "pages/ControlIds.h"
#include "procedures/OperationHistory.h"
#include "tests/pages/AccessTestSupport.h"
#include "tests/pages/UpdateTestSupport.h"
#include "tests/support/ScopedEnvironment.h"

using namespace control_ids;
namespace fs = std::filesystem;

namespace
{
// A state folder of the test's own: the history holds this test's records alone.
struct PrivateHistory
{
    // A state folder of the test's own, removed with the fixture; it is declared before `scope` so
    // that it exists when its path is taken.
    TempFolder state;
    ScopedEnvironment scope{"XDG_STATE_HOME", state.Str()};

    std::vector<UpdateRecord> Records() const
    {
        // Any reading problem or skipped record fails the test here, so a later count check cannot
        // pass on a history that was only partly read.
        const UpdateHistory::Reading reading = UpdateHistory(OperationHistoryPath()).Read();
        EXPECT_EQ(reading.problem, "");
        EXPECT_EQ(reading.skipped, 0u);
        return reading.records;
    }
};

std::string Shown(const std::optional<CVersion>& version)
{
    // An absent version becomes "(none)", so it never equals a formatted version and shows plainly
    // in a failure message.
    return version ? version->Format() : std::string("(none)");
}

class HistoryVerificationTest : public WizardPagesTest
{
protected:
    PrivateHistory history;
};

TEST_F(HistoryVerificationTest, EachVerificationLeavesItsRecordWithTheVersionsItRead)
{
    SimulatedAdapterOptions options;
    options.adminPassword = "secret";
    options.bootVersion = "1.07";
    StartAdapter({{"version.txt", "2.05\r\n"}}, options);
    ShowPage(kAccessPageIndex);
    // The right password first, then a wrong one, so records[0] is the accepted verification and
    // records[1] the refused one.
    for (const char* password : {"secret", "wrong"})
    {
        SetText(Access(), kNameEdit, adapter->Address());
        SetText(Access(), kPasswordEdit, password);
        ClickControl(Access(), kVerifyButton);
    }
    const std::vector<UpdateRecord> records = history.Records();
    ASSERT_EQ(records.size(), 2u);
    for (const UpdateRecord& record : records)
    {
        EXPECT_EQ(record.adapter, adapter->Address());
        EXPECT_EQ(record.operation, "verify");
        EXPECT_FALSE(record.program.empty());
    }
    EXPECT_EQ(records[0].outcome, "ok");
    EXPECT_EQ(Shown(records[0].before.bootRom), CVersion("1.07").Format());
    EXPECT_EQ(Shown(records[0].before.firmware), CVersion("2.05").Format());
    EXPECT_EQ(records[1].outcome, "bad-password");
    // The refused login read no versions, so its record has no boot ROM version.
    EXPECT_FALSE(records[1].before.bootRom.has_value());
    // The history file holds no password of either account.
    const std::string content = ReadWholeFile(OperationHistoryPath());
    // A failure names the string that was found in the file.
    for (const char* secret : {"secret", "wrong", "halyard"})
        EXPECT_EQ(content.find(secret), std::string::npos) << secret;
}

class HistoryUpdateTest : public update_test::UpdateFixture
{
protected:
    PrivateHistory history;
};

TEST_F(HistoryUpdateTest, ABackupAndAnUpdateLeaveTheirRecordsAndTheResultPageSaysWhere)
{
    SimulatedAdapter& adapter = StartAdapter();
    const fs::path archive = m_programFolder.Path() / "backup.zip";
    // The backup runs before the update, so it is the first of the two records.
    ASSERT_TRUE(BackUpAdapter(archive));
    const fs::path package = MakePackage();
    OpenForUpdate(package);
    Tick(kFirmwareBox);
    ClickSheet(CPropertySheet::IdNext);
    ASSERT_EQ(sheet->GetActivePage(), &FinalPage());

    const std::vector<UpdateRecord> records = history.Records();
    ASSERT_EQ(records.size(), 2u);
    // Tying the fields against a tuple checks all four in one comparison, and a failure prints
    // every field.
    EXPECT_EQ(std::tie(records[0].adapter, records[0].operation, records[0].outcome, records[0].archive),
              std::make_tuple(adapter.Address(), "backup", "ok", archive.string()));
    const UpdateRecord& update = records[1];
    EXPECT_EQ(std::tie(update.adapter, update.operation, update.outcome), std::make_tuple(adapter.Address(), "update", "ok"));
    EXPECT_EQ(Shown(update.after.firmware), CVersion("1.10").Format());
    // A package that cannot be hashed gives the text "(unreadable)" as the expected value, so the
    // check never compares against an empty digest.
    EXPECT_EQ(update.packageSha256, FileSha256(package.string()).value_or("(unreadable)"));
    EXPECT_FALSE(update.setupCopy.empty());
    EXPECT_TRUE(fs::exists(update.setupCopy)) << update.setupCopy;

    // The note is built with the history's path as its argument: the final page must name where
    // the history is.
    const std::string said = LoadString(IDS_HISTORY_KEPT, {OperationHistoryPath()});
    EXPECT_NE(Notes().find(said), std::string::npos) << Notes();
    // front() is only evaluated when the check fails, and then the list is not empty.
    EXPECT_TRUE(LaterMessages().empty()) << LaterMessages().front();
}

TEST_F(HistoryUpdateTest, AHistoryThatCannotBeWrittenIsSaidAndTheUpdateGoesOn)
{
    // A folder where the history file should be.
    fs::create_directories(OperationHistoryPath());
    // A folder sits at the history path, so the record cannot be written, yet the update runs to
    // the final page.
    StartAdapter();
    OpenForUpdate(MakePackage());
    Tick(kFirmwareBox);
    ClickSheet(CPropertySheet::IdNext);
    ASSERT_EQ(sheet->GetActivePage(), &FinalPage());
    // The firmware's result line alone: the failed history write takes nothing away from the
    // update's result.
    EXPECT_EQ(ResultLines(), Lines({IDS_RESULT_FIRMWARE}));
    ASSERT_EQ(LaterMessages().size(), 1u);
    // rfind from position 0 returning 0 means the message begins with the not-written text; any
    // detail may follow it.
    EXPECT_EQ(LaterMessages().front().rfind(LoadString(IDS_HISTORY_NOT_WRITTEN), 0), 0u) << LaterMessages().front();
}
} // namespace
