#include "adapter/AdapterAddress.h"
#include "adapter/AdapterFtpConnection.h"
#include "adapter/FtpErrorCodes.h"
#include "tests/adapter/AdapterTestFixture.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/SilentListener.h"

#include <functional>

namespace
{
enum class Kind { None, Timeout, NameResolution, BadPassword, General };

Kind ConnectKind(const std::string& server, const std::string& user, const std::string& password)
{
    CAdapterFtpConnection connection;
    ReportInBoxes(connection);
    try
    {
        connection.Connect(server, user, password);
        return Kind::None;
    }
    catch (const CAdapterFtpConnectionTimeoutException&)
    {
        return Kind::Timeout;
    }
    catch (const CAdapterFtpConnectionNameResolutionException&)
    {
        return Kind::NameResolution;
    }
    catch (const CAdapterFtpConnectionBadPasswordException&)
    {
        return Kind::BadPassword;
    }
    catch (const CAdapterFtpConnectionGeneralException&)
    {
        return Kind::General;
    }
}
} // namespace

TEST_F(AdapterTest, EachFailureKindFromARealAttempt)
{
    SimulatedAdapter& adapter = StartAdapter();
    SilentListener silent;
    const int closedPort = FindFreeLoopbackPort();
    struct Row
    {
        const char* what;
        std::string server;
        std::string user;
        std::string password;
        Kind kind;
    };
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
        EXPECT_EQ(ConnectKind(row.server, row.user, row.password), row.kind);
    }
    EXPECT_TRUE(m_prompts.Messages().empty());
}

TEST_F(AdapterTest, FtpLayerThatCannotBeSetUpSaysSoAndThrows)
{
    CAdapterFtpConnection::SetFailInternetOpenForTesting(true);
    CAdapterFtpConnection connection;
    ReportInBoxes(connection);
    EXPECT_THROW(connection.Connect("127.0.0.1:21", "rq880", "x"), CAdapterFtpConnectionGeneralException);
    CAdapterFtpConnection::SetFailInternetOpenForTesting(false);
    ASSERT_EQ(m_prompts.Messages().size(), 1u);
    EXPECT_EQ(m_prompts.Messages()[0].text, "InternetOpen failed");
    EXPECT_EQ(m_prompts.Messages()[0].icon, PromptIcon::Warning);
    EXPECT_FALSE(connection.IsOpen());
}

TEST_F(AdapterTest, ConnectCloseConnectOnOneObjectKeepsTheFileList)
{
    m_root.WriteFile("version.txt", "1.02\r\n");
    m_root.WriteFile("setup", "s");
    SimulatedAdapter& adapter = StartAdapter();
    CAdapterFtpConnection connection;
    connection.Connect(adapter.Address(), "JTV_GHI", "halyard");
    EXPECT_EQ(connection.GetRemoteFileCount(), 2);
    std::string first;
    ASSERT_TRUE(connection.GetNextRemoteFile(first));
    connection.Close();
    connection.Close();
    EXPECT_FALSE(connection.IsOpen());

    connection.Connect(adapter.Address(), "rq880", "secret");
    EXPECT_TRUE(connection.IsOpen());
    EXPECT_EQ(connection.QueryFirmwareVersion().Format(), "1.02 ");
    std::string second;
    ASSERT_TRUE(connection.GetNextRemoteFile(second));
    EXPECT_NE(first, second);
    EXPECT_FALSE(connection.GetNextRemoteFile(second));
}

TEST_F(AdapterTest, ThrowingConnectLeavesAClosableObject)
{
    SimulatedAdapter& adapter = StartAdapter();
    CAdapterFtpConnection connection;
    EXPECT_THROW(connection.Connect(adapter.Address(), "rq880", "wrong"), CAdapterFtpConnectionBadPasswordException);
    connection.Close();
    connection.Close();
    connection.Connect(adapter.Address(), "rq880", "secret");
    EXPECT_TRUE(connection.IsOpen());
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
        ASSERT_EQ(address.has_value(), row.valid);
        if (address)
        {
            EXPECT_EQ(address->host, row.host);
            EXPECT_EQ(address->port, row.port);
        }
    }
    EXPECT_TRUE(IsReservedInvalidName("adapter.INVALID"));
    EXPECT_TRUE(IsReservedInvalidName("invalid."));
    EXPECT_FALSE(IsReservedInvalidName("invalid.lab"));
}
