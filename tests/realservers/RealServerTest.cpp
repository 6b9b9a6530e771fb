#include "adapter/AdapterFtpConnection.h"
#include "adapter/FtpTimeouts.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/PromptRecorder.h"
#include "tests/support/RealFtpServer.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using Kind = RealFtpServer::Kind;

namespace
{
struct Row
{
    Kind kind;
    std::string address;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << RealFtpServer::KindName(row.kind) << " on " << row.address;
}

std::string RowName(const testing::TestParamInfo<Row>& info)
{
    std::string name = RealFtpServer::KindName(info.param.kind) + (info.param.address == "::1" ? "_ipv6" : "_ipv4");
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}

std::vector<Row> AllRows()
{
    std::vector<Row> rows;
    for (const Kind kind : RealFtpServer::AllKinds())
        for (const char* address : {"127.0.0.1", "::1"})
            rows.push_back({kind, address});
    return rows;
}

enum class Outcome { LoggedIn, Timeout, NameResolution, BadPassword, General };

void PrintTo(Outcome outcome, std::ostream* out)
{
    const char* const names[] = {"logged in", "time-out", "name not resolved", "bad password", "general failure"};
    *out << names[static_cast<int>(outcome)];
}

Outcome ConnectOutcome(const std::string& server, const std::string& user, const std::string& password)
{
    CAdapterFtpConnection connection;
    try
    {
        connection.Connect(server, user, password);
        return Outcome::LoggedIn;
    }
    catch (const CAdapterFtpConnectionTimeoutException&)
    {
        return Outcome::Timeout;
    }
    catch (const CAdapterFtpConnectionNameResolutionException&)
    {
        return Outcome::NameResolution;
    }
    catch (const CAdapterFtpConnectionBadPasswordException&)
    {
        return Outcome::BadPassword;
    }
    catch (const CAdapterFtpConnectionGeneralException&)
    {
        return Outcome::General;
    }
}

// Bytes that a text-mode transfer, a lost tail or a stray NUL would change:
// CR LF and lone LF, NUL, every byte value, more than one buffer's worth.
std::string Payload()
{
    std::string bytes = "first line\r\nsecond line\nthird\r\n";
    bytes += std::string(1, '\0');
    for (int round = 0; round < 300; ++round)
        for (int value = 0; value < 256; ++value)
            bytes += static_cast<char>((value * 7 + round) & 0xff);
    return bytes;
}

bool WaitUntilGone(pid_t group, const std::string& work, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!RealFtpServer::ProcessesOf(group, work).empty())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
} // namespace

// One server of each kind, on IPv4 and IPv6 loopback.
class RealServerRowTest : public testing::TestWithParam<Row>
{
protected:
    void SetUp() override
    {
        if (const std::string why = RealFtpServer::WhyItCannotRun(GetParam().kind); !why.empty())
            GTEST_SKIP() << why;
        // The login keeps the wizard's own time-out: vsftpd and pure-ftpd
        // answer a wrong password only after a pause of a few seconds.
        m_savedTimeouts = CurrentFtpTimeouts();
        CurrentFtpTimeouts().replyMs = 10000;
        CurrentFtpTimeouts().acceptMs = 5000;
        CurrentFtpTimeouts().stallSeconds = 5;
    }

    void TearDown() override { CurrentFtpTimeouts() = m_savedTimeouts; }

private:
    FtpTimeouts m_savedTimeouts;
};

// Judged with the wizard's own FTP connection: only what the connection is
// meant to do already.
class RealServerTest : public RealServerRowTest
{
protected:

    RealFtpServer& StartServer()
    {
        RealFtpServerOptions options;
        options.home = m_served.Str();
        options.address = GetParam().address;
        m_server = std::make_unique<RealFtpServer>(GetParam().kind, options);
        return *m_server;
    }

    std::string ClosedPortAddress() const
    {
        return GetParam().address == "::1" ? "[::1]:" + std::to_string(FindFreeIpv6LoopbackPort())
                                            : "127.0.0.1:" + std::to_string(FindFreeLoopbackPort());
    }

    TempFolder m_served;
    TempFolder m_local;
    PromptRecorder m_prompts;
    std::unique_ptr<RealFtpServer> m_server;
};

TEST_P(RealServerTest, LoginOutcomes)
{
    RealFtpServer& server = StartServer();
    struct Case
    {
        const char* what;
        std::string address;
        std::string password;
        Outcome outcome;
    };
    const Case cases[] = {
        {"right password", server.Address(), server.Password(), Outcome::LoggedIn},
        {"wrong password", server.Address(), "not-" + server.Password(), Outcome::BadPassword},
        {"closed port", ClosedPortAddress(), server.Password(), Outcome::General},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ConnectOutcome(c.address, server.User(), c.password), c.outcome) << server.LogText();
    }
    EXPECT_TRUE(m_prompts.Messages().empty());
}

TEST_P(RealServerTest, DownloadAndUploadByteForByte)
{
    const std::string payload = Payload();
    m_served.WriteFile("sub dir/down load.bin", payload);
    RealFtpServer& server = StartServer();

    CAdapterFtpConnection connection;
    ASSERT_NO_THROW(connection.Connect(server.Address(), server.User(), server.Password())) << server.LogText();

    const fs::path downloaded = m_local.Path() / "downloaded.bin";
    ASSERT_TRUE(connection.GetFile("/sub dir/down load.bin", downloaded.string())) << server.LogText();
    EXPECT_EQ(ReadWholeFile(downloaded), payload);

    const fs::path upload = m_local.WriteFile("upload.bin", payload);
    ASSERT_TRUE(connection.PutFile(upload.string(), "/up load.bin")) << server.LogText();
    EXPECT_EQ(ReadWholeFile(m_served.Path() / "up load.bin"), payload);
    EXPECT_TRUE(m_prompts.Messages().empty());
}

TEST_P(RealServerTest, StopEndsEveryProcessEvenWithASessionOpen)
{
    RealFtpServer& server = StartServer();
    CAdapterFtpConnection connection;
    ASSERT_NO_THROW(connection.Connect(server.Address(), server.User(), server.Password()));
    const pid_t group = server.Group();
    const std::string work = server.WorkFolder().string();
    ASSERT_FALSE(server.Processes().empty());

    server.Stop();
    EXPECT_TRUE(RealFtpServer::ProcessesOf(group, work).empty());
}

using RealServerLifetimeTest = RealServerRowTest;

// The test process dying without its destructors must not leave the server
// running: the child below starts one, opens a session and ends at once.
TEST_P(RealServerLifetimeTest, ServerEndsWhenTheTestProcessDies)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test's child runs this test again from the start; where it
    // reports comes from the parent through the environment, and only the
    // parent makes (and removes) a folder for it.
    const char* const variable = "RQ880_ORPHAN_REPORT";
    std::optional<TempFolder> reportFolder;
    if (!std::getenv(variable))
    {
        reportFolder.emplace();
        ::setenv(variable, (reportFolder->Path() / "orphan.txt").c_str(), 1);
    }
    const fs::path report = std::getenv(variable);

    EXPECT_EXIT(
        {
            RealFtpServerOptions options;
            options.address = GetParam().address;
            RealFtpServer server(GetParam().kind, options);
            CAdapterFtpConnection connection;
            connection.Connect(server.Address(), server.User(), server.Password());
            std::ofstream(report) << server.Group() << "\n" << server.WorkFolder().string() << "\n";
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    ::unsetenv(variable);

    std::ifstream in(report);
    pid_t group = -1;
    std::string work;
    in >> group >> std::ws;
    std::getline(in, work);
    ASSERT_GT(group, 0);
    ASSERT_FALSE(work.empty());
    EXPECT_TRUE(WaitUntilGone(group, work, std::chrono::seconds(5)));
    std::error_code error;
    fs::remove_all(work, error);
}

INSTANTIATE_TEST_SUITE_P(RealServers, RealServerTest, testing::ValuesIn(AllRows()), RowName);
INSTANTIATE_TEST_SUITE_P(RealServers, RealServerLifetimeTest, testing::ValuesIn(AllRows()), RowName);
