#include "files/AdapterLock.h"
#include "files/SetupCopies.h"
#include "files/UnfinishedUpdate.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// What the program keeps between runs lives in folders of the test's own.
class BetweenRunsTest : public ::testing::Test
{
protected:
    TempFolder m_home;
    ScopedEnvironment m_data{"XDG_DATA_HOME", (m_home.Path() / "data").string()};
    ScopedEnvironment m_state{"XDG_STATE_HOME", (m_home.Path() / "state").string()};
    ScopedEnvironment m_runtime{"XDG_RUNTIME_DIR", std::nullopt};
    TempFolder m_work;
};

// A record is read back as it was written, odd names included, per adapter;
// it goes when it is forgotten.
TEST_F(BetweenRunsTest, AnUnfinishedUpdateIsReadBackAsItWasNoted)
{
    const UnfinishedUpdate first{"lab-7:21", "127.0.0.1 21", "update", "2026-12-13T06:17:08Z",
                                 "/home/u/a folder\nwith a line break\\and a backslash/setup.rq880-setup"};
    const UnfinishedUpdate second{"[::1]:2121", "::1 2121", "restore", "2026-12-13T07:00:00Z", ""};
    {
        const Result<> recorded = RecordUnfinishedUpdate(first);
        ASSERT_TRUE(recorded) << recorded.error().Text();
    }
    ASSERT_TRUE(RecordUnfinishedUpdate(second));

    for (const UnfinishedUpdate& record : {first, second})
    {
        const auto found = FindUnfinishedUpdate(record.key);
        ASSERT_TRUE(found) << record.key << ": " << found.error().Text();
        ASSERT_TRUE(*found) << record.key;
        EXPECT_EQ((*found)->adapter, record.adapter);
        EXPECT_EQ((*found)->operation, record.operation);
        EXPECT_EQ((*found)->began, record.began);
        EXPECT_EQ((*found)->setupCopy, record.setupCopy);
    }
    const auto none = FindUnfinishedUpdate("127.0.0.1 22");
    ASSERT_TRUE(none) << "no record is no failure";
    EXPECT_FALSE(*none);
    EXPECT_EQ(fs::status(fs::path(UnfinishedUpdatesFolder())).permissions() & fs::perms::all, fs::perms::owner_all);

    ForgetUnfinishedUpdate(first.key);
    EXPECT_FALSE(FindUnfinishedUpdate(first.key).value_or(std::nullopt));
    EXPECT_TRUE(FindUnfinishedUpdate(second.key).value_or(std::nullopt));
}

// A record that cannot be trusted is not taken for "no record": the caller
// must stop, not fetch the half-written adapter's setup.
TEST_F(BetweenRunsTest, ARecordThatCannotBeReadIsReportedNotIgnored)
{
    ASSERT_TRUE(RecordUnfinishedUpdate({"a", "127.0.0.1 21", "update", "t", "/x.rq880-setup"}));
    const fs::path record = fs::path(UnfinishedUpdatesFolder()) / "127.0.0.1_21.unfinished";
    ASSERT_TRUE(fs::exists(record));
    const fs::path elsewhere = m_work.WriteFile("other", "key=127.0.0.1 21\nsetup_copy=/etc/shadow\n");

    fs::remove(record);
    fs::create_symlink(elsewhere, record);
    const auto linked = FindUnfinishedUpdate("127.0.0.1 21");
    ASSERT_FALSE(linked) << "a link in the record's place";
    EXPECT_NE(linked.error().Text(), "");

    fs::remove(record);
    m_work.WriteFile("garbage", "no record at all");
    fs::copy_file(m_work.Path() / "garbage", record);
    const auto garbage = FindUnfinishedUpdate("127.0.0.1 21");
    ASSERT_FALSE(garbage) << "a file that is no record";
    EXPECT_NE(garbage.error().Text(), "");
}

// Pruning the copies never takes the one an unfinished update still needs,
// however old it is.
TEST_F(BetweenRunsTest, TheCopyAnUnfinishedUpdateNeedsIsNeverPruned)
{
    const fs::path setup = m_work.WriteFile("setup", "own settings\r\n");
    const Result<std::string> saved = SaveSetupCopy("lab-7", setup.string());
    ASSERT_TRUE(saved) << saved.error().Text();
    const std::string oldest = *saved;
    ASSERT_TRUE(RecordUnfinishedUpdate({"lab-7", "127.0.0.1 21", "update", "t", oldest}));
    for (std::size_t i = 0; i < kSetupCopiesKept + 5; ++i)
    {
        const Result<std::string> again = SaveSetupCopy("lab-7", setup.string());
        ASSERT_TRUE(again) << again.error().Text();
    }
    const auto copies = SetupCopies("lab-7");
    EXPECT_EQ(copies.size(), kSetupCopiesKept + 1);
    EXPECT_EQ(copies.front(), oldest);
}

// One run at a time on an adapter: a second holder, in this process or in
// another, is told who holds it; the lock goes with its holder.
TEST_F(BetweenRunsTest, AnAdapterIsLockedByOneRunAtATime)
{
    const std::vector<std::string> adapter = {"127.0.0.1 2121", "::1 2121"};
    {
        CAdapterLock first;
        {
            const Result<> taken = first.Take(adapter, "rq880", "update");
            ASSERT_TRUE(taken) << taken.error().Text();
        }

        // Another thread, under one of the adapter's names: told who holds it.
        Result<> result;
        std::thread([&] {
            CAdapterLock second;
            result = second.Take({"127.0.0.1 2121"}, "rq880", "backup");
        }).join();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, FailureKind::Busy);
        EXPECT_EQ(result.error().detail, "rq880, process " + std::to_string(::getpid()) + ", update");

        // Another process.
        const pid_t child = ::fork();
        if (child == 0)
        {
            CAdapterLock other;
            const Result<> taken = other.Take({"::1 2121"}, "rq880-wizard", "restore");
            ::_exit(!taken && taken.error().kind == FailureKind::Busy ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process found it busy";

        // Another adapter is free.
        CAdapterLock other;
        EXPECT_TRUE(other.Take({"127.0.0.1 2122"}, "rq880", "backup"));
    }
    CAdapterLock again;
    EXPECT_TRUE(again.Take(adapter, "rq880", "backup"));
}

// A lock file that is not the user's own (here a link planted in its place)
// is never used: the run is refused instead of writing through it.
TEST_F(BetweenRunsTest, ALinkInALocksPlaceIsRefused)
{
    {
        CAdapterLock make;
        ASSERT_TRUE(make.Take({"127.0.0.1 21"}, "rq880", "update"));
    }
    const fs::path lock = m_home.Path() / "state" / "rq880" / "locks" / "127.0.0.1_21.lock";
    ASSERT_TRUE(fs::exists(lock));
    const fs::path target = m_work.WriteFile("precious", "keep me");
    fs::remove(lock);
    fs::create_symlink(target, lock);
    CAdapterLock taken;
    const Result<> refused = taken.Take({"127.0.0.1 21"}, "rq880", "update");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, FailureKind::LocalFile);
    EXPECT_NE(refused.error().detail, "");
    EXPECT_EQ(ReadWholeFile(target), "keep me");
}

} // namespace
