#include "adapter/FtpError.h"
#include "adapter/FtpTimeouts.h"
#include "adapter/UploadPlan.h"
#include "platform/ProgramFolder.h"
#include "files/UnfinishedUpdate.h"
#include "procedures/FirmwareProcedures.h"
#include "procedures/UpdateRun.h"
#include "res/StringTable.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/PromptRecorder.h"
#include "tests/support/RealFtpServer.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestConnection.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TreeDifference.h"
#include "tests/support/ZipFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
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
    CSilentFtpReport report;
    CFtpSession session(report);
    const Result<> login = session.Connect(server, user, password);
    if (login)
        return Outcome::LoggedIn;
    switch (login.error().kind)
    {
    case FailureKind::Timeout:
        return Outcome::Timeout;
    case FailureKind::NameNotResolved:
        return Outcome::NameResolution;
    case FailureKind::BadPassword:
        return Outcome::BadPassword;
    default:
        return Outcome::General;
    }
}

// The message a login is told by: 0 when the server took it.
unsigned LoginId(const Result<>& login)
{
    return login ? 0u : login.error().id;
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

    RealFtpServer& StartServer(bool refusePort = false, bool showDotFiles = false)
    {
        RealFtpServerOptions options;
        options.home = m_served.Str();
        options.address = GetParam().address;
        options.refusePort = refusePort;
        options.showDotFiles = showDotFiles;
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

    RecordingFtpReport report;
    TestConnection connection(report);
    ASSERT_TRUE(connection.session.Connect(server.Address(), server.User(), server.Password())) << server.LogText();

    const fs::path downloaded = m_local.Path() / "downloaded.bin";
    ASSERT_TRUE(connection.Fetch("/sub dir/down load.bin", downloaded.string())) << server.LogText();
    EXPECT_EQ(ReadWholeFile(downloaded), payload);

    const fs::path upload = m_local.WriteFile("upload.bin", payload);
    ASSERT_TRUE(connection.tree.PutFile(upload.string(), "/up load.bin")) << server.LogText();
    EXPECT_EQ(ReadWholeFile(m_served.Path() / "up load.bin"), payload);
    EXPECT_TRUE(report.Messages().empty());
    EXPECT_TRUE(m_prompts.Messages().empty());
}

TEST_P(RealServerTest, StopEndsEveryProcessEvenWithASessionOpen)
{
    RealFtpServer& server = StartServer();
    CSilentFtpReport report;
    CFtpSession session(report);
    ASSERT_TRUE(session.Connect(server.Address(), server.User(), server.Password()));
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
            CSilentFtpReport silent;
            CFtpSession session(silent);
            (void)session.Connect(server.Address(), server.User(), server.Password());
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

// The table of checks against FTP servers that nobody here wrote: one row per
// server (vsftpd, proftpd, pure-ftpd on IPv4 and IPv6 loopback), each row
// running every check on one served tree that holds the names and links real
// adapters and real users produce. Each row prints its line of the server x
// check matrix and keeps it in realservers-matrix.txt in the working folder,
// where the rows of other processes are too.
//
// What a backup keeps of links: a link to a file is fetched as the file (its
// target's bytes under the link's name); a link to a folder is walked as the
// folder it resolves to, and a folder is walked only once, so a link to a
// folder of the tree adds nothing, and a link back up (a loop) is never
// entered twice. Nothing of a link itself is kept. Hidden files (names that
// begin with a dot) are left out of the archive.
namespace
{
// Names with blanks, brackets, "%", "#", a leading dash, UTF-8, an empty
// file and an empty folder, below relative folder `top`.
void WriteOddTree(const TempFolder& root, const std::string& top)
{
    root.WriteFile(top + "/index.html", "<html>index</html>\n");
    root.WriteFile(top + "/name with blanks.html", "<html>blanks</html>\n");
    root.WriteFile(top + "/two  blanks .html", "<html>two</html>\n");
    root.WriteFile(top + "/page[1].html", "<html>one</html>\n");
    root.WriteFile(top + "/100%.html", "<html>percent</html>\n");
    root.WriteFile(top + "/#anchor.html", "<html>hash</html>\n");
    root.WriteFile(top + "/-dash.html", "<html>dash</html>\n");
    root.WriteFile(top + "/gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac.html", "<html>utf-8</html>\n");
    root.WriteFile(top + "/empty.txt", "");
    root.WriteFile(top + "/sub dir/deep [2]/image #3.bin", Payload().substr(0, 9000));
    root.WriteFile(top + "/-a/x.txt", "a folder named like an option\n");
    fs::create_directories(root.Path() / top / "empty folder");
}

// Every regular file below root by relative path (links to files read as
// their targets, links to folders not followed), and every empty folder as
// "<name>/" with no content.
std::map<std::string, std::string> ExpectedTree(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    {
        // Lexically: fs::relative would resolve a link to its target's name.
        const std::string name = it->path().lexically_relative(root).generic_string();
        const fs::file_type type = fs::status(it->path()).type();
        const bool link = fs::is_symlink(fs::symlink_status(it->path()));
        if (type == fs::file_type::regular)
            tree[name] = ReadWholeFile(it->path());
        else if (type == fs::file_type::directory && !link && fs::is_empty(it->path()))
            tree[name + "/"] = "";
    }
    return tree;
}

// The archive's files, and its folder entries that hold nothing else.
std::map<std::string, std::string> ArchiveTree(const fs::path& archive)
{
    const auto members = ReadZip(archive);
    std::map<std::string, std::string> tree;
    for (const auto& [name, content] : members)
    {
        if (name.empty() || name.back() != '/')
        {
            tree[name] = content;
            continue;
        }
        const bool holdsSomething = std::any_of(members.begin(), members.end(), [&](const auto& member) {
            return member.first != name && member.first.compare(0, name.size(), name) == 0;
        });
        if (!holdsSomething)
            tree[name] = "";
    }
    return tree;
}


enum class Check { Login, RefusedSite, Backup, Upload, PassiveFallback, Update, Restore, Count };
const char* const kCheckNames[] = {"login",        "refused SITE", "backup", "firmware upload",
                                   "PORT refused", "update",       "restore"};

// The matrix file: one line per row, rows of other processes kept.
std::string RecordMatrixLine(const std::string& row, const std::string& line)
{
    const fs::path file = fs::current_path() / "realservers-matrix.txt";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return line;
    ::flock(fd, LOCK_EX);
    std::map<std::string, std::string> rows;
    {
        std::ifstream in(file);
        std::string text;
        while (std::getline(in, text))
            if (text.size() > 20 && text.compare(0, 6, "server") != 0 && text[0] != '-')
                rows[text.substr(0, 20)] = text;
    }
    char key[21];
    std::snprintf(key, sizeof key, "%-20s", row.c_str());
    rows[key] = line;
    std::ostringstream out;
    char header[200];
    std::snprintf(header, sizeof header, "%-20s| %-6s| %-13s| %-7s| %-16s| %-20s| %-7s| %s", "server",
                  kCheckNames[0], kCheckNames[1], kCheckNames[2], kCheckNames[3], kCheckNames[4], kCheckNames[5],
                  kCheckNames[6]);
    out << header << "\n" << std::string(std::string(header).size(), '-') << "\n";
    for (const auto& [name, text] : rows)
        out << text << "\n";
    const std::string whole = out.str();
    if (::ftruncate(fd, 0) == 0)
    {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, whole.data(), whole.size(), 0);
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return whole;
}

} // namespace

class RealServerTableTest : public RealServerTest
{
protected:
    void SetUp() override
    {
        RealServerTest::SetUp();
        SetProgramFolderForTesting(m_program.Str());
    }

    void TearDown() override
    {
        SetProgramFolderForTesting("");
        RealServerTest::TearDown();
    }

    std::string RowLabel() const
    {
        return RealFtpServer::KindName(GetParam().kind) + (GetParam().address == "::1" ? " IPv6" : " IPv4");
    }

    static int FailedParts()
    {
        const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
        int failed = 0;
        for (int i = 0; i < result->total_part_count(); ++i)
            failed += result->GetTestPartResult(i).failed() ? 1 : 0;
        return failed;
    }

    // Runs one check and notes in the matrix whether it held.
    void Run(Check check, const std::function<void()>& body)
    {
        SCOPED_TRACE(kCheckNames[static_cast<int>(check)]);
        const int before = FailedParts();
        body();
        m_outcomes[static_cast<int>(check)] = FailedParts() == before ? "pass" : "FAIL";
    }

    // The served tree: the adapter's files at the top, the odd names below
    // HTML, a link to a file, a link to a folder of the tree, a link loop,
    // and an empty folder for the upload.
    void ServeTree()
    {
        m_served.WriteFile("version.txt", "1.10\r\n");
        m_served.WriteFile("setup", "hostname=adapter\r\nip=dhcp\r\n");
        m_served.WriteFile("startup", "ld < QRB.o\r\n");
        m_served.WriteFile("QRB.o", Payload());
        m_served.WriteFile("errlog.txt", "not part of a backup\n");
        WriteOddTree(m_served, "HTML");
        m_served.WriteFile("HTML/.htaccess", "deny from all\n");
        fs::create_symlink("index.html", m_served.Path() / "HTML/file link.html");
        fs::create_symlink("sub dir", m_served.Path() / "HTML/folder link");
        fs::create_symlink("..", m_served.Path() / "HTML/sub dir/loop");
        fs::create_directories(m_served.Path() / "firmware");
    }

    void CheckLogin(const RealFtpServer& server)
    {
        struct Case
        {
            const char* what;
            std::string address;
            std::string password;
            unsigned expected; // 0: logged in
        };
        const Case cases[] = {
            {"right password", server.Address(), server.Password(), 0},
            {"wrong password", server.Address(), "not-" + server.Password(), IDS_ERR_BAD_PASSWORD},
            {"closed port", ClosedPortAddress(), server.Password(), IDS_ERR_CONNECT},
        };
        for (const Case& c : cases)
        {
            CSilentFtpReport report;
            CFtpSession session(report);
            EXPECT_EQ(LoginId(session.Connect(c.address, server.User(), c.password)), c.expected)
                << c.what << "\n" << server.LogText();
        }
    }

    void CheckRefusedSite(const RealFtpServer& server)
    {
        RecordingFtpReport report;
        TestConnection connection(report);
        ASSERT_EQ(LoginId(connection.session.Connect(server.Address(), server.User(), server.Password())), 0u);
        // No real server knows the adapter's commands: refused, and shown
        // as the server's reply (as the verification shows a refused
        // "site version"), but the login goes on.
        EXPECT_EQ(connection.commands.SyncFlashFileSystem(), CommandOutcome::Refused);
        connection.session.ReportLastFailure();
        ASSERT_EQ(report.Messages().size(), 1u);
        // The server's own failure reply, not a bare code.
        EXPECT_EQ(report.Messages()[0].rfind("5", 0), 0u) << report.Messages()[0];
        EXPECT_EQ(report.Messages()[0].find("Error #"), std::string::npos) << report.Messages()[0];
        EXPECT_TRUE(connection.session.IsOpen());
        const fs::path local = m_local.Path() / "after-site.txt";
        EXPECT_TRUE(connection.Fetch("/version.txt", local.string())) << DescribeFtpError(connection.session.LastError());
        EXPECT_EQ(ReadWholeFile(local), "1.10\r\n");
    }

    void CheckBackup(const RealFtpServer& server)
    {
        RecordingProgress progress;
        RecordingPrompts prompts;
        const fs::path archive = m_program.Path() / "backup.zip";
        CFirmwareProcedures procedures({server.Address(), server.User(), server.Password()}, progress, prompts);
        EXPECT_TRUE(procedures.BackupAdapter(archive.string())) << testing::PrintToString(prompts.Lines());
        EXPECT_EQ(prompts.Lines(), std::vector<std::string>{});
        if (!fs::exists(archive))
            return;

        auto expected = ExpectedTree(m_served.Path());
        for (auto it = expected.begin(); it != expected.end();)
        {
            const std::string& name = it->first;
            const bool hidden = name.front() == '.' || name.find("/.") != std::string::npos;
            const bool kept = !hidden && (name == "QRB.o" || name == "setup" || name == "startup" ||
                                          name == "version.txt" || name.rfind("HTML/", 0) == 0);
            it = kept ? std::next(it) : expected.erase(it);
        }
        std::string names;
        for (const auto& [name, content] : ExpectedTree(m_served.Path()))
            names += name + "\n";
        ASSERT_EQ(expected.count("HTML/file link.html"), 1u) << "the file link is among the expected files:\n" << names;
        EXPECT_EQ(TreeDifference(ArchiveTree(archive), expected), "") << server.LogText();
        // The working folder went with the backup.
        for (const auto& entry : fs::directory_iterator(m_program.Path()))
            EXPECT_EQ(entry.path().filename().string().rfind("$T$", 0), std::string::npos) << entry.path();
    }

    void CheckUpload(const RealFtpServer& server)
    {
        const TempFolder firmware;
        WriteOddTree(firmware, "HTML");
        firmware.WriteFile("QRB.o", Payload().substr(0, 50000));
        firmware.WriteFile("version.txt", "1.11\r\n");
        const Result<UploadPlan> plan = PlanUpload(firmware.Str(), "/firmware/");
        ASSERT_TRUE(plan) << plan.error().Text();

        RecordingFtpReport report;
        TestConnection connection(report);
        ASSERT_EQ(LoginId(connection.session.Connect(server.Address(), server.User(), server.Password())), 0u);
        const TransferReport written = connection.tree.PutTree(*plan);
        EXPECT_TRUE(written.Complete()) << (written.Complete() ? "" : DescribeFtpError(written.failures.front()));
        const TransferReport checked = connection.tree.CheckTree(*plan);
        EXPECT_TRUE(checked.Complete()) << (checked.Complete() ? "" : DescribeFtpError(checked.failures.front()));
        connection.session.Close();
        EXPECT_EQ(report.Messages(), std::vector<std::string>{});
        EXPECT_EQ(TreeDifference(ExpectedTree(m_served.Path() / "firmware"), ExpectedTree(firmware.Path())), "");
    }

    void CheckPassiveFallback()
    {
        m_server.reset();
        const RealFtpServer* server = &StartServer(true, true);
        RecordingFtpReport report;
        TestConnection connection(report);
        ASSERT_EQ(LoginId(connection.session.Connect(server->Address(), server->User(), server->Password())), 0u);
        const fs::path local = m_local.Path() / "passive.bin";
        EXPECT_TRUE(connection.Fetch("/QRB.o", local.string())) << DescribeFtpError(connection.session.LastError());
        EXPECT_TRUE(ReadWholeFile(local) == Payload()) << "the passive download differs";
        EXPECT_TRUE(connection.session.UsesPassiveMode());
        // The rest of the login stays passive: a listing and an upload too.
        const Result<FtpListing> listing = connection.tree.ListFolder("/HTML/");
        ASSERT_TRUE(listing.has_value());
        EXPECT_TRUE(listing->Complete());
        const fs::path upload = m_local.WriteFile("up.bin", Payload().substr(0, 2000));
        EXPECT_TRUE(connection.tree.PutFile(upload.string(), "/firmware/passive up.bin"));
        EXPECT_TRUE(ReadWholeFile(m_served.Path() / "firmware/passive up.bin") == Payload().substr(0, 2000))
            << "the passive upload differs";
        EXPECT_EQ(report.Messages(), std::vector<std::string>{});
    }

    // An update from a package, or a restore from a backup, on a server that
    // knows none of the adapter's commands: it ends at the first refused one
    // with a message that names it, before anything is written, and leaves
    // no unfinished update behind.
    void CheckNothingWrittenOnRefusal(const RealFtpServer& server, bool restore)
    {
        const TempFolder unpacked;
        unpacked.WriteFile("version.txt", "1.20\r\n");
        unpacked.WriteFile("setup", "hostname=package\r\n");
        unpacked.WriteFile("startup", "ld < QRB.o\r\n");
        unpacked.WriteFile("QRB.o", Payload().substr(0, 30000));
        unpacked.WriteFile("HTML/index.html", "<html>1.20</html>\n");
        if (!restore)
        {
            unpacked.WriteFile("bootrom.txt", "1.20\r\n");
            unpacked.WriteFile("BURNROM", "BOOTROM-VERSION:1.20\n" + Payload().substr(0, 20000));
        }
        const auto before = ExpectedTree(m_served.Path());
        RecordingProgress progress;
        RecordingPrompts prompts;
        const UpdateChoice choice{false, {}, !restore, true, restore ? "restore" : "update", {}, {}};
        const UpdateOutcome outcome =
            RunUpdate({server.Address(), server.User(), server.Password()}, choice, unpacked.Str(), true, progress, prompts);
        EXPECT_EQ(outcome.firmware, StepResult::NotDone);
        EXPECT_EQ(outcome.bootRom, StepResult::NotDone);
        const std::vector<unsigned> expected = restore ? std::vector<unsigned>{IDS_FIRMWARE_NOT_STARTED}
                                                       : std::vector<unsigned>{IDS_BOOTROM_NOT_STARTED, IDS_FIRMWARE_NOT_STARTED};
        EXPECT_EQ(prompts.Ids(), expected) << testing::PrintToString(prompts.Lines());
        for (const auto& shown : prompts.Messages())
            EXPECT_NE(shown.detail.find("site ffs sync"), std::string::npos) << "names the refused command: " << shown.detail;
        EXPECT_EQ(TreeDifference(ExpectedTree(m_served.Path()), before), "") << "nothing written\n" << server.LogText();
        CSilentFtpReport report;
        CFtpSession session(report);
        ASSERT_EQ(LoginId(session.Connect(server.Address(), server.User(), server.Password())), 0u);
        EXPECT_FALSE(FindUnfinishedUpdate(session.AdapterKey()).value_or(std::nullopt)) << "no unfinished update noted";
    }

    TempFolder m_program;
    std::string m_outcomes[static_cast<int>(Check::Count)] = {"-", "-", "-", "-", "-", "-", "-"};
};

TEST_P(RealServerTableTest, EveryCheck)
{
    ServeTree();
    // Configured, as an adapter is, to list names that begin with a dot (the
    // walk sends a plain LIST: an option word would be taken for a name by
    // servers that know no options); the archive leaves such hidden files
    // out all the same.
    RealFtpServer& server = StartServer(false, true);
    Run(Check::Login, [&] { CheckLogin(server); });
    Run(Check::RefusedSite, [&] { CheckRefusedSite(server); });
    Run(Check::Backup, [&] { CheckBackup(server); });
    Run(Check::Upload, [&] { CheckUpload(server); });
    Run(Check::Update, [&] { CheckNothingWrittenOnRefusal(server, false); });
    Run(Check::Restore, [&] { CheckNothingWrittenOnRefusal(server, true); });
    if (RealFtpServer::CanRefusePort(GetParam().kind))
        Run(Check::PassiveFallback, [&] { CheckPassiveFallback(); });
    else
        m_outcomes[static_cast<int>(Check::PassiveFallback)] = "n/a (cannot refuse)";

    char line[240];
    std::snprintf(line, sizeof line, "%-20s| %-6s| %-13s| %-7s| %-16s| %-20s| %-7s| %s", RowLabel().c_str(),
                  m_outcomes[0].c_str(), m_outcomes[1].c_str(), m_outcomes[2].c_str(), m_outcomes[3].c_str(),
                  m_outcomes[4].c_str(), m_outcomes[5].c_str(), m_outcomes[6].c_str());
    std::printf("%s", RecordMatrixLine(RowLabel(), line).c_str());
}

INSTANTIATE_TEST_SUITE_P(RealServers, RealServerTest, testing::ValuesIn(AllRows()), RowName);
INSTANTIATE_TEST_SUITE_P(RealServers, RealServerLifetimeTest, testing::ValuesIn(AllRows()), RowName);
INSTANTIATE_TEST_SUITE_P(RealServers, RealServerTableTest, testing::ValuesIn(AllRows()), RowName);
