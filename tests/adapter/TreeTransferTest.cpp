/*
 * Tests how the FTP layer lists, walks, downloads and uploads whole folder trees, plus the listing
 * parsers on their own. ReadListingLine and ParseListing are checked on literal lines in Unix,
 * MS-DOS and embedded-server styles. On a live simulated adapter, a walk builds a RemoteFileList
 * whose paths feed later Fetch calls, and PutTree or PutFile send local trees up. The adapter's
 * command log is then read back with CommandIndex and VerbsFrom to check the order of commands and
 * which ones went out. Several tests make the adapter drop, refuse or misreport data, and check
 * that local files are replaced only by whole downloads and that a login survives refusals but not
 * lost connections.
 */
#include "adapter/FtpListing.h"
#include "tests/adapter/AdapterTestFixture.h"

#include <algorithm>
#include <functional>
#include <map>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{
// Walks the whole remote tree on the login already made and returns the file paths it found, each
// absolute from /.
std::vector<std::string> AllRemoteFiles(TestConnection& connection)
{
    connection.Walk();
    return connection.Paths();
}

// Index of the first logged command that contains the text.
std::ptrdiff_t CommandIndex(const std::vector<std::string>& commands, const std::string& text)
{
    const auto it = std::find_if(commands.begin(), commands.end(),
                                 [&](const std::string& line) { return line.find(text) != std::string::npos; });
    // -1 for no match sorts below every real index, so an EXPECT_LT against a missing later
    // command fails; only the first index needs its own ASSERT_GE.
    return it == commands.end() ? -1 : it - commands.begin();
}

// Looks only at the top level of the folder, where these tests write their downloads, for any name
// containing .part-.
bool NoPartialFilesIn(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".part-") != std::string::npos)
            return false;
    return true;
}
} // namespace

TEST(FtpListingTest, UnderstandsTheLinesOfEveryCommonServer)
{
    using K = ListingLineKind;
    using E = FtpEntryKind;
    // The defaults let Ignorable and Unknown rows give only a line and a kind. Size stays empty
    // where a line has none, as with MS-DOS folders and device files.
    struct Row
    {
        const char* line;
        K kind;
        const char* name = "";
        E entry = E::File;
        std::optional<std::uint64_t> size = std::nullopt;
        const char* target = "";
    };
    // A name keeps its inner blanks and a leading dash, and loses a trailing CR. A link's name
    // stops before the arrow, and the rest becomes its target. "." comes back as an ordinary
    // entry. A device line, whose size column holds "1,   3", gives Special with no size.
    const Row rows[] = {
        {"total 12", K::Ignorable},
        {"", K::Ignorable},
        {"   ", K::Ignorable},
        // Unix, as ls -l writes it, with and without the group column.
        {"drwxr-xr-x   2 owner group     4096 Jan  1 12:00 HTML", K::Entry, "HTML", E::Folder, 4096},
        {"-rw-r--r--   1 owner group  2097152 Dec 31  1999 QRB.o", K::Entry, "QRB.o", E::File, 2097152},
        {"-rw-r--r--   1 owner    2097152 Dec 31 23:59 no group column", K::Entry, "no group column", E::File, 2097152},
        {"-rw-r--r--   1 owner group       12 Mar  5 09:15 two  inner   blanks.txt", K::Entry,
         "two  inner   blanks.txt", E::File, 12},
        // Numeric owners (vsftpd), ACL and context marks.
        {"-rw-r--r--    1 0        0               5 Dec 12 21:53 setup", K::Entry, "setup", E::File, 5},
        {"drwxr-xr-x+   3 1000     1000         4096 Dec 12 21:53 sub dir", K::Entry, "sub dir", E::Folder, 4096},
        {"-rw-r--r--.   1 ftp      ftp            0 Dec 12 21:53 empty", K::Entry, "empty", E::File, 0},
        {"lrwxrwxrwx   1 owner group        7 Mar  5 09:15 current -> HTML/v2", K::Entry, "current", E::Link, 7,
         "HTML/v2"},
        {"crw-rw-rw-   1 root root    1,   3 Jan  1 12:00 null", K::Entry, "null", E::Special},
        {"prw-r--r--   1 root root         0 Jan  1 12:00 fifo", K::Entry, "fifo", E::Special},
        {"drwxr-xr-x   2 owner group     4096 Jan  1 12:00 .", K::Entry, ".", E::Folder, 4096},
        {"-rw-r--r--   1 owner group        5 Jan  1 12:00 setup\r", K::Entry, "setup", E::File, 5},
        {"-rw-r--r--   1 owner group        5 Jan  1 12:00 -dash", K::Entry, "-dash", E::File, 5},
        // MS-DOS, with twelve- and twenty-four-hour times.
        {"01-29-97  11:32PM       <DIR>          HTML", K::Entry, "HTML", E::Folder},
        {"01-29-97  11:32PM                 1234 QRB.o", K::Entry, "QRB.o", E::File, 1234},
        {"12-31-1999  10:00AM           10 file with blanks.txt", K::Entry, "file with blanks.txt", E::File, 10},
        {"12-31-1999  23:00                 10 late.txt", K::Entry, "late.txt", E::File, 10},
        // Embedded real-time servers: size, date, time, name, <DIR> after a folder.
        {"       512 Jan-01-1980 00:00:00  HTML             <DIR>", K::Entry, "HTML", E::Folder},
        {"     71699 Dec-12-2026 21:53:38  QRB.o", K::Entry, "QRB.o", E::File, 71699},
        {"       512 Jan-01-1980 00:00:00  new images       <DIR>", K::Entry, "new images", E::Folder},
        {"        10 Jan-01-1980 00:00:00  a b.gif", K::Entry, "a b.gif", E::File, 10},
        // What a server says instead of a listing.
        {"/HTML/sub: No such file or directory", K::Unknown},
        {"garbage line", K::Unknown},
        {"01-29-97  11:32PM  notasize name", K::Unknown},
        {"site reboot", K::Unknown},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.line);
        const ListingLine read = ReadListingLine(row.line);
        ASSERT_EQ(read.kind, row.kind);
        // Only entries are checked field by field; the other kinds carry nothing to compare.
        if (row.kind == K::Entry)
        {
            EXPECT_EQ(read.entry.name, row.name);
            EXPECT_EQ(read.entry.kind, row.entry);
            EXPECT_EQ(read.entry.size, row.size);
            EXPECT_EQ(read.entry.linkTarget, row.target);
        }
    }
}

TEST(FtpListingTest, AListingIsCompleteOnlyWhenEveryLineWasUnderstood)
{
    // The total line and the blank line are ignorable, so the listing stays complete.
    const FtpListing whole = ParseListing("total 2\r\n-rw-r--r-- 1 a b 5 Jan 1 12:00 setup\r\n\r\n");
    EXPECT_TRUE(whole.Complete());
    ASSERT_EQ(whole.entries.size(), 1u);

    // An unknown line makes the listing incomplete but does not stop parsing: the entries on both
    // sides of it are kept, and the line itself is kept in unknownLines.
    const FtpListing broken =
        ParseListing("-rw-r--r-- 1 a b 5 Jan 1 12:00 A\r\nsite reboot\r\n-rw-r--r-- 1 a b 5 Jan 1 12:00 B\r\n");
    EXPECT_FALSE(broken.Complete());
    EXPECT_EQ(broken.unknownLines, std::vector<std::string>{"site reboot"});
    EXPECT_EQ(broken.entries.size(), 2u);

    // The path is the text inside the quotes, with a doubled quote read as one. A reply without
    // quotes gives nullopt.
    EXPECT_EQ(ParsePwdReply("257 \"/HTML/sub dir\" is the current directory.\r\n"), "/HTML/sub dir");
    EXPECT_EQ(ParsePwdReply("257 \"/a \"\"quoted\"\"\" is current\r\n"), "/a \"quoted\"");
    EXPECT_EQ(ParsePwdReply("257 no quotes\r\n"), std::nullopt);
}

TEST_F(AdapterTest, FileListIsBreadthFirstAndTheSameForBothListingStyles)
{
    m_root.WriteFile("version.txt", "1");
    m_root.WriteFile("setup", "2");
    m_root.WriteFile("HTML/index.html", "3");
    m_root.WriteFile("HTML/images/logo gif", "4");
    m_root.WriteFile("A/a.txt", "5");
    m_root.WriteFile("A/B/deep.txt", "6");

    std::vector<std::vector<std::string>> lists;
    // The same tree is walked once with Unix-style listings and once with MS-DOS-style ones, and
    // the two lists must match item for item.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"--msdos-listing"}})
    {
        SimulatedAdapter& adapter = StartAdapter(args);
        TestConnection connection(m_report);
        ASSERT_TRUE(connection.session.Connect(adapter.Address(), "JTV_GHI", "halyard"));
        lists.push_back(AllRemoteFiles(connection));
        EXPECT_EQ(lists.back().size(), 6u);
        EXPECT_TRUE(connection.list.Complete());
    }
    ASSERT_EQ(lists[0].size(), 6u);
    EXPECT_EQ(lists[0], lists[1]);
    // Breadth first shows as slash counts that never drop along the list: /setup (1) comes before
    // /HTML/index.html (2), which comes before /HTML/images/logo gif (3).
    const auto depth = [](const std::string& path) { return std::count(path.begin(), path.end(), '/'); };
    for (std::size_t i = 1; i < lists[0].size(); ++i)
        EXPECT_LE(depth(lists[0][i - 1]), depth(lists[0][i])) << lists[0][i - 1] << " before " << lists[0][i];
    EXPECT_NE(std::find(lists[0].begin(), lists[0].end(), "/HTML/images/logo gif"), lists[0].end());
}

TEST_F(AdapterTest, EmptyAdapterHasNoFiles)
{
    SimulatedAdapter& adapter = StartAdapter();
    TestConnection connection(m_report);
    ASSERT_TRUE(connection.session.Connect(adapter.Address(), "JTV_GHI", "halyard"));
    // A walk of an empty root is complete, because complete means every line was understood, not
    // that something was found.
    const RemoteFileList& list = connection.Walk();
    EXPECT_TRUE(list.files.empty());
    EXPECT_TRUE(list.folders.empty());
    EXPECT_TRUE(list.Complete());
}

TEST_F(AdapterTest, RemoteNamesThatCannotBeLocalNamesAreNeverHandedOut)
{
    m_root.WriteFile("setup", "s");
    // Names with "..", a backslash or a control character are left out of the walk, and leaving
    // them out marks the list incomplete, so only /setup comes back.
    m_root.WriteFile("..\\escape", "x");
    // Names that would carry a control character into the next RETR.
    m_root.WriteFile("tab\there", "x");
    m_root.WriteFile("escape\x1b[2J", "x");
    m_root.WriteFile("delete\x7f", "x");
    SimulatedAdapter& adapter = StartAdapter();
    TestConnection connection(m_report);
    ASSERT_TRUE(connection.session.Connect(adapter.Address(), "JTV_GHI", "halyard"));
    EXPECT_EQ(AllRemoteFiles(connection), std::vector<std::string>{"/setup"});
    EXPECT_FALSE(connection.list.Complete());
}

TEST_F(AdapterTest, PutTreeCreatesFoldersBeforeTheirFiles)
{
    m_local.WriteFile("a/b/c.txt", "deep");
    m_local.WriteFile("top.txt", "top");
    SimulatedAdapter& adapter = StartAdapter();
    TestConnection connection(m_report);
    ASSERT_TRUE(connection.session.Connect(adapter.Address(), "JTV_GHI", "halyard"));
    // Complete is true only when the transfer report records no failure.
    EXPECT_TRUE(connection.tree.PutTree(m_local.Str(), "/").Complete());

    const auto commands = adapter.Commands();
    // Matching is by substring, so "MKD /a" also matches "MKD /a/b". If /a/b were made first, both
    // indexes would be equal, and the strict EXPECT_LT would catch it.
    const auto mkdA = CommandIndex(commands, "MKD /a");
    const auto mkdB = CommandIndex(commands, "MKD /a/b");
    const auto storC = CommandIndex(commands, "STOR /a/b/c.txt");
    ASSERT_GE(mkdA, 0);
    EXPECT_LT(mkdA, mkdB);
    EXPECT_LT(mkdB, storC);
    EXPECT_EQ(ReadWholeFile(m_root.Path() / "a/b/c.txt"), "deep");
    EXPECT_EQ(ReadWholeFile(m_root.Path() / "top.txt"), "top");
}

TEST_F(AdapterTest, PutTreeSkipsAFolderThatExistsAndSaysSo)
{
    m_local.WriteFile("a/new.txt", "n");
    m_local.WriteFile("b.txt", "b");
    fs::create_directories(m_root.Path() / "a");
    SimulatedAdapter& adapter = StartAdapter();
    TestConnection connection(m_report);
    ASSERT_TRUE(connection.session.Connect(adapter.Address(), "JTV_GHI", "halyard"));
    // A folder that already exists on the adapter is skipped with its files, and the report is
    // marked incomplete. Files elsewhere still go up, and no box is shown.
    EXPECT_FALSE(connection.tree.PutTree(m_local.Str(), "/").Complete());
    EXPECT_FALSE(fs::exists(m_root.Path() / "a/new.txt"));
    EXPECT_EQ(ReadWholeFile(m_root.Path() / "b.txt"), "b");
    EXPECT_TRUE(m_prompts.Messages().empty());
}

TEST_F(AdapterTest, DownloadReplacesALocalFileOnlyWhenComplete)
{
    m_root.WriteFile("setup", std::string(200000, 's'));
    m_root.WriteFile("small", "new");
    // The adapter cuts the data connection for /setup after 50000 of its 200000 bytes.
    SimulatedAdapter& adapter = StartAdapter({"--drop-after-bytes", "50000", "--drop-path", "/setup"});
    const fs::path target = m_local.WriteFile("setup", "old setup");
    const fs::path small = m_local.WriteFile("small", "old");

    TestConnection connection(m_report);
    ASSERT_TRUE(connection.session.Connect(adapter.Address(), "JTV_GHI", "halyard"));
    EXPECT_TRUE(connection.Fetch("/small", small.string()));
    EXPECT_EQ(ReadWholeFile(small), "new");

    // The cut transfer leaves the old local file as it was and no temporary file behind, and the
    // lost data connection ends the login.
    EXPECT_EQ(FetchedOf(connection.Fetch("/setup", target.string())), Fetched::Failed);
    EXPECT_EQ(ReadWholeFile(target), "old setup");
    EXPECT_TRUE(NoPartialFilesIn(m_local.Path()));
    EXPECT_FALSE(connection.session.IsOpen());
}

TEST_F(AdapterTest, MissingRemoteFileIsToldApartAndKeepsTheLogin)
{
    m_root.WriteFile("version.txt", "1");
    SimulatedAdapter& adapter = StartAdapter();
    TestConnection connection(m_report);
    ASSERT_TRUE(connection.session.Connect(adapter.Address(), "JTV_GHI", "halyard"));
    const std::string local = (m_local.Path() / "setup").string();
    // A missing remote file is NoSuchFile and creates no local file. The login stays open, so the
    // same local path can then take a real download.
    EXPECT_EQ(FetchedOf(connection.Fetch("/setup", local)), Fetched::NoSuchFile);
    EXPECT_FALSE(fs::exists(local));
    EXPECT_TRUE(connection.session.IsOpen());
    EXPECT_EQ(FetchedOf(connection.Fetch("/version.txt", local)), Fetched::Ok);
}

TEST_F(AdapterTest, UploadCutShortIsAFailure)
{
    m_local.WriteFile("QRB.o", std::string(300000, 'q'));
    // The adapter cuts uploads only, after 100000 of the 300000 bytes.
    SimulatedAdapter& adapter = StartAdapter({"--drop-after-bytes", "100000", "--drop-direction", "stor"});
    TestConnection connection(m_report);
    ASSERT_TRUE(connection.session.Connect(adapter.Address(), "JTV_GHI", "halyard"));
    // An upload cut short is a failure and, like a cut download, ends the login.
    EXPECT_FALSE(connection.tree.PutFile((m_local.Path() / "QRB.o").string(), "/QRB.o"));
    EXPECT_FALSE(connection.session.IsOpen());
}

TEST_F(AdapterTest, NothingWithAControlCharacterReachesTheWire)
{
    m_root.WriteFile("setup", "s");
    SimulatedAdapter& adapter = StartAdapter();
    TestConnection connection(m_report);
    ASSERT_TRUE(connection.session.Connect(adapter.Address(), "JTV_GHI", "halyard"));
    const std::string local = m_local.WriteFile("page.html", "<html/>").string();

    struct Row
    {
        const char* what;
        std::function<bool()> attempt;
    };
    // Each attempt puts CR, LF, tab or DEL into a command or a name. Each must be refused before
    // anything is sent, so the login stays open and no second command follows on the same line.
    const Row rows[] = {
        {"raw command",
         [&] { return connection.session.SendCommand("site ffs sync\r\nsite reboot") == CommandOutcome::Accepted; }},
        {"folder creation", [&] { return connection.tree.CreateFolder("/A\r\nsite reboot").has_value(); }},
        {"upload", [&] { return connection.tree.PutFile(local, "/a\r\nSITE FFS FORMAT").has_value(); }},
        {"download", [&] { return connection.Fetch("/setup\r\nsite reboot", local + ".copy").has_value(); }},
        {"listing", [&] { return connection.tree.ListFolder("/HTML\nsite reboot/").has_value(); }},
        {"tab", [&] { return connection.tree.CreateFolder("/a\tb").has_value(); }},
        {"delete character", [&] { return connection.tree.CreateFolder("/a\x7f").has_value(); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(row.attempt());
        // Refused here, not by the adapter: the login goes on.
        EXPECT_TRUE(connection.session.IsOpen());
    }
    (void)connection.commands.SyncFlashFileSystem();
    connection.session.Close();

    // The log must show nothing of the refused attempts, and no MKD or STOR at all, since every
    // folder creation and upload here was refused.
    for (const std::string& command : adapter.Commands())
    {
        EXPECT_EQ(command.find("reboot"), std::string::npos) << command;
        EXPECT_EQ(command.find("FORMAT"), std::string::npos) << command;
        EXPECT_EQ(command.find("MKD"), std::string::npos) << command;
        EXPECT_EQ(command.find("STOR"), std::string::npos) << command;
    }
    // Only the well-formed sync went out, and USER was sent once, so no refusal forced a new
    // login.
    EXPECT_EQ(adapter.CountCommands("site ffs sync"), 1);
    EXPECT_EQ(adapter.CountCommands("USER"), 1);
    EXPECT_EQ(adapter.Restarts(), 0);
}

TEST_F(AdapterTest, PutTreeSendsNothingWhenAnyLocalNameCannotBeSent)
{
    m_local.WriteFile("a.txt", "fine");
    m_local.WriteFile("HTML/index.html", "fine");
    m_local.WriteFile("HTML/x\r\nsite reboot", "smuggled");
    SimulatedAdapter& adapter = StartAdapter();
    TestConnection connection(m_report);
    ASSERT_TRUE(connection.session.Connect(adapter.Address(), "JTV_GHI", "halyard"));

    // PlanUpload checks every local name before anything is sent and fails on one that cannot be
    // sent, giving its full local path as the detail.
    const Result<UploadPlan> plan = PlanUpload(m_local.Str(), "/");
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().detail, m_local.Str() + "/HTML/x\r\nsite reboot");

    // Because planning fails, PutTree sends nothing, not even the folders and files whose names
    // are fine, and the root stays empty.
    EXPECT_FALSE(connection.tree.PutTree(m_local.Str(), "/").Complete());
    EXPECT_TRUE(connection.session.IsOpen());
    EXPECT_FALSE(adapter.SawCommand("MKD"));
    EXPECT_FALSE(adapter.SawCommand("STOR"));
    EXPECT_FALSE(adapter.SawCommand("site reboot"));
    EXPECT_TRUE(fs::is_empty(m_root.Path()));
}

TEST_F(AdapterTest, FailuresNameTheFileAndWhatTheAdapterAnswered)
{
    m_local.WriteFile("a.txt", "a");
    m_local.WriteFile("HTML/index.html", "i");
    SimulatedAdapter& adapter = StartAdapter({"--refuse", "STOR /HTML/index.html"});
    TestConnection connection(m_report);
    ASSERT_TRUE(connection.session.Connect(adapter.Address(), "JTV_GHI", "halyard"));

    // The one refused STOR is recorded with its remote path, the server-failure code and the
    // adapter's own words, while a.txt still goes up.
    const TransferReport report = connection.tree.PutTree(m_local.Str(), "/");
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].subject, "/HTML/index.html");
    EXPECT_EQ(report.failures[0].code, FTP_ERROR_SERVER_FAILURE_REPLY);
    EXPECT_NE(report.failures[0].reply.find("550 Flash file system busy."), std::string::npos);
    EXPECT_EQ(ReadWholeFile(m_root.Path() / "a.txt"), "a");
    // Refused, not lost: the login goes on.
    EXPECT_TRUE(connection.session.IsOpen());

    // A failed fetch also sets LastError, with the remote path as subject and the 550 reply.
    EXPECT_EQ(FetchedOf(connection.Fetch("/no such file", (m_local.Path() / "x").string())), Fetched::NoSuchFile);
    EXPECT_EQ(connection.session.LastError().subject, "/no such file");
    EXPECT_NE(connection.session.LastError().reply.find("550"), std::string::npos);
}

namespace
{
// The command words of the log lines from `first` on ("JTV_GHI PORT 1,2" -> "PORT").
std::map<std::string, int> VerbsFrom(const std::vector<std::string>& commands, std::size_t first)
{
    std::map<std::string, int> verbs;
    for (std::size_t i = first; i < commands.size(); ++i)
    {
        // Drops the first word of the line, then keeps the next word as the verb. A line with no
        // blank is kept whole, because find gives npos, and npos + 1 wraps to 0.
        const std::string line = commands[i].substr(commands[i].find(' ') + 1);
        ++verbs[line.substr(0, line.find(' '))];
    }
    return verbs;
}
} // namespace

TEST_F(AdapterTest, EachListedDownloadSendsOnlyItsDataConnectionAndItsTransfer)
{
    m_root.WriteFile("setup", "s");
    m_root.WriteFile("QRB.o", std::string(300000, 'q'));
    m_root.WriteFile("HTML/a.htm", "a");
    m_root.WriteFile("HTML/images/b.gif", "bb");
    SimulatedAdapter& adapter = StartAdapter();
    TestConnection connection(m_report);
    ASSERT_TRUE(connection.session.Connect(adapter.Address(), "JTV_GHI", "halyard"));
    ASSERT_EQ(AllRemoteFiles(connection).size(), 4u);

    // The listing gave every size: no SIZE, no change of folder, and the
    // binary type once, when the listings' text type was left.
    const std::size_t listed = adapter.Commands().size();
    // Each path is fetched to a file named after its last part. The four names differ, so no
    // download overwrites another.
    for (const std::string& remote : connection.Paths())
        EXPECT_TRUE(connection.Fetch(remote, (m_local.Path() / fs::path(remote).filename()).string())) << remote;
    // Four files give four PORT and RETR pairs and one TYPE, for binary after the text-type
    // listings. No SIZE or CWD is sent, because the listing gave every size.
    EXPECT_EQ(VerbsFrom(adapter.Commands(), listed), (std::map<std::string, int>{{"PORT", 4}, {"RETR", 4}, {"TYPE", 1}}));
    EXPECT_EQ(ReadWholeFile(m_local.Path() / "QRB.o"), std::string(300000, 'q'));
}

TEST_F(AdapterTest, AnUnlistedDownloadAsksItsSizeOnceTheTypeIsSet)
{
    m_root.WriteFile("setup", "ip=dhcp");
    SimulatedAdapter& adapter = StartAdapter();
    TestConnection connection(m_report);
    ASSERT_TRUE(connection.session.Connect(adapter.Address(), "JTV_GHI", "halyard"));
    const std::size_t before = adapter.Commands().size();
    EXPECT_EQ(FetchedOf(connection.Fetch("/setup", (m_local.Path() / "setup").string())), Fetched::Ok);
    EXPECT_EQ(ReadWholeFile(m_local.Path() / "setup"), "ip=dhcp");

    const auto commands = adapter.Commands();
    EXPECT_EQ(VerbsFrom(commands, before),
              (std::map<std::string, int>{{"PORT", 1}, {"RETR", 1}, {"SIZE", 1}, {"TYPE", 1}}));
    // SIZE in the binary type, which some servers insist on.
    EXPECT_LT(CommandIndex(commands, "TYPE I"), CommandIndex(commands, "SIZE /setup"));
    EXPECT_LT(CommandIndex(commands, "SIZE /setup"), CommandIndex(commands, "RETR /setup"));
}

TEST_F(AdapterTest, ADownloadIsWholeOnlyWithExactlyTheAnnouncedSize)
{
    // The size to hold the download against comes from the listing or, for
    // a file fetched without one, from SIZE; a server whose data differs
    // from either, by more or by fewer bytes, gets no file written.
    m_root.WriteFile("setup", std::string(5000, 's'));
    // Four runs: the adapter sends more or fewer bytes than it announced, with the size known
    // either from the listing or from SIZE.
    for (const char* lie : {"--longer-than-announced", "--shorter-than-announced"})
    {
        for (const bool listed : {true, false})
        {
            SCOPED_TRACE(std::string(lie) + (listed ? ", listed" : ", unlisted"));
            SimulatedAdapterOptions options;
            options.root = m_root.Str();
            options.script = SimulatedAdapterOptions::kHostileScript;
            options.extraArgs = {lie, "/setup"};
            // A local adapter rather than the fixture's, so each run can use the hostile script
            // and start and stop its own adapter.
            SimulatedAdapter adapter(options);
            TestConnection connection(m_report);
            ASSERT_TRUE(connection.session.Connect(adapter.Address(), "JTV_GHI", "halyard"));
            if (listed)
            {
                ASSERT_EQ(AllRemoteFiles(connection).size(), 1u);
            }
            const fs::path local = m_local.Path() / "setup";
            EXPECT_EQ(FetchedOf(connection.Fetch("/setup", local.string())), Fetched::Failed);
            EXPECT_FALSE(fs::exists(local));
            EXPECT_TRUE(NoPartialFilesIn(m_local.Path()));
            // SIZE is sent only when no listing gave the size.
            EXPECT_EQ(adapter.CountCommands("SIZE"), listed ? 0 : 1);
            adapter.Stop();
        }
    }
}
