/*
 * Tests how an FTP session to the adapter logs in, fails and closes, and how adapter address text
 * is parsed. A simulated adapter, a listener that never greets and a free loopback port give real
 * login attempts that end in each failure kind. ConnectKind folds each result into a small enum,
 * so one table of rows can be checked in a single loop. Other tests force the FTP layer's setup to
 * fail, reconnect one session object after Close, and check that a refused login still leaves an
 * object that can be closed and reused.
 */
#include "adapter/AdapterAddress.h"
#include "adapter/FtpErrorCodes.h"
#include "tests/adapter/AdapterTestFixture.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/SilentListener.h"

#include <functional>

namespace
{
// Coarse result of one login: None means it succeeded, and General covers every failure kind that
// ConnectKind's switch does not name.
enum class Kind { None, Timeout, NameResolution, BadPassword, General };

// Each call logs in on a fresh TestConnection, so no state carries between rows. A failed login
// also checks that its message id is the one LoginMessage gives for that kind.
Kind ConnectKind(IFtpReport& report, const std::string& server, const std::string& user, const std::string& password)
{
    TestConnection connection(report);
    const Result<> login = connection.session.Connect(server, user, password);
    if (login)
        return Kind::None;
    // Each kind is told by its own message.
    EXPECT_EQ(login.error().id, LoginMessage(login.error().kind));
    // Only three failure kinds get their own value; any other, such as the refused connection of
    // the closed-port row, falls to General.
    switch (login.error().kind)
    {
    case FailureKind::Timeout:
        return Kind::Timeout;
    case FailureKind::NameNotResolved:
        return Kind::NameResolution;
    case FailureKind::BadPassword:
        return Kind::BadPassword;
    default:
        return Kind::General;
    }
}
} // namespace

TEST_F(AdapterTest, EachFailureKindFromARealAttempt)
{
    SimulatedAdapter& adapter = StartAdapter();
    SilentListener silent;
    // Nothing listens on this port, so that row expects General rather than Timeout.
    const int closedPort = FindFreeLoopbackPort();
    struct Row
    {
        const char* what;
        std::string server;
        std::string user;
        std::string password;
        Kind kind;
    };
    // The silent listener accepts but never greets, which gives Timeout. A name with a slash is
    // expected to give NameResolution, the same as a name under .invalid.
    const Row rows[] = {
        {"administrator login", adapter.Address(), "rq880", "secret", Kind::None},
        {"manufacturing login", adapter.Address(), "JTV_GHI", "halyard", Kind::None},
        {"wrong password", adapter.Address(), "rq880", "wrong", Kind::BadPassword},
        {"name under .invalid", "no-such-adapter.invalid", "rq880", "secret", Kind::NameResolution},
        {"name that cannot be a host", "lab/adapter", "rq880", "secret", Kind::NameResolution},
        {"listener that never greets", "127.0.0.1:" + std::to_string(silent.Port()), "rq880", "secret", Kind::Timeout},
        {"closed port", "127.0.0.1:" + std::to_string(closedPort), "rq880", "secret", Kind::General},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(ConnectKind(m_report, row.server, row.user, row.password), row.kind);
    }
    // Login failures travel only in the returned error, so none of these rows may add a message to
    // the report.
    EXPECT_TRUE(m_report.Messages().empty());
}

TEST_F(AdapterTest, FtpLayerThatCannotBeSetUpSaysSoAndFails)
{
    // The switch is set on the class, not on this session, so it is turned off right after
    // Connect, before any assertion can end the test early and leave it on for later tests.
    CFtpSession::SetFailInternetOpenForTesting(true);
    TestConnection connection(m_report);
    const Result<> login = connection.session.Connect("127.0.0.1:21", "rq880", "x");
    CFtpSession::SetFailInternetOpenForTesting(false);
    ASSERT_FALSE(login);
    EXPECT_EQ(login.error().kind, FailureKind::ConnectFailed);
    // Said through the report the session was given, never a box of its own
    // (the wizard's box for it: AccessPageTest).
    ASSERT_EQ(m_report.Messages().size(), 1u);
    EXPECT_EQ(m_report.Messages()[0], "InternetOpen failed");
    EXPECT_TRUE(m_prompts.Messages().empty());
    EXPECT_FALSE(connection.session.IsOpen());
}

TEST_F(AdapterTest, ConnectCloseConnectOnOneObjectKeepsTheFileList)
{
    m_root.WriteFile("version.txt", "1.02\r\n");
    m_root.WriteFile("setup", "s");
    SimulatedAdapter& adapter = StartAdapter();
    TestConnection connection(m_report);
    ASSERT_TRUE(connection.session.Connect(adapter.Address(), "JTV_GHI", "halyard"));
    // The comma operator runs Walk for its effect, then copies Paths() into files, so the list is
    // a value that outlives Close.
    const std::vector<std::string> files = (connection.Walk(), connection.Paths());
    ASSERT_EQ(files.size(), 2u);
    connection.session.Close();
    // A second Close on a session that is already closed must be harmless.
    connection.session.Close();
    EXPECT_FALSE(connection.session.IsOpen());

    // Same object, second login, this time as the other user.
    ASSERT_TRUE(connection.session.Connect(adapter.Address(), "rq880", "secret"));
    EXPECT_TRUE(connection.session.IsOpen());
    EXPECT_EQ(connection.commands.QueryFirmwareVersion().Format(), "1.02 ");
    // The walk's list is a value: it outlives the login it was made on, and
    // the next login fetches from it.
    EXPECT_NE(files[0], files[1]);
    EXPECT_TRUE(connection.Fetch(files[1], (m_local.Path() / "second").string()));
}

TEST_F(AdapterTest, FailedConnectLeavesAClosableObject)
{
    SimulatedAdapter& adapter = StartAdapter();
    TestConnection connection(m_report);
    const Result<> refused = connection.session.Connect(adapter.Address(), "rq880", "wrong");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, FailureKind::BadPassword);
    // Close after a refused login must not fail, even twice, and must leave the object ready for a
    // fresh Connect.
    connection.session.Close();
    connection.session.Close();
    ASSERT_TRUE(connection.session.Connect(adapter.Address(), "rq880", "secret"));
    EXPECT_TRUE(connection.session.IsOpen());
}

TEST(AdapterAddressTest, AcceptsNamesPortsAndIpv6AndNothingElse)
{
    struct Row
    {
        std::string text;
        bool valid;
        std::string host;
        int port;
    };
    // The port defaults to 21 and must be all digits in 1..65535. An IPv6 literal comes back
    // bracketed whether or not it was written that way. Blanks, slash, @, ? and # are refused
    // anywhere in the text.
    const Row rows[] = {
        {"rq880-lab", true, "rq880-lab", 21},
        {"192.0.2.7", true, "192.0.2.7", 21},
        {"127.0.0.1:2121", true, "127.0.0.1", 2121},
        {"[::1]:2121", true, "[::1]", 2121},
        {"::1", true, "[::1]", 21},
        {"[::1]", true, "[::1]", 21},
        {"", false, "", 0},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:21x", false, "", 0},
        {"lab/adapter", false, "", 0},
        {"user@host", false, "", 0},
        {"host?x", false, "", 0},
        {"host#x", false, "", 0},
        {" host", false, "", 0},
        {"ho st", false, "", 0},
        {"[::1", false, "", 0},
        {"[::1]x", false, "", 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE("\"" + row.text + "\"");
        const auto address = ParseAdapterAddress(row.text);
        // Stops at the first row whose validity differs; SCOPED_TRACE names the row.
        ASSERT_EQ(address.has_value(), row.valid);
        if (address)
        {
            EXPECT_EQ(address->host, row.host);
            EXPECT_EQ(address->port, row.port);
        }
    }
    // The .invalid test ignores case and allows a trailing dot on the bare name, but only as the
    // last label, so invalid.lab is an ordinary name.
    EXPECT_TRUE(IsReservedInvalidName("adapter.INVALID"));
    EXPECT_TRUE(IsReservedInvalidName("invalid."));
    EXPECT_FALSE(IsReservedInvalidName("invalid.lab"));
}
