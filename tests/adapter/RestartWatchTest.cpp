#include "adapter/AdapterProbe.h"
#include "adapter/RestartWatch.h"
#include "tests/adapter/AdapterTestFixture.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/SilentListener.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
// Waits, bounded, until the watch has seen the adapter away.
bool SeesAway(const CRestartWatch& watch)
{
    for (int i = 0; i < 100 && !watch.SeenAway(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return watch.SeenAway();
}
} // namespace

// An adapter answers when it greets; refused, silent or closing at once, it
// is away. Nothing is ever sent to it.
TEST_F(AdapterTest, ProbeTellsAnAdapterThatGreetsFromOneThatIsAway)
{
    ScopedFtpTimeouts::Timeouts().replyMs = 500;
    SimulatedAdapter& adapter = StartAdapter();
    const SilentListener silent;
    const SilentListener closing(0, true);
    EXPECT_EQ(ProbeAdapter(adapter.Address()), ProbeResult::Answers);
    EXPECT_EQ(ProbeAdapter("127.0.0.1:" + std::to_string(FindFreeLoopbackPort())), ProbeResult::Away);
    EXPECT_EQ(ProbeAdapter(silent.Address()), ProbeResult::Away);
    EXPECT_EQ(ProbeAdapter(closing.Address()), ProbeResult::Away);
    EXPECT_EQ(ProbeAdapter("adapter.invalid"), ProbeResult::Away);
    EXPECT_TRUE(adapter.Commands().empty()) << "a probe sends nothing";
}

TEST_F(AdapterTest, ResolvedAddressesTellOneAdapterUnderTwoNames)
{
    const auto numeric = ResolveAdapter("127.0.0.1:2121");
    const auto named = ResolveAdapter("localhost:2121");
    const auto upper = ResolveAdapter("LOCALHOST:2121");
    ASSERT_EQ(numeric, std::vector<std::string>{"127.0.0.1 2121"});
    EXPECT_NE(std::find(named.begin(), named.end(), "127.0.0.1 2121"), named.end());
    EXPECT_EQ(named, upper);
    EXPECT_NE(ResolveAdapter("127.0.0.1:2122"), numeric) << "another port is another adapter";
    EXPECT_TRUE(ResolveAdapter("adapter.invalid").empty());
}

// The watch sees an adapter that restarts go away, and does not take a line
// that was cut (while the adapter stays up) for a restart.
TEST_F(AdapterTest, RestartWatchSeesARestartAndNothingElse)
{
    m_root.WriteFile("version.txt", "1.02");
    {
        SimulatedAdapter& adapter = StartAdapter();
        CRestartWatch watch(adapter.Address());
        TestConnection connection(m_report);
        ASSERT_TRUE(connection.session.Connect(adapter.Address(), "JTV_GHI", "halyard"));
        EXPECT_EQ(connection.commands.RebootAdapter(), CommandOutcome::LostAfterSending);
        EXPECT_TRUE(SeesAway(watch));
        m_adapter.reset();
    }
    {
        SimulatedAdapter& adapter = StartAdapter({"--drop-on", "site reboot"});
        CRestartWatch watch(adapter.Address());
        TestConnection connection(m_report);
        ASSERT_TRUE(connection.session.Connect(adapter.Address(), "JTV_GHI", "halyard"));
        EXPECT_EQ(connection.commands.RebootAdapter(), CommandOutcome::LostAfterSending);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        watch.Stop();
        EXPECT_FALSE(watch.SeenAway());
        EXPECT_EQ(adapter.Restarts(), 0);
    }
}
