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
// entered twice. Nothing of a link itself is kept.
#include "adapter/AdapterFtpConnection.h"
#include "adapter/FtpTimeouts.h"
#include "adapter/UploadPlan.h"
#include "platform/ProgramFolder.h"
#include "procedures/FirmwareProcedures.h"
#include "res/StringTable.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/RealFtpServer.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ZipFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using Kind = RealFtpServer::Kind;

namespace
{
struct TableRow
{
    Kind kind;
    std::string address;
};

void PrintTo(const TableRow& row, std::ostream* out)
{
    *out << RealFtpServer::KindName(row.kind) << " on " << row.address;
}

std::string TableRowName(const testing::TestParamInfo<TableRow>& info)
{
    std::string name = RealFtpServer::KindName(info.param.kind) + (info.param.address == "::1" ? "_ipv6" : "_ipv4");
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}

std::vector<TableRow> TableRows()
{
    std::vector<TableRow> rows;
    for (const char* address : {"127.0.0.1", "::1"})
        for (const Kind kind : RealFtpServer::AllKinds())
            rows.push_back({kind, address});
    return rows;
}

// Bytes that a text-mode transfer or a lost tail would change.
std::string Binary(int rounds)
{
    std::string bytes = "line\r\nline\n\r";
    bytes += std::string(1, '\0');
    for (int round = 0; round < rounds; ++round)
        for (int value = 0; value < 256; ++value)
            bytes += static_cast<char>((value * 13 + round) & 0xff);
    return bytes;
}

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
    root.WriteFile(top + "/sub dir/deep [2]/image #3.bin", Binary(40));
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

std::string Difference(const std::map<std::string, std::string>& actual,
                       const std::map<std::string, std::string>& expected)
{
    std::string text;
    for (const auto& [name, content] : expected)
    {
        const auto it = actual.find(name);
        if (it == actual.end())
            text += "missing \"" + name + "\"\n";
        else if (it->second != content)
            text += "different \"" + name + "\"\n";
    }
    for (const auto& [name, content] : actual)
        if (!expected.count(name))
            text += "extra \"" + name + "\"\n";
    return text;
}

enum class Check { Login, RefusedSite, Backup, Upload, PassiveFallback, Count };
const char* const kCheckNames[] = {"login", "refused SITE", "backup", "firmware upload", "PORT refused"};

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
    std::snprintf(header, sizeof header, "%-20s| %-6s| %-13s| %-7s| %-16s| %s", "server", kCheckNames[0],
                  kCheckNames[1], kCheckNames[2], kCheckNames[3], kCheckNames[4]);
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

class RealServerTableTest : public testing::TestWithParam<TableRow>
{
protected:
    void SetUp() override
    {
        if (const std::string why = RealFtpServer::WhyItCannotRun(GetParam().kind); !why.empty())
            GTEST_SKIP() << why;
        m_savedTimeouts = CurrentFtpTimeouts();
        // vsftpd and pure-ftpd answer a wrong password only after a pause.
        CurrentFtpTimeouts().replyMs = 10000;
        CurrentFtpTimeouts().acceptMs = 5000;
        CurrentFtpTimeouts().stallSeconds = 5;
        SetProgramFolderForTesting(m_program.Str());
    }

    void TearDown() override
    {
        SetProgramFolderForTesting("");
        CurrentFtpTimeouts() = m_savedTimeouts;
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
        m_served.WriteFile("QRB.o", Binary(400));
        m_served.WriteFile("errlog.txt", "not part of a backup\n");
        WriteOddTree(m_served, "HTML");
        fs::create_symlink("index.html", m_served.Path() / "HTML/file link.html");
        fs::create_symlink("sub dir", m_served.Path() / "HTML/folder link");
        fs::create_symlink("..", m_served.Path() / "HTML/sub dir/loop");
        fs::create_directories(m_served.Path() / "firmware");
    }

    std::unique_ptr<RealFtpServer> Start(bool refusePort)
    {
        RealFtpServerOptions options;
        options.home = m_served.Str();
        options.address = GetParam().address;
        options.refusePort = refusePort;
        return std::make_unique<RealFtpServer>(GetParam().kind, options);
    }

    std::string ClosedPortAddress() const
    {
        return GetParam().address == "::1" ? "[::1]:" + std::to_string(FindFreeIpv6LoopbackPort())
                                            : "127.0.0.1:" + std::to_string(FindFreeLoopbackPort());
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
            CAdapterFtpConnection connection;
            EXPECT_EQ(ConnectAdapter(connection, c.address, server.User(), c.password), c.expected)
                << c.what << "\n" << server.LogText();
        }
    }

    void CheckRefusedSite(const RealFtpServer& server)
    {
        CAdapterFtpConnection connection;
        std::vector<std::string> shown;
        connection.SetFailureReporter([&shown](const std::string& text) { shown.push_back(text); });
        ASSERT_EQ(ConnectAdapter(connection, server.Address(), server.User(), server.Password()), 0u);
        // No real server knows the adapter's commands: refused, and shown
        // as the server's reply, but the login goes on.
        EXPECT_EQ(connection.SendSiteCommand("site ffs sync"), "");
        EXPECT_EQ(shown.size(), 1u);
        EXPECT_TRUE(connection.IsOpen());
        const fs::path local = m_local.Path() / "after-site.txt";
        EXPECT_TRUE(connection.GetFile("/version.txt", local.string())) << DescribeFtpError(connection.LastError());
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
            const bool kept = name == "QRB.o" || name == "setup" || name == "startup" || name == "version.txt" ||
                              name.rfind("HTML/", 0) == 0;
            it = kept ? std::next(it) : expected.erase(it);
        }
        std::string names;
        for (const auto& [name, content] : ExpectedTree(m_served.Path()))
            names += name + "\n";
        ASSERT_EQ(expected.count("HTML/file link.html"), 1u) << "the file link is among the expected files:\n" << names;
        EXPECT_EQ(Difference(ArchiveTree(archive), expected), "") << server.LogText();
        // The working folder went with the backup.
        for (const auto& entry : fs::directory_iterator(m_program.Path()))
            EXPECT_EQ(entry.path().filename().string().rfind("$T$", 0), std::string::npos) << entry.path();
    }

    void CheckUpload(const RealFtpServer& server)
    {
        const TempFolder firmware;
        WriteOddTree(firmware, "HTML");
        firmware.WriteFile("QRB.o", Binary(300));
        firmware.WriteFile("version.txt", "1.11\r\n");
        UploadPlan plan;
        ASSERT_TRUE(PlanUpload(firmware.Str(), "/firmware/", plan)) << plan.problem;

        CAdapterFtpConnection connection;
        std::vector<std::string> shown;
        connection.SetFailureReporter([&shown](const std::string& text) { shown.push_back(text); });
        ASSERT_EQ(ConnectAdapter(connection, server.Address(), server.User(), server.Password()), 0u);
        const TransferReport written = connection.PutTree(plan);
        EXPECT_TRUE(written.Complete()) << (written.Complete() ? "" : DescribeFtpError(written.failures.front()));
        const TransferReport checked = connection.CheckTree(plan);
        EXPECT_TRUE(checked.Complete()) << (checked.Complete() ? "" : DescribeFtpError(checked.failures.front()));
        connection.Close();
        EXPECT_EQ(shown, std::vector<std::string>{});
        EXPECT_EQ(Difference(ExpectedTree(m_served.Path() / "firmware"), ExpectedTree(firmware.Path())), "");
    }

    void CheckPassiveFallback()
    {
        const std::unique_ptr<RealFtpServer> server = Start(true);
        CAdapterFtpConnection connection;
        std::vector<std::string> shown;
        connection.SetFailureReporter([&shown](const std::string& text) { shown.push_back(text); });
        ASSERT_EQ(ConnectAdapter(connection, server->Address(), server->User(), server->Password()), 0u);
        const fs::path local = m_local.Path() / "passive.bin";
        EXPECT_TRUE(connection.GetFile("/QRB.o", local.string())) << DescribeFtpError(connection.LastError());
        EXPECT_TRUE(ReadWholeFile(local) == Binary(400)) << "the passive download differs";
        EXPECT_TRUE(connection.UsesPassiveMode());
        // The rest of the login stays passive: a listing and an upload too.
        const std::optional<FtpListing> listing = connection.ListFolder("/HTML/");
        ASSERT_TRUE(listing.has_value());
        EXPECT_TRUE(listing->Complete());
        const fs::path upload = m_local.WriteFile("up.bin", Binary(10));
        EXPECT_TRUE(connection.PutFile(upload.string(), "/firmware/passive up.bin"));
        EXPECT_TRUE(ReadWholeFile(m_served.Path() / "firmware/passive up.bin") == Binary(10))
            << "the passive upload differs";
        EXPECT_EQ(shown, std::vector<std::string>{});
    }

    TempFolder m_served;
    TempFolder m_local;
    TempFolder m_program;
    std::string m_outcomes[static_cast<int>(Check::Count)] = {"-", "-", "-", "-", "-"};

private:
    FtpTimeouts m_savedTimeouts;
};

TEST_P(RealServerTableTest, EveryCheck)
{
    ServeTree();
    {
        const std::unique_ptr<RealFtpServer> server = Start(false);
        Run(Check::Login, [&] { CheckLogin(*server); });
        Run(Check::RefusedSite, [&] { CheckRefusedSite(*server); });
        Run(Check::Backup, [&] { CheckBackup(*server); });
        Run(Check::Upload, [&] { CheckUpload(*server); });
    }
    if (RealFtpServer::CanRefusePort(GetParam().kind))
        Run(Check::PassiveFallback, [&] { CheckPassiveFallback(); });
    else
        m_outcomes[static_cast<int>(Check::PassiveFallback)] = "n/a (cannot refuse)";

    char line[200];
    std::snprintf(line, sizeof line, "%-20s| %-6s| %-13s| %-7s| %-16s| %s", RowLabel().c_str(), m_outcomes[0].c_str(),
                  m_outcomes[1].c_str(), m_outcomes[2].c_str(), m_outcomes[3].c_str(), m_outcomes[4].c_str());
    std::printf("%s", RecordMatrixLine(RowLabel(), line).c_str());
}

INSTANTIATE_TEST_SUITE_P(RealServers, RealServerTableTest, testing::ValuesIn(TableRows()), TableRowName);
} // namespace
