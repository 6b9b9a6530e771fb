// The test-support pieces that stand in for the network: the launcher of
// the simulated adapter and the listener that never greets.
#include "tests/support/LoopbackPort.h"
#include "tests/support/SilentListener.h"
#include "tests/support/SimulatedAdapter.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UniqueFd.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>

namespace {

// A failed connect resets the handle, and the tests read an invalid result as "nothing listens on
// this port" to prove that a listener has gone away.
UniqueFd ConnectLoopback(int port)
{
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        fd.Reset();
    return fd;
}

// Bytes that arrive within the wait; "" when none came, "<eof>" when the
// peer closed.
std::string ReadSome(int fd, int waitMs)
{
    pollfd pfd{fd, POLLIN, 0};
    // A timeout (0) and a poll error (-1) both return "", so an error looks the same as silence.
    if (::poll(&pfd, 1, waitMs) <= 0)
        return {};
    char buffer[4096];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    // A recv of 0 means the peer closed the connection, and a recv error is also reported as
    // "<eof>". One call returns at most 4096 bytes, so longer text arrives over several calls.
    return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string("<eof>");
}

// Just enough of a control connection to drive the simulator by hand: the
// complete reply to each line, or "<eof>" when the connection ends.
class ControlLine
{
public:
    explicit ControlLine(int port) : m_fd(ConnectLoopback(port)) {}
    bool Connected() const { return m_fd.Valid(); }

    // Keeps reading until Complete sees a final line, so a multi-line reply such as
    // "550-...\r\n550 ...\r\n" comes back whole. Ten seconds of silence or a closed connection
    // ends the read with "<eof>" appended to whatever had already arrived.
    std::string Reply()
    {
        std::string reply;
        while (!Complete(reply))
        {
            const std::string more = ReadSome(m_fd.Get(), 10000);
            if (more.empty() || more == "<eof>")
                return reply + "<eof>";
            reply += more;
        }
        return reply;
    }

    std::string Send(const std::string& line)
    {
        const std::string text = line + "\r\n";
        // A short or failed send counts as a lost connection. MSG_NOSIGNAL stops a write to a
        // closed socket from raising SIGPIPE and ending the test process.
        if (::send(m_fd.Get(), text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
            return "<eof>";
        return Reply();
    }

private:
    // A reply ends with a line whose code is followed by a blank.
    static bool Complete(const std::string& reply)
    {
        if (!reply.ends_with("\r\n"))
            return false;
        // Searching from size-3 skips the trailing "\r\n", so start lands on the last line: in
        // "550-a\r\n550 b\r\n" that line is "550 b\r\n".
        const auto previous = reply.size() >= 3 ? reply.rfind("\r\n", reply.size() - 3) : std::string::npos;
        const size_t start = previous == std::string::npos ? 0 : previous + 2;
        // The last line needs a three-character code, a blank and "\r\n" (at least six
        // characters), and its fourth character must be a blank rather than the "-" of a continued
        // line. For example, "550 b\r\n" has start 0 and reply[3] == ' ', so it is complete.
        return reply.size() - start >= 6 && reply[start + 3] == ' ';
    }

    UniqueFd m_fd;
};

bool ProcessGone(pid_t pid)
{
    // Signal 0 only probes whether the process exists. Only ESRCH counts as gone, so a process
    // that exists but refuses the signal (EPERM) is not reported as gone.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The expected log shows each command after the user who sent it ("-" before login), with the
// password masked. SawCommand is expected to match regardless of case, and CountCommands("site")
// counts both site commands.
TEST(SimulatedAdapterTest, RunsTheSimulatorAndReportsWhatItSaw)
{
    SimulatedAdapterOptions options;
    options.bootVersion = "1.07b";
    options.restartSeconds = 0.2;
    SimulatedAdapter adapter(options);
    EXPECT_EQ(adapter.Address(), "127.0.0.1:" + std::to_string(adapter.Port()));
    EXPECT_EQ(adapter.BootVersion(), "1.07b");
    EXPECT_EQ(adapter.Restarts(), 0);

    ControlLine control(adapter.Port());
    ASSERT_TRUE(control.Connected());
    EXPECT_TRUE(control.Reply().starts_with("220 "));
    EXPECT_TRUE(control.Send("USER rq880").starts_with("331 "));
    EXPECT_TRUE(control.Send("PASS secret").starts_with("230 "));
    EXPECT_NE(control.Send("site version").find("Boot:1.07b\""), std::string::npos);
    // The reboot is expected to drop the connection without a reply, which Send reports as
    // "<eof>".
    EXPECT_EQ(control.Send("site reboot"), "<eof>");
    EXPECT_EQ(adapter.Restarts(), 1);
    EXPECT_TRUE(adapter.WaitUntilBack());

    const std::vector<std::string> expected = {"- USER rq880", "rq880 PASS ****", "rq880 site version",
                                               "rq880 site reboot"};
    EXPECT_EQ(adapter.Commands(), expected);
    EXPECT_TRUE(adapter.SawCommand("SITE VERSION"));
    EXPECT_FALSE(adapter.SawCommand("site ffs"));
    EXPECT_EQ(adapter.CountCommands("site"), 2);
}

TEST(SimulatedAdapterTest, WorksOnTheGivenRootWithExtraSwitches)
{
    TempFolder root;
    root.WriteFile("HTML/index.html", "<html/>");
    root.WriteFile("setup", "ip=dhcp");
    SimulatedAdapterOptions options;
    options.root = root.Str();
    options.adminPassword = "pw 2";
    options.extraArgs = {"--refuse", "site ffs sync"};
    SimulatedAdapter adapter(options);

    ControlLine control(adapter.Port());
    control.Reply();
    control.Send("USER rq880");
    EXPECT_TRUE(control.Send("PASS pw 2").starts_with("230 "));
    EXPECT_EQ(control.Send("site ffs sync"),
              "550-site ffs sync refused by the adapter.\r\n550 Flash file system busy.\r\n");
    EXPECT_TRUE(control.Send("site ffs format").starts_with("200 "));
    EXPECT_TRUE(std::filesystem::is_empty(root.Path()));
}

TEST(SimulatedAdapterTest, LeavesNothingBehind)
{
    pid_t pid = -1;
    int port = 0;
    std::filesystem::path work;
    {
        SimulatedAdapter adapter;
        pid = adapter.Pid();
        port = adapter.Port();
        work = adapter.WorkFolder();
        ASSERT_GT(pid, 0);
        EXPECT_FALSE(ProcessGone(pid));
        EXPECT_TRUE(std::filesystem::exists(work));
        adapter.Stop();
        EXPECT_TRUE(ProcessGone(pid));
        // The second Stop shows that stopping twice is harmless. Once the scope ends, the work
        // folder is expected to be removed and the port to refuse connections.
        adapter.Stop();
    }
    EXPECT_TRUE(ProcessGone(pid));
    EXPECT_FALSE(std::filesystem::exists(work));
    EXPECT_FALSE(ConnectLoopback(port).Valid());
}

TEST(SimulatedAdapterTest, AFailedStartThrowsWithTheSimulatorsWords)
{
    SimulatedAdapterOptions options;
    options.extraArgs = {"--host", "192.0.2.1"};
    try
    {
        SimulatedAdapter adapter(options);
        FAIL() << "the simulator started on a non-loopback address";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_NE(std::string(error.what()).find("not a loopback address"), std::string::npos) << error.what();
    }
}

TEST(SimulatedAdapterTest, StartsTheHostileServerOnRequest)
{
    SimulatedAdapterOptions options;
    options.script = SimulatedAdapterOptions::kHostileScript;
    options.extraArgs = {"--not-ftp-greeting", "SSH-2.0-OpenSSH_9.2p1"};
    SimulatedAdapter adapter(options);

    const UniqueFd fd = ConnectLoopback(adapter.Port());
    ASSERT_TRUE(fd.Valid());
    EXPECT_EQ(ReadSome(fd.Get(), 5000), "SSH-2.0-OpenSSH_9.2p1\r\n");
    ::send(fd.Get(), "USER rq880\r\n", 12, MSG_NOSIGNAL);
    // The hostile server greets with non-FTP text, then stays silent to commands while still
    // logging them.
    EXPECT_EQ(ReadSome(fd.Get(), 300), "");
    EXPECT_EQ(adapter.Commands(), std::vector<std::string>{"- USER rq880"});
}

TEST(SimulatedAdapterTest, ALineSmuggledIntoANameStaysInsideItsCommand)
{
    SimulatedAdapter adapter;
    ControlLine control(adapter.Port());
    control.Reply();
    control.Send("USER rq880");
    control.Send("PASS secret");
    control.Send("MKD /A\nsite reboot");
    control.Send("MKD /B\tx\\y");
    // The embedded newline and tab are expected to be logged escaped as \n and \t, with the
    // backslash doubled. So the smuggled "site reboot" is never logged as its own command and
    // never runs, and Restarts stays 0.
    EXPECT_EQ(adapter.Commands(), (std::vector<std::string>{"- USER rq880", "rq880 PASS ****",
                                                            "rq880 MKD /A\\nsite reboot", "rq880 MKD /B\\tx\\\\y"}));
    EXPECT_FALSE(adapter.SawCommand("site reboot"));
    EXPECT_EQ(adapter.Restarts(), 0);
}

TEST(SilentListenerTest, AcceptsAndStaysSilent)
{
    int port = 0;
    UniqueFd client;
    {
        SilentListener listener;
        port = listener.Port();
        EXPECT_EQ(listener.Address(), "127.0.0.1:" + std::to_string(port));
        client = ConnectLoopback(port);
        ASSERT_TRUE(client.Valid());
        ::send(client.Get(), "USER rq880\r\n", 12, MSG_NOSIGNAL);
        // Waits up to 1000 × 5 ms (five seconds) for the listener's accept thread to count the
        // connection.
        for (int i = 0; i < 1000 && listener.AcceptedCount() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(listener.AcceptedCount(), 1);
        EXPECT_EQ(ReadSome(client.Get(), 200), "");
    }
    // Destroying the listener is expected to close the accepted connection, so the client sees
    // end-of-file.
    EXPECT_EQ(ReadSome(client.Get(), 5000), "<eof>");
    EXPECT_FALSE(ConnectLoopback(port).Valid());
}

TEST(LoopbackPortTest, FindsABindablePort)
{
    // The port must be in range and still free to bind on loopback right after it is returned.
    const int port = FindFreeLoopbackPort();
    ASSERT_GT(port, 0);
    ASSERT_LT(port, 65536);
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
}

} // namespace
