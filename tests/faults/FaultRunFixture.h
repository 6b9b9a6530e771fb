/*
 * Runs each row of kRows as one parameterised test, the parameter being the row's index. SetUp
 * shortens the FTP time-outs, arms a watchdog that records a hang, and moves into a fresh current
 * folder. Prepare builds the adapter tree, package, archives and server address the row asks for,
 * and takes the snapshots the later checks compare against, so it must come before Operate and
 * ExpectNothingLost. Operate walks the wizard through the row's operation, with Phase wrapping
 * each user step to collect its boxes. TearDown joins the phases, final page lines and adapter
 * commands into the row's report line and records it whether the row passed or failed.
 */
#pragma once
// Every operation of the wizard run whole, from the access page to the final
// page, against the simulated adapter with one fault (or one bad input) at a
// time. Each row checks three things: the user was told (the boxes shown and
// the lines on the final page), nothing was lost (the adapter's setup and
// files, the user's earlier archive, the user's files beside the program and
// in the current folder, no working folder left), and the wizard came back
// (the run returned, the sheet takes input again, no other window is up).
// Each row adds its line to faults-report.txt in the working directory.
#include "pages/ControlIds.h"
#include "tests/faults/FaultReport.h"
#include "tests/faults/FaultRow.h"
#include "tests/faults/RowWatchdog.h"
#include "tests/pages/UpdateTestSupport.h"
#include "tests/support/ExpectedBox.h"
#include "tests/support/LoopbackPort.h"

#include "procedures/FirmwareProcedures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace fault_runs
{
using namespace control_ids;
using namespace update_test;

// Far beyond any row's own time-outs: only a run that never returns meets it.
constexpr std::chrono::seconds kRowLimit{90};

// Names are taken in table order, so the report's row index is the same as GetParam.
inline std::vector<std::string> RowNames()
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kRowCount; ++i)
        names.emplace_back(kRows[i].name);
    return names;
}

inline std::string Join(const std::vector<std::string>& parts, const char* separator)
{
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : separator) + part;
    return text;
}

// A box as the report names it: its string id, or the start of its text.
inline std::string BoxLabel(const std::string& text)
{
    // Tries every string id from IDS_SOCKETS_INIT_FAILED to IDS_FIRMWARE_INCOMPLETE. A box whose
    // headline equals one of these strings is named by its number, with any detail in parentheses.
    // Empty strings are skipped, so that they cannot match an empty headline.
    for (unsigned id = IDS_SOCKETS_INIT_FAILED; id <= IDS_FIRMWARE_INCOMPLETE; ++id)
    {
        if (!LoadString(id).empty() && LoadString(id) == PromptRecorder::Headline(text))
        {
            const std::string detail = PromptRecorder::Detail(text);
            return std::to_string(id) + (detail.empty() ? "" : " (" + detail + ")");
        }
    }
    // Otherwise the report shows the first 48 characters with CR and LF turned into blanks, so the
    // report line stays a single line; "..." marks a longer text.
    std::string start = text.substr(0, 48);
    std::replace(start.begin(), start.end(), '\r', ' ');
    std::replace(start.begin(), start.end(), '\n', ' ');
    return "\"" + start + (text.size() > 48 ? "...\"" : "\"");
}

inline std::string LineLabels(const std::vector<std::string>& lines)
{
    std::vector<std::string> labels;
    for (const std::string& line : lines)
        labels.push_back(BoxLabel(line));
    return labels.empty() ? "none" : Join(labels, ", ");
}

// Everything below root: files with their content, folders as "<folder>".
inline std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    std::error_code ec;
    // The error_code form keeps the walk from throwing; an error ends it with what was gathered so
    // far.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    {
        // Keys are relative paths with forward slashes, such as "HTML/sub/page.html".
        const std::string name = fs::relative(it->path(), root).generic_string();
        entries[name] = it->is_directory() ? "<folder>" : ReadWholeFile(it->path());
    }
    return entries;
}

inline std::vector<ZipMember> Members(const std::map<std::string, std::string>& files)
{
    std::vector<ZipMember> members;
    for (const auto& [name, content] : files)
        members.push_back({name, content});
    return members;
}

class FaultRunTest : public UpdateFixture, public testing::WithParamInterface<std::size_t>
{
protected:
    const FaultRow& Row() const { return kRows[GetParam()]; }

    void SetUp() override
    {
        UpdateFixture::SetUp();
        // Shorter still than the page tests': a row that meets a silent
        // adapter gives up in seconds.
        ScopedFtpTimeouts::Timeouts().connectMs = 1500;
        ScopedFtpTimeouts::Timeouts().replyMs = 2000;
        ScopedFtpTimeouts::Timeouts().acceptMs = 1500;
        ScopedFtpTimeouts::Timeouts().stallSeconds = 1;
        // The report path is fixed while the current path is still the test's working directory,
        // before the switch to the temporary folder below.
        m_report = std::make_unique<FaultReport>(fs::current_path() / "faults-report.txt", RowNames());
        m_started = std::chrono::steady_clock::now();
        // The callback runs only if the row outlives kRowLimit. It records a hang line naming the
        // step last set by Phase, which is why m_step is atomic.
        m_watchdog = std::make_unique<RowWatchdog>(kRowLimit, [this] {
            m_report->Record(GetParam(), std::string("[failed] ") + Row().name + " | hung in step \"" +
                                             m_step.load() + "\": did not come back within " +
                                             std::to_string(kRowLimit.count()) + " s");
        });
        // Saved before switching, so that TearDown can return here.
        m_savedCurrentFolder = fs::current_path();
        // The sentinel is written before Prepare's snapshot, so that a run that removes or changes
        // it in the current folder is caught.
        m_currentFolder.WriteFile("sentinel.txt", "the user's file in the current folder\n");
        fs::current_path(m_currentFolder.Path());
    }

    void TearDown() override
    {
        // Disarmed first, so time spent in teardown is never reported as a hang.
        m_watchdog.reset();
        // Leaves the temporary current folder before anything else is cleaned up.
        fs::current_path(m_savedCurrentFolder);
        UpdateFixture::TearDown();
        m_listener.reset();

        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
        char took[32];
        std::snprintf(took, sizeof took, "%.1f s", seconds);
        // Stays empty when NoteFinalPage was never reached, for example after a fatal failure
        // early in Operate.
        const std::string finalPage = m_finalLines.empty() ? "not reached" : m_finalLines;
        std::string line = std::string(HasFailure() ? "[failed] " : "[passed] ") + Row().name + " | " +
                           Join(m_phases, " / ") + " | final page: " + finalPage + " | " + m_commands + " | " + took;
        if (HasFailure())
            line += " | first failure: " + FirstFailure();
        // This replaces the row's earlier line in the report, including one from an earlier run.
        m_report->Record(GetParam(), line);
        std::printf("%s\n", line.c_str());
    }

    static std::string FirstFailure()
    {
        const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
        for (int i = 0; i < result->total_part_count(); ++i)
        {
            const testing::TestPartResult& part = result->GetTestPartResult(i);
            if (part.failed())
            {
                std::string summary = part.summary();
                std::replace(summary.begin(), summary.end(), '\n', ' ');
                // Only the first failed part is kept, with its newlines flattened and cut to 200
                // characters, so the report line stays one line.
                return summary.substr(0, 200);
            }
        }
        return {};
    }

    // Runs one step of the user's and records the boxes it brought up.
    std::vector<std::string> Phase(const char* name, const std::function<void()>& step)
    {
        m_step = name;
        // Boxes are taken by position in the recorder's list, so only those raised during this
        // step are counted.
        const std::size_t before = prompts.Messages().size();
        step();
        std::vector<std::string> shown;
        for (std::size_t i = before; i < prompts.Messages().size(); ++i)
            shown.push_back(prompts.Messages()[i].text);
        // The same box several times in a row is named once, with a count.
        std::vector<std::string> labels;
        int repeats = 0;
        for (std::size_t i = 0; i < shown.size(); ++i)
        {
            // A run of equal boxes is folded together. For example A, A, A, B: at i = 0 and i = 1
            // the next box is the same, so repeats becomes 2. At i = 2 the next box differs, so "A
            // x3" is pushed and repeats goes back to 0. At i = 3 "B" is pushed.
            if (i + 1 < shown.size() && shown[i + 1] == shown[i])
            {
                ++repeats;
                continue;
            }
            labels.push_back(BoxLabel(shown[i]) + (repeats ? " x" + std::to_string(repeats + 1) : ""));
            repeats = 0;
        }
        // A step that raised no box is shown as "-".
        m_phases.push_back(std::string(name) + ": " + (labels.empty() ? "-" : Join(labels, ", ")));
        return shown;
    }

    // The wizard after an operation: it takes input, and the sheet is the
    // only window on screen.
    void ExpectCameBack(const char* after)
    {
        EXPECT_TRUE(sheet->isEnabled()) << after;
        // The sheet's title must be the only visible window title, so a leftover box or progress
        // window fails the check.
        EXPECT_EQ(VisibleWindowTitles(), std::vector<std::string>{sheet->windowTitle().toStdString()}) << after;
        EXPECT_EQ(SelectionProgress(), nullptr) << after;
        EXPECT_EQ(UpdateProgress(), nullptr) << after;
    }

    void NewWizard()
    {
        NewSheet();
        sheet->show();
        ProcessEvents();
        // An ASSERT inside a helper returns only from the helper, so callers check HasFatalFailure
        // afterwards.
        ASSERT_TRUE(Next()) << "the intro page offers Next";
        ASSERT_EQ(sheet->GetActivePage(), &Access());
    }

    // Closes the wizard as the user would from where it stands.
    void CloseWizard()
    {
        if (!sheet)
            return;
        // The final page offers only Finish; every other page is left by Cancel.
        ClickSheet(sheet->GetActivePage() == &FinalPage() ? CPropertySheet::IdFinish : CPropertySheet::IdCancel);
        EXPECT_FALSE(sheet->isVisible()) << "the wizard closes";
    }

    // Access page: name, password, Verify Connection.
    bool Verify(const std::vector<Box>& expected)
    {
        // m_server comes from Prepare: the simulated adapter's address, a name that never
        // resolves, or a closed loopback port.
        SetText(Access(), kNameEdit, m_server);
        SetText(Access(), kPasswordEdit, Row().password);
        const auto shown = Phase("verify", [&] { EXPECT_TRUE(TryClick(Access(), kVerifyButton)); });
        ExpectBoxes(shown, expected, "verify");
        ExpectCameBack("verify");
        // Verified only when the last expected box is IDS_VERIFIED, and an empty list means not
        // verified. Next must be usable exactly in the verified case.
        const bool verified = !expected.empty() && expected.back().id == IDS_VERIFIED;
        EXPECT_EQ(Verified(), verified);
        EXPECT_EQ(Usable(CPropertySheet::IdNext), verified);
        return verified;
    }

    // Access page's Next: on to the selection page.
    void LeaveAccessPage(const std::vector<Box>& expected)
    {
        const auto shown = Phase("access Next", [&] { EXPECT_TRUE(Next()); });
        ExpectBoxes(shown, expected, "access Next");
        ExpectCameBack("access Next");
        ASSERT_EQ(sheet->GetActivePage(), &Selection());
        // When Update is not offered, both package versions must read "Unknown" and the choice
        // must have fallen to Backup, at index 1.
        EXPECT_EQ(Selection().GetDlgItem(kUpdateOption)->isEnabled(), Row().updateOffered);
        if (!Row().updateOffered)
        {
            EXPECT_EQ(Model().packageBootRom.Format(), "Unknown");
            EXPECT_EQ(Model().packageFirmware.Format(), "Unknown");
            EXPECT_EQ(Operation(), 1) << "Backup is chosen instead";
        }
    }

    std::vector<std::string> RunBackup(const fs::path& archive)
    {
        return Phase("backup", [&] {
            EXPECT_TRUE(TryClick(Selection(), kBackupOption));
            SetText(Selection(), kBackupEdit, archive.string());
            EXPECT_TRUE(Next());
        });
    }

    std::vector<std::string> RunUpdate(bool bootRom)
    {
        return Phase(bootRom ? "update" : "firmware update", [&] {
            // A failed ASSERT ends only the step's lambda; Phase still records the boxes shown up
            // to then.
            ASSERT_EQ(Operation(), 0) << "Update is chosen";
            ASSERT_TRUE(Next());
            ASSERT_EQ(sheet->GetActivePage(), &Page());
            if (bootRom)
            {
                ASSERT_TRUE(Button(kBootRomBox)->isEnabled());
                Tick(kBootRomBox);
            }
            Tick(kFirmwareBox);
            ASSERT_TRUE(Next());
        });
    }

    std::vector<std::string> RunRestore(const fs::path& archive)
    {
        return Phase("restore", [&] {
            EXPECT_TRUE(TryClick(Selection(), kRestoreOption));
            SetText(Selection(), kRestoreEdit, archive.string());
            ASSERT_TRUE(Next());
            // A restore refused on the selection page leaves the sheet there, and the remaining
            // clicks would hit the wrong page.
            if (sheet->GetActivePage() != &Page())
                return; // stopped on the selection page
            EXPECT_FALSE(Button(kBootRomBox)->isEnabled()) << "a backup holds no boot ROM image";
            Tick(kFirmwareBox);
            ASSERT_TRUE(Next());
        });
    }

    void NoteFinalPage()
    {
        // Each call appends its lines, so a round trip reads "X then Y".
        const std::string lines = sheet->GetActivePage() == &FinalPage() ? LineLabels(ResultLines()) : "not reached";
        m_finalLines = m_finalLines.empty() ? lines : m_finalLines + " then " + lines;
    }

    // The adapter, the package, the user's files and archives, as the row
    // wants them.
    void Prepare()
    {
        const FaultRow& row = Row();
        // Files of the user's beside the program; ExpectNothingLost requires them unchanged after
        // every row.
        m_programFolder.WriteFile("My Files/notes.txt", "the user's own notes\n");
        m_programFolder.WriteFile("My Files/deep/data.bin", std::string(1000, '\x01'));

        // The Empty tree leaves the adapter root with nothing in it; every other tree starts from
        // the sample.
        if (row.tree != AdapterTree::Empty)
            MakeSample("--adapter '" + m_adapterRoot.Str() + "'");
        if (row.tree == AdapterTree::NoSetup)
            fs::remove(m_adapterRoot.Path() / "setup");
        if (row.tree == AdapterTree::WithBlanks)
        {
            m_adapterRoot.WriteFile("HTML/user manual.html", "<html>manual</html>\n");
            m_adapterRoot.WriteFile("HTML/two  blanks.html", "<html>two</html>\n");
            m_adapterRoot.WriteFile("HTML/new images/a b.gif", std::string(700, 'b'));
        }
        if (row.tree == AdapterTree::WithLinks)
        {
            m_adapterRoot.WriteFile("HTML/sub/page.html", "<html>sub</html>\n");
            // Relative links to a file, to a folder and back up to HTML, the last of which makes a
            // loop for any walk that follows links.
            fs::create_symlink("sub/page.html", m_adapterRoot.Path() / "HTML/page link.html");
            fs::create_symlink("sub", m_adapterRoot.Path() / "HTML/folder link");
            fs::create_symlink("..", m_adapterRoot.Path() / "HTML/sub/up");
        }
        // Taken after the tree is complete and before any server starts, so Untouched and the
        // setup check compare against the adapter as the row set it up.
        m_adapterBefore = ReadTree(m_adapterRoot.Path());

        m_package = MakePackage();
        switch (row.package)
        {
        case PackageInput::Sample:
            break;
        case PackageInput::NotAZip:
            std::ofstream(m_package, std::ios::trunc) << "only its name says that this is a zip\n";
            break;
        case PackageInput::Truncated:
        {
            const std::string bytes = ReadWholeFile(m_package);
            // Keeps the first half of the bytes: a 10,000-byte zip becomes 5,000.
            std::ofstream(m_package, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
            break;
        }
        case PackageInput::NoBootRomText:
        {
            auto files = ZipFiles(m_package);
            files.erase("bootrom.txt");
            WriteZip(m_package, Members(files));
            break;
        }
        case PackageInput::DamagedMember:
            DamageZipMember(m_package, "QRB.o");
            break;
        case PackageInput::CommandInName:
        {
            std::vector<ZipMember> members = Members(ZipFiles(m_package));
            // A folder member whose name holds CR LF and a command.
            members.push_back({"HTML\r\nsite reboot/", "", ZipMember::Kind::Folder});
            WriteZip(m_package, members);
            break;
        }
        }

        if (row.server == Server::Adapter)
        {
            std::vector<std::string> args = row.sim;
            if (row.treeDropPercent)
            {
                // The image goes first and counts; then the tree, whose share
                // is what the row names.
                std::size_t tree = 0;
                // The tree's share is the total size of the files expected after the update with
                // the adapter's own setup. For example, a 200,000-byte BURNROM, a 50,000-byte tree
                // and 40 give a cut at 220,000 bytes of upload.
                for (const auto& [name, content] : ExpectedAfterUpdate(m_package, AdapterSetup()))
                    tree += content.size();
                const std::size_t cut = ZipFiles(m_package).at("BURNROM").size() +
                                        tree * static_cast<std::size_t>(row.treeDropPercent) / 100;
                args.insert(args.end(), {"--drop-after-bytes", std::to_string(cut), "--drop-direction", "stor"});
            }
            StartAdapterAsIs(args);
            m_server = m_adapter->Address();
            // For a never-return row, a SilentListener on the adapter's port is created when
            // onRestartWait runs; ExpectNothingLost then checks how many connections it accepted.
            if (std::find(args.begin(), args.end(), "--never-return") != args.end())
                onRestartWait = [this] { m_listener = std::make_unique<SilentListener>(m_adapter->Port(), true); };
        }
        else if (row.server == Server::NeverResolves)
        {
            // Names under .invalid are reserved and never resolve.
            m_server = "rq880.invalid";
        }
        else
        {
            m_server = "127.0.0.1:" + std::to_string(FindFreeLoopbackPort());
        }

        const fs::path mine = m_programFolder.Path() / "My Files";
        // The default target; Earlier puts a small archive there, and the other cases move the
        // target to a missing folder, a path below a file, a folder, or a file that is no zip.
        m_archive = mine / "rq880-backup.zip";
        switch (row.backup)
        {
        case BackupTarget::NoEarlier:
            break;
        case BackupTarget::Earlier:
            WriteZip(m_archive, {{"notes.txt", "kept from an earlier backup"}, {"setup", "setup of an earlier day"}});
            break;
        case BackupTarget::MissingFolder:
            m_archive = mine / "no such folder" / "rq880-backup.zip";
            break;
        case BackupTarget::BelowAFile:
            m_archive = mine / "notes.txt" / "rq880-backup.zip";
            break;
        case BackupTarget::AFolder:
            m_archive = mine / "deep";
            break;
        case BackupTarget::NotAZip:
            m_archive = mine / "notes.txt";
            break;
        }

        m_restoreArchive = mine / "restore.zip";
        // The process id keeps the zip slip file names of two rows running at once apart.
        m_slipName = "rq880-slip-" + std::to_string(::getpid()) + ".txt";
        if (row.op == Op::Restore)
        {
            const TempFolder older;
            // Built from a second sample with firmware 1.01 and a setup of its own, without
            // errlog.txt, so a restored adapter can be told apart from the original.
            MakeSample("--adapter '" + older.Str() + "' --firmware 1.01");
            auto files = ReadTree(older.Path());
            files.erase("errlog.txt");
            files["setup"] = "hostname=from-an-older-backup\r\n";
            if (row.restore == RestoreInput::NoVersionFile)
                files.erase("version.txt");
            std::vector<ZipMember> members = Members(files);
            if (row.restore == RestoreInput::ZipSlip)
            {
                // Two members that climb out of the tree; ExpectNothingLost checks that neither
                // file appears one or two folders above the program folder.
                members.push_back({"../" + m_slipName, "one level up"});
                members.push_back({"HTML/../../../" + m_slipName, "two levels up"});
            }
            if (row.restore == RestoreInput::CommandInName)
            {
                members.push_back({"A\r\nsite reboot/", "", ZipMember::Kind::Folder});
                members.push_back({"B\r\nSITE FFS FORMAT/page.html", "<html/>"});
            }
            if (row.restore == RestoreInput::Encrypted)
            {
                for (ZipMember& member : members)
                    member.encrypted = member.name == "QRB.o";
            }
            WriteZip(m_restoreArchive, members);
            if (row.restore == RestoreInput::DamagedMember)
                DamageZipMember(m_restoreArchive, "QRB.o");
        }

        if (row.programFolderIsAFile)
        {
            // The program folder is pointed at a regular file, so anything the wizard would put
            // beside the program meets a file where it expects a folder.
            const fs::path file = m_programFolder.WriteFile("wizard", "a program, not a folder\n");
            SetProgramFolderForTesting(file.string());
        }

        // Taken last, after every file of the user's is written, so only changes made by the run
        // show up.
        m_programBefore = Snapshot(m_programFolder.Path());
        m_currentBefore = Snapshot(m_currentFolder.Path());
    }

    std::string AdapterSetup() const
    {
        const auto it = m_adapterBefore.find("setup");
        // Empty when the adapter had no setup file; the callers treat an empty setup as none.
        return it == m_adapterBefore.end() ? std::string() : it->second;
    }

    static std::map<std::string, std::string> ZipFilesOrNone(const fs::path& archive)
    {
        try
        {
            return ZipFiles(archive);
        }
        catch (const std::exception&)
        {
            return {};
        }
    }

    // What a complete backup of the adapter puts into an archive.
    std::map<std::string, std::string> BackupOfAdapter() const
    {
        std::map<std::string, std::string> files;
        for (const auto& [name, content] : m_adapterBefore)
        {
            // A complete backup holds QRB.o, setup, startup, version.txt and the HTML tree, and
            // nothing else of the adapter's, such as errlog.txt.
            if (name == "QRB.o" || name == "setup" || name == "startup" || name == "version.txt" ||
                name.rfind("HTML/", 0) == 0)
                files[name] = content;
        }
        return files;
    }

    void Operate()
    {
        const FaultRow& row = Row();
        NewWizard();
        if (HasFatalFailure())
            return;
        // Stops after Verify for Verify rows and whenever verification failed; the installed
        // versions are checked only when the row names them.
        if (!Verify(row.verifyBoxes) || row.op == Op::Verify)
        {
            if (row.installedBootRom)
            {
                EXPECT_EQ(Model().installedBootRom.Format(), row.installedBootRom);
            }
            if (row.installedFirmware)
            {
                EXPECT_EQ(Model().installedFirmware.Format(), row.installedFirmware);
            }
            return;
        }
        LeaveAccessPage(row.nextBoxes);
        // Catches an ASSERT that failed inside LeaveAccessPage, such as the sheet not reaching the
        // selection page.
        if (HasFatalFailure() || row.op == Op::Survey)
            return;

        std::vector<std::string> shown;
        switch (row.op)
        {
        case Op::Backup:
            shown = RunBackup(m_archive);
            break;
        case Op::Update:
            shown = RunUpdate(true);
            break;
        case Op::Restore:
            shown = RunRestore(m_restoreArchive);
            break;
        case Op::RoundTrip:
        {
            shown = RunBackup(m_archive);
            ExpectCameBack("backup");
            ASSERT_EQ(sheet->GetActivePage(), &FinalPage());
            EXPECT_EQ(ResultLines(), Lines({IDS_RESULT_BACKUP}));
            EXPECT_EQ(TreeDifference(ZipFiles(m_archive), BackupOfAdapter()), "");
            NoteFinalPage();
            CloseWizard();
            // The restore reads the archive the backup just wrote.
            m_restoreArchive = m_archive;
            // The mark is taken before the second wizard, so the boxes checked against the row are
            // all of the second wizard's, its verify box included, and none of the backup's.
            const std::size_t mark = prompts.Messages().size();
            NewWizard();
            if (HasFatalFailure())
                return;
            Verify({kVerified});
            LeaveAccessPage({});
            RunRestore(m_restoreArchive);
            shown.clear();
            for (std::size_t i = mark; i < prompts.Messages().size(); ++i)
                shown.push_back(prompts.Messages()[i].text);
            break;
        }
        // Verify and Survey rows returned earlier.
        default:
            break;
        }
        ExpectBoxes(shown, row.boxes, "operation");
        ExpectCameBack("the operation");
        if (row.reachesFinalPage)
        {
            EXPECT_EQ(sheet->GetActivePage(), &FinalPage());
            EXPECT_EQ(ResultLines(), ExpectedLines());
        }
        else
        {
            // An operation that was stopped leaves the sheet on the selection page.
            EXPECT_EQ(sheet->GetActivePage(), &Selection()) << "the wizard stays where the operation was stopped";
        }
        NoteFinalPage();
    }

    std::vector<std::string> ExpectedLines() const
    {
        std::vector<std::string> lines;
        for (unsigned id : Row().lines)
            lines.push_back(LoadString(id));
        return lines;
    }

    void ExpectNothingLost()
    {
        const FaultRow& row = Row();
        const auto after = ReadTree(m_adapterRoot.Path());

        // The user's files beside the program and in the current folder,
        // the earlier archive among them; only a backup that completed may
        // have written its archive.
        const bool backupWritten = (row.op == Op::Backup || row.op == Op::RoundTrip) &&
                                   std::find(row.lines.begin(), row.lines.end(), IDS_RESULT_BACKUP) != row.lines.end();
        auto programBefore = m_programBefore;
        auto programAfter = Snapshot(m_programFolder.Path());
        // The archive is left out of both snapshots when a backup may have written it. Round trips
        // are always included, since their backup step was required to reach the final page.
        if (backupWritten || row.op == Op::RoundTrip)
        {
            const std::string archive = fs::relative(m_archive, m_programFolder.Path()).generic_string();
            programBefore.erase(archive);
            programAfter.erase(archive);
            EXPECT_EQ(TreeDifference(ZipFiles(m_archive), BackupOfAdapter()), "")
                << "the archive holds the adapter's files and nothing else";
        }
        EXPECT_EQ(TreeDifference(programAfter, programBefore), "") << "beside the program";
        EXPECT_EQ(TreeDifference(Snapshot(m_currentFolder.Path()), m_currentBefore), "") << "in the current folder";
        // The zip slip files must exist neither one nor two levels above the program folder.
        EXPECT_FALSE(fs::exists(m_programFolder.Path().parent_path() / m_slipName));
        EXPECT_FALSE(fs::exists(m_programFolder.Path().parent_path().parent_path() / m_slipName));

        // The adapter.
        if (!AdapterSetup().empty())
        {
            const auto setup = after.find("setup");
            // Whenever the adapter had a setup, it must end byte for byte the same in every
            // outcome, SetupKept included.
            EXPECT_TRUE(setup != after.end() && setup->second == AdapterSetup()) << "the adapter's own setup";
        }
        switch (row.after)
        {
        case After::Untouched:
            EXPECT_EQ(TreeDifference(after, m_adapterBefore), "");
            break;
        case After::UntouchedButImage:
        {
            auto withoutImage = after;
            // The boot ROM image is dropped from the comparison, since it may have been uploaded
            // before the fault.
            withoutImage.erase("BURNROM");
            EXPECT_EQ(TreeDifference(withoutImage, m_adapterBefore), "");
            break;
        }
        case After::Updated:
            EXPECT_EQ(TreeDifference(after, ExpectedAfterUpdate(m_package, AdapterSetup())), "");
            break;
        case After::Restored:
        {
            auto expected = ZipFiles(m_restoreArchive);
            // The archive's files, with the adapter's own setup in place of the archive's whenever
            // the adapter had one.
            if (!AdapterSetup().empty())
                expected["setup"] = AdapterSetup();
            EXPECT_EQ(TreeDifference(after, expected), "");
            break;
        }
        case After::SetupKept:
            // Only the setup check above applies to a half-written flash file system.
            break;
        }
        if (m_adapter)
        {
            for (const std::string& command : row.sent)
                EXPECT_TRUE(m_adapter->SawCommand(command)) << "sent: " << command;
            for (const std::string& command : row.notSent)
                EXPECT_FALSE(m_adapter->SawCommand(command)) << "not sent: " << command;
            if (row.bootAfter)
            {
                EXPECT_EQ(m_adapter->BootVersion(), row.bootAfter);
            }
        }

        // The restart wait happens after a burn the adapter took and after the
        // restart that ends a firmware update or a restore, and only then.
        const bool burnt = std::find(row.lines.begin(), row.lines.end(), IDS_RESULT_BOOTROM) != row.lines.end() ||
                           std::any_of(row.boxes.begin(), row.boxes.end(),
                                       [](const Box& box) { return box.id == IDS_BOOTROM_NO_RETURN; });
        // A firmware result line means the run ended with a restart.
        const bool restarted = std::find(row.lines.begin(), row.lines.end(), IDS_RESULT_FIRMWARE) != row.lines.end();
        // sleeps must hold a restart wait exactly when a burn or a restart happened, and none
        // otherwise.
        EXPECT_EQ(!sleeps.empty(), burnt || restarted) << "restart waits: " << sleeps.size();
        if (m_listener)
        {
            // Six logins after the burn, and none of the firmware procedure's
            // (the restart watch may have met the listener once, found it
            // away and stopped).
            EXPECT_GE(m_listener->AcceptedCount(), CFirmwareProcedures::kLoginAttempts);
            EXPECT_LE(m_listener->AcceptedCount(), CFirmwareProcedures::kLoginAttempts + 1);
        }
    }

    // A firmware update from a new wizard: what the message about a
    // half-written adapter tells the user to do must work.
    void RunAgain()
    {
        NewWizard();
        if (HasFatalFailure())
            return;
        Verify({kVerified});
        LeaveAccessPage({});
        if (HasFatalFailure())
            return;
        const auto shown = RunUpdate(false);
        // The run finds what the first one noted, says so, and puts the
        // adapter's own setup back from the copy.
        ExpectBoxes(shown, {kConfirm, {IDS_UNFINISHED_RESUMED, ".rq880-setup"}}, "again");
        ExpectCameBack("again");
        // A second run that resumes writes only the firmware line, with no boot ROM line.
        EXPECT_EQ(ResultLines(), Lines({IDS_RESULT_FIRMWARE}));
        NoteFinalPage();
        EXPECT_EQ(TreeDifference(ReadTree(m_adapterRoot.Path()), ExpectedAfterUpdate(m_package, AdapterSetup())), "")
            << "a second run completes the adapter with its own setup";
        CloseWizard();
    }

    void NoteCommands()
    {
        if (!m_adapter)
        {
            m_commands = "no adapter";
            return;
        }
        std::vector<std::string> notable;
        // Only commands that write to or restart the adapter are named, with a count when
        // repeated, such as "site reboot x2".
        for (const char* command : {"STOR /BURNROM", "site execute", "site ffs format", "site reboot"})
        {
            const int count = m_adapter->CountCommands(command);
            if (count)
                notable.push_back(std::string(command) + (count > 1 ? " x" + std::to_string(count) : ""));
        }
        m_commands = notable.empty() ? "adapter: nothing written" : "adapter: " + Join(notable, ", ");
    }

    std::unique_ptr<FaultReport> m_report;
    // Points to the string literals given to Phase, which live for the whole program, so the
    // watchdog can read the pointer at any time.
    std::atomic<const char*> m_step{"preparing"}; // for the watchdog's report
    std::unique_ptr<RowWatchdog> m_watchdog;
    // Set only on rows whose adapter never returns, from onRestartWait.
    std::unique_ptr<SilentListener> m_listener;
    std::chrono::steady_clock::time_point m_started;
    TempFolder m_currentFolder;
    fs::path m_savedCurrentFolder;
    std::string m_server;
    fs::path m_package;
    fs::path m_archive;
    fs::path m_restoreArchive;
    std::string m_slipName;
    std::map<std::string, std::string> m_adapterBefore;
    std::map<std::string, std::string> m_programBefore;
    std::map<std::string, std::string> m_currentBefore;
    std::vector<std::string> m_phases;
    // Joined with " then " when the final page is noted more than once.
    std::string m_finalLines;
    std::string m_commands;
};

} // namespace fault_runs
