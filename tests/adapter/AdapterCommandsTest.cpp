/*
 * Checks the adapter's command layer against a simulated adapter. Each test starts an adapter
 * (StartAdapter, or a SimulatedAdapter built from options) and logs in through a TestConnection
 * whose failures go only to m_report. It then sends commands and checks what they returned, what
 * the adapter saw (SawCommand, Commands, Restarts), and that nothing was reported unless
 * ReportLastFailure asked for it. Table tests run each row on a fresh adapter and name the row in
 * every failure.
 */
#include "adapter/FtpErrorCodes.h"
#include "adapter/VersionReply.h"
#include "tests/adapter/AdapterTestFixture.h"

#include <chrono>
#include <functional>
#include <thread>

namespace
{
// Logs in again until the restarted adapter answers (bounded).
bool ConnectWhenBack(TestConnection& connection, const std::string& address)
{
    // At most 100 tries 100 ms apart: about ten seconds, plus the time each Connect takes, before
    // the caller sees false.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        if (connection.session.Connect(address, "JTV_GHI", "halyard"))
            return true;
        // Each failed try is closed before the pause, so the next Connect begins from a closed
        // session.
        connection.session.Close();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}
} // namespace

TEST_F(AdapterTest, BootRomVersionIsReadFromTheVersionReply)
{
    struct Row
    {
        const char* what;
        std::vector<std::string> args;
        std::string display;
    };
    // Expected Format() text per reply. A missing marker, a marker with no closing quote and a
    // reply longer than the buffer all give "0.00v". A quote straight after the marker gives
    // "Unknown", and with two markers only the first is read. The trailing space in "1.02 " is
    // part of the expected text.
    const Row rows[] = {
        {"marker on a middle line", {"--version-reply", "RQ880 GPIB-LAN Adapter\nBoot:{boot}\" Runtime:9.99\nOK"}, "1.02 "},
        {"text before the marker, first marker counts", {"--version-reply", "x Boot:1.05a\" y Boot:7.00\"\nOK"}, "1.05a"},
        {"no marker", {"--version-reply", "RQ880\nno version here"}, "0.00v"},
        {"marker without a quote", {"--version-reply", "Boot:1.02 and nothing else"}, "0.00v"},
        {"quote right after the marker", {"--version-reply", "Boot:\" empty"}, "Unknown"},
        {"reply longer than the reply buffer", {"--long-reply"}, "0.00v"},
        {"default reply", {}, "1.02 "},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Each row starts its own adapter with the row's arguments, so each row's reply is set
        // afresh.
        SimulatedAdapter& adapter = StartAdapter(row.args);
        TestConnection connection(m_report);
        ASSERT_TRUE(connection.session.Connect(adapter.Address(), "rq880", "secret"));
        const Result<CVersion> version = connection.commands.ReadBootRomVersion();
        ASSERT_TRUE(version) << version.error().Text();
        EXPECT_EQ(version->Format(), row.display);
    }
    // No version read, even one giving the default text, reports anything.
    EXPECT_TRUE(m_report.Messages().empty());
}

// The adapter's commands tell their caller how they ended and show nothing
// themselves; the caller's message carries the adapter's whole reply.
TEST_F(AdapterTest, RefusedCommandIsToldWithTheWholeReplyAndTheLoginGoesOn)
{
    SimulatedAdapter& adapter = StartAdapter({"--refuse", "site ffs format", "--refuse", "site version"});
    TestConnection connection(m_report);
    ASSERT_TRUE(connection.session.Connect(adapter.Address(), "JTV_GHI", "halyard"));

    EXPECT_EQ(connection.commands.FormatFlashFileSystem(), CommandOutcome::Refused);
    EXPECT_TRUE(m_report.Messages().empty());
    const std::string text = DescribeFtpError(connection.session.LastError());
    EXPECT_NE(text.find("550-site ffs format refused by the adapter."), std::string::npos) << text;
    EXPECT_NE(text.find("550 Flash file system busy."), std::string::npos) << text;

    // A refused "site version" gives no version; the verification shows the
    // refusal as the adapter's reply (its box: AccessPageTest) and reads the
    // default version.
    const Result<CVersion> refused = connection.commands.ReadBootRomVersion();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, FailureKind::Refused);
    // The refusal reaches m_report only through this call, once, and the prompts see nothing.
    connection.session.ReportLastFailure();
    // Told to the report the session was given, and nowhere else: the FTP
    // layer has no box of its own.
    ASSERT_EQ(m_report.Messages().size(), 1u);
    EXPECT_NE(m_report.Messages()[0].find("550 Flash file system busy."), std::string::npos);
    EXPECT_TRUE(m_prompts.Messages().empty());
    // BootRomVersionText of an empty reply yields the default, formatted as "0.00v".
    EXPECT_EQ(CVersion(BootRomVersionText({})).Format(), "0.00v");

    // The login survives a failure reply.
    EXPECT_EQ(connection.commands.SyncFlashFileSystem(), CommandOutcome::Accepted);
    EXPECT_TRUE(connection.session.IsOpen());
    // The sync went out on the same login that had both refusals.
    EXPECT_TRUE(adapter.SawCommand("site ffs sync"));
}

TEST_F(AdapterTest, CommandOnAConnectionThatIsNotOpenNeverGoesOut)
{
    TestConnection connection(m_report);
    // No Connect was made, so the command is not sent, its error text is fixed and nothing is
    // reported.
    EXPECT_EQ(connection.commands.SyncFlashFileSystem(), CommandOutcome::LostBeforeSending);
    EXPECT_EQ(CommandFailureText(connection.session.LastError()), "FtpCommand failed: Error #6");
    EXPECT_TRUE(m_report.Messages().empty());
}

// A line that drops goes on being dropped: no command after it goes out on
// a second login that libcurl would make by itself, after a reboot or a cut
// line alike.
TEST_F(AdapterTest, AfterTheLineDropsNoCommandGoesOutOnANewLogin)
{
    struct Row
    {
        const char* name;
        std::vector<std::string> sim;
        std::function<CommandOutcome(TestConnection&)> drop;
    };
    // Three ways a line is lost after sending: the adapter reboots, or the simulator drops the
    // line on the sync or on a file download. The download row maps ReadFirmwareVersion's result
    // onto a CommandOutcome so every row is checked the same way; a failed read counts as
    // LostAfterSending.
    const std::vector<Row> rows = {
        {"reboot", {}, [](TestConnection& c) { return c.commands.RebootAdapter(); }},
        {"line cut on the sync", {"--drop-on", "site ffs sync"}, [](TestConnection& c) { return c.commands.SyncFlashFileSystem(); }},
        {"line cut on a download", {"--drop-on", "RETR"},
         [](TestConnection& c) { return c.commands.ReadFirmwareVersion() ? CommandOutcome::Accepted : CommandOutcome::LostAfterSending; }},
    };
    for (const Row& row : rows)
    {
        // A fresh root per row, holding version.txt so that the download row has a file to fetch.
        TempFolder root;
        root.WriteFile("version.txt", "1.02");
        SimulatedAdapterOptions options;
        options.root = root.Str();
        options.extraArgs = row.sim;
        // A short restart, so WaitUntilBack returns soon after the reboot row.
        options.restartSeconds = 0.2;
        SimulatedAdapter adapter(options);
        TestConnection connection(m_report);
        ASSERT_TRUE(connection.session.Connect(adapter.Address(), "JTV_GHI", "halyard"));
        EXPECT_EQ(row.drop(connection), CommandOutcome::LostAfterSending) << row.name;
        EXPECT_FALSE(connection.session.IsOpen()) << row.name;
        // The adapter is back, or was never away: the next command finds the
        // login gone and is not sent.
        ASSERT_TRUE(adapter.WaitUntilBack()) << row.name;
        // Even with the adapter answering again, the dropped session stays closed and the format
        // is not sent.
        EXPECT_EQ(connection.commands.FormatFlashFileSystem(), CommandOutcome::LostBeforeSending) << row.name;
        int logins = 0;
        // Counting USER lines proves there was a single login: no second one was made behind the
        // session's back.
        for (const auto& line : adapter.Commands())
            logins += line.find("USER ") != std::string::npos;
        EXPECT_EQ(logins, 1) << row.name;
        EXPECT_FALSE(adapter.SawCommand("site ffs format")) << row.name;
        EXPECT_TRUE(m_report.Messages().empty()) << row.name;
    }
}

TEST_F(AdapterTest, BurnCommandBurnsTheUploadedImage)
{
    // An image whose first line names version 1.10, followed by 5000 filler bytes; the version
    // read after the restart must match it.
    m_local.WriteFile("BURNROM", std::string("BOOTROM-VERSION:1.10\n") + std::string(5000, 'x'));
    SimulatedAdapter& adapter = StartAdapter();
    TestConnection connection(m_report);
    ASSERT_TRUE(connection.session.Connect(adapter.Address(), "JTV_GHI", "halyard"));
    ASSERT_TRUE(connection.tree.PutFile((m_local.Path() / "BURNROM").string(), "/BURNROM"));
    // The results of the sync and the burn are not checked; the test checks the exact command the
    // adapter saw and that the adapter restarts once.
    connection.commands.SyncFlashFileSystem();
    connection.commands.BurnBootRom();
    // Closed before the restart, so ConnectWhenBack logs in again from a closed session.
    connection.session.Close();
    EXPECT_TRUE(m_report.Messages().empty());
    EXPECT_TRUE(adapter.SawCommand("site execute sp(delayedFunc, 1000, Boot, \"BURNROM\")"));

    // Waits up to 100 times 50 ms, about five seconds, for the burn's restart to be counted.
    for (int i = 0; i < 100 && adapter.Restarts() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(adapter.Restarts(), 1);
    ASSERT_TRUE(ConnectWhenBack(connection, adapter.Address()));
    // A failed read falls back to "0.00v", which fails the check rather than stopping the test.
    EXPECT_EQ(connection.commands.ReadBootRomVersion().value_or(CVersion("0.00v")).Format(), "1.10 ");
}

TEST_F(AdapterTest, VersionFileIsReadWhole)
{
    // A version.txt over 5000 bytes with CRLF lines. ReadTextFile must return it byte for byte,
    // while the firmware version is taken from its first line without the line end.
    std::string big = "2.10a\r\n";
    while (big.size() < 5000)
        big += "firmware build notes line\r\n";
    m_root.WriteFile("version.txt", big);
    SimulatedAdapter& adapter = StartAdapter();
    TestConnection connection(m_report);
    ASSERT_TRUE(connection.session.Connect(adapter.Address(), "rq880", "secret"));
    EXPECT_EQ(connection.commands.ReadTextFile("version.txt").value_or(std::string()), big);
    EXPECT_EQ(connection.commands.QueryFirmwareVersion().Format(), "2.10a");
    // A missing file reads as empty through value_or.
    EXPECT_EQ(connection.commands.ReadTextFile("no-such-file.txt").value_or(std::string()), "");

    // An empty version file makes the firmware version "Unknown".
    m_root.WriteFile("version.txt", "");
    EXPECT_EQ(connection.commands.QueryFirmwareVersion().Format(), "Unknown");
    EXPECT_TRUE(m_report.Messages().empty());
}
