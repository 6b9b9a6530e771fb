// Times the firmware procedures against the simulated adapter: a backup
// (download and archive) against lftp mirror + zip -r, a firmware update
// (format, upload, reboot) against lftp mirror -R, and the backup's peak
// memory with a 64 MB "QRB.o". Each runs on an adapter that answers at once
// and on a slow one (every reply and every data connection late, the data
// at a limited rate); for the slow one the floor is printed beside each
// figure: the bytes at the rate plus the exchanges the work needs times the
// delay, counted from the adapter's command log. Prints figures only.

#include "platform/ProgressWindow.h"
#include "adapter/FtpSession.h"
#include "adapter/RemoteTree.h"
#include "bench/BenchFolder.h"
#include "bench/BenchTiming.h"
#include "bench/SyntheticTree.h"
#include "bench/WireCount.h"
#include "files/BackupArchive.h"
#include "pages/WizardProgress.h"
#include "pages/WizardPrompts.h"
#include "procedures/FirmwareProcedures.h"
#include "platform/BlockingSleep.h"
#include "platform/ProgramFolder.h"
#include "tests/support/PromptRecorder.h"
#include "tests/support/SimulatedAdapter.h"
#include "tests/support/TestConnection.h"

#include <QApplication>
#include <QtGlobal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace
{
constexpr int kLargeRepetitions = 3;
constexpr double kTimeGoal = 1.10;
constexpr double kSlowTimeGoal = 0.80;
constexpr double kFloorGoal = 1.15;
constexpr double kExchangesPerFileGoal = 2.0;
constexpr double kMemoryGoalMiB = 64;
constexpr std::uintmax_t kLargeFileSize = 64ull * 1024 * 1024;
const char* const kUser = "JTV_GHI";
const char* const kPassword = "halyard";

// How the simulated adapter answers: at once, or as a slow device does.
struct Profile
{
    const char* name;
    int delayMs;     // every reply and every data connection's opening
    int rateKiB;     // data connections, both ways; 0: as fast as it goes
    int repetitions; // timed runs
};
constexpr Profile kLoopback{"loopback", 0, 0, 7};
// Few runs: one backup takes some seconds at this rate.
constexpr Profile kSlow{"slow adapter", 5, 1000, 3};

SessionAccount Account(const SimulatedAdapter& adapter)
{
    return {adapter.Address(), kUser, kPassword};
}

bool Backup(const SimulatedAdapter& adapter, CProgressWindow& window, const fs::path& archive)
{
    window.SetProgressRange(0, 100, 1);
    CWizardProgress progress(window);
    CWizardPrompts prompts;
    return CFirmwareProcedures(Account(adapter), progress, prompts).BackupAdapter(archive.string(), true).has_value();
}

bool Update(const SimulatedAdapter& adapter, CProgressWindow& window, const fs::path& folder)
{
    window.SetProgressRange(0, 100, 1);
    CWizardProgress progress(window);
    CWizardPrompts prompts;
    return CFirmwareProcedures(Account(adapter), progress, prompts)
               .UpdateFirmware(folder.string())
               .value_or(StepResult::NotDone) == StepResult::Done;
}

bool RunLftp(const SimulatedAdapter& adapter, const std::string& mirror, const fs::path& folder)
{
    const std::vector<std::string> args = {"lftp", "-c",
                                           "set ftp:passive-mode off; open -u " + std::string(kUser) + "," +
                                               kPassword + " 127.0.0.1:" + std::to_string(adapter.Port()) + "; " +
                                               mirror};
    std::string errors;
    if (RunProgram(args, folder, &errors))
        return true;
    std::printf("ERROR: lftp %s: %s\n", mirror.c_str(), errors.c_str());
    return false;
}

// The same work by hand: download, pack the five members, drop the download.
bool LftpAndZip(const SimulatedAdapter& adapter, const fs::path& download, const fs::path& archive)
{
    if (!RunLftp(adapter, "mirror / " + download.string(), download.parent_path()))
        return false;
    std::vector<std::string> zip = {"zip", "-q", "-r", archive.string()};
    zip.insert(zip.end(), std::begin(kBackupMembers), std::end(kBackupMembers));
    std::string errors;
    const bool ok = RunProgram(zip, download, &errors);
    if (!ok)
        std::printf("ERROR: zip: %s\n", errors.c_str());
    std::error_code ec;
    fs::remove_all(download, ec);
    return ok;
}

void CheckArchive(const char* what, const fs::path& archive, const fs::path& scratch, const TreeSummary& expected)
{
    std::error_code ec;
    fs::remove_all(scratch, ec);
    if (!ExtractArchive(archive.string(), scratch.string()))
    {
        std::printf("ERROR: %s cannot be unpacked\n", what);
        return;
    }
    const TreeSummary got = SummarizeTree(scratch);
    if (!(got == expected))
        std::printf("ERROR: %s holds %ju files, %ju bytes; expected %ju files, %ju bytes\n", what, got.files,
                    got.bytes, expected.files, expected.bytes);
    fs::remove_all(scratch, ec);
}

void WaitUntilBack(const SimulatedAdapter& adapter)
{
    if (!adapter.WaitUntilBack(std::chrono::seconds(20)))
        std::printf("ERROR: the simulated adapter did not come back from its reboot\n");
}

// What both the backup and the update work on.
struct Work
{
    fs::path tree, root, package, download, ours, theirs, scratch;
    TreeSummary expected;
    CProgressWindow& progress;
};

// The command-log lines of one client's last try.
struct LogSlice
{
    explicit LogSlice(const SimulatedAdapter& watched) : adapter(watched) {}

    const SimulatedAdapter& adapter;
    std::size_t first = 0;
    std::vector<std::string> lines;

    void Mark() { first = adapter.Commands().size(); }
    void Take() { lines = adapter.Commands(); }

    // RQ880_BENCH_WIRE_DIR=DIR keeps each client's last try as DIR/NAME.log.
    void Keep(const std::string& name) const
    {
        const char* folder = std::getenv("RQ880_BENCH_WIRE_DIR");
        if (!folder || !*folder)
            return;
        std::ofstream out(fs::path(folder) / (name + ".log"));
        for (std::size_t i = first; i < lines.size(); ++i)
            out << lines[i] << '\n';
    }
};

std::string Label(const char* what, const Profile& profile)
{
    return std::string(what) + (profile.delayMs ? ", slow" : "");
}

// What one small file costs on an adapter beyond its bytes, measured.
struct SmallFileCosts
{
    double downloadMs = -1;
    double uploadMs = -1;
};

// One small file down and up by turns, on one login, after a listing that
// gave its size: its data connection's set-up and its transfer with every
// wait the server adds to them.
SmallFileCosts MeasureSmallFile(const SimulatedAdapter& adapter, const Work& work, int repetitions)
{
    CSilentFtpReport report;
    CFtpSession session(report);
    CRemoteTree tree(session);
    if (!session.Connect(adapter.Address(), kUser, kPassword))
    {
        std::printf("ERROR: no login for the small-file figures\n");
        return {};
    }
    const RemoteFileList list = tree.Walk();
    const auto listed = std::find_if(list.files.begin(), list.files.end(),
                                     [](const CRemoteWalk::File& file) { return file.path == "/version.txt"; });
    const std::optional<std::uint64_t> size = listed != list.files.end() ? listed->size : std::nullopt;
    std::error_code ec;
    fs::create_directories(work.scratch, ec);
    const std::string local = (work.scratch / "version.txt").string();
    const std::string source = (work.tree / "version.txt").string();
    const PairedTimes times =
        MedianPair(repetitions, {{}, [&] { return tree.FetchFile("/version.txt", local, size).has_value(); }},
                   {{}, [&] { return tree.PutFile(source, "/version.txt").has_value(); }});
    session.Close();
    fs::remove_all(work.scratch, ec);
    std::printf("%-20s one small file: download %.1f ms, upload %.1f ms (each its data connection and its "
                "transfer; two exchanges would be %.0f ms)\n",
                "slow adapter", times.ours, times.theirs, 2.0 * kSlow.delayMs);
    return {times.ours, times.theirs};
}

// Exchanges per file on the wire, ours against the goal and the tool's
// beside it; on the slow adapter also the floor of ours and of the tool,
// and the bound that the measured cost of a small file sets.
void ReportWire(const std::string& what, const Profile& profile, const SmallFileCosts& small, double oursMs,
                const WireCount& ours, std::uint64_t oursBytes, double theirsMs, const WireCount& theirs,
                std::uint64_t theirsBytes, const char* tool)
{
    const bool perFileMet = ours.files > 0 && ours.PerFile() <= kExchangesPerFileGoal + 0.05;
    std::printf("%-20s on the wire: ours %d commands, %d files, %.2f per file (goal %.0f) %s;   %s %d commands, "
                "%d files, %.2f per file\n",
                what.c_str(), ours.commands, ours.files, ours.PerFile(), kExchangesPerFileGoal,
                perFileMet ? "met" : "MISSED", tool, theirs.commands, theirs.files, theirs.PerFile());
    if (!profile.delayMs)
        return;
    const double rate = profile.rateKiB * 1024.0;
    const double floor = FloorMs(ours, oursBytes, rate, profile.delayMs);
    const double theirsFloor = FloorMs(theirs, theirsBytes, rate, profile.delayMs);
    if (oursMs < 0)
        return;
    const double ratio = oursMs / floor;
    std::printf("%-20s floor %.1f ms (%ju bytes at %d KiB/s + %d exchanges x %d ms): ours/floor %.2f (goal <= "
                "%.2f) %s;   %s/its floor %.2f\n",
                what.c_str(), floor, static_cast<std::uintmax_t>(oursBytes), profile.rateKiB,
                ours.RequiredExchanges(), profile.delayMs, ratio, kFloorGoal, ratio <= kFloorGoal ? "met" : "MISSED",
                tool, theirsMs > 0 ? theirsMs / theirsFloor : -1.0);
    if (small.downloadMs < 0 || small.uploadMs < 0)
        return;
    const double bound = BoundMs(ours, oursBytes, rate, profile.delayMs, small.downloadMs, small.uploadMs);
    const double theirsBound = BoundMs(theirs, theirsBytes, rate, profile.delayMs, small.downloadMs, small.uploadMs);
    std::printf("%-20s bound with each file at the small file's measured cost: %.1f ms: ours/bound %.2f;   "
                "%s/its bound %.2f\n",
                what.c_str(), bound, oursMs / bound, tool, theirsMs > 0 ? theirsMs / theirsBound : -1.0);
}

void TimeBackup(const SimulatedAdapter& adapter, const Profile& profile, const Work& work, const SmallFileCosts& small)
{
    LogSlice oursLog(adapter), theirsLog(adapter);
    const PairedTimes backup = MedianPair(profile.repetitions,
                                          {[&] {
                                               fs::remove(work.ours);
                                               oursLog.Mark();
                                           },
                                           [&] { return Backup(adapter, work.progress, work.ours); },
                                           [&] { oursLog.Take(); }},
                                          {[&] {
                                               fs::remove(work.theirs);
                                               theirsLog.Mark();
                                           },
                                           [&] { return LftpAndZip(adapter, work.download, work.theirs); },
                                           [&] { theirsLog.Take(); }});
    const std::string what = Label("backup", profile);
    oursLog.Keep(what + " ours");
    theirsLog.Keep(what + " lftp");
    ReportRatio(what.c_str(), backup.ours, "lftp + zip -r", backup.theirs,
                profile.delayMs ? kSlowTimeGoal : kTimeGoal);
    ReportWire(what, profile, small, backup.ours, CountWire(oursLog.lines, oursLog.first), work.expected.bytes,
               backup.theirs, CountWire(theirsLog.lines, theirsLog.first), work.expected.bytes, "lftp");
    CheckArchive("our backup", work.ours, work.scratch, work.expected);
    CheckArchive("zip's backup", work.theirs, work.scratch, work.expected);
}

// The update ends by waiting for the adapter's restart and reading the
// versions it comes back with; the figure ends where that wait begins (the
// adapter's restart is not the program's time), and the sleep in its place
// waits only until the simulated adapter is back.
void TimeUpdate(const SimulatedAdapter& adapter, const Profile& profile, const Work& work, const SmallFileCosts& small)
{
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> waitBegan;
    Clock::time_point workEnded;
    SetBlockingSleepForTesting([&](int) {
        if (!waitBegan)
            waitBegan = Clock::now();
        WaitUntilBack(adapter);
    });
    LogSlice oursLog(adapter), theirsLog(adapter);
    // The update finds the adapter as it was before (its tree in place, for
    // the format to clear); lftp is given an empty one, as it would not
    // send files the adapter has already. An update uses up its unpacked
    // folder (the wizard unpacks afresh each time), so each round gets a
    // fresh copy.
    const int restartsBefore = adapter.Restarts();
    const PairedTimes update = MedianPair(
        profile.repetitions,
        {[&] {
             WaitUntilBack(adapter);
             CopyTree(work.tree, work.root);
             CopyTree(work.tree, work.package);
             waitBegan.reset();
             oursLog.Mark();
         },
         [&] {
             const bool ok = Update(adapter, work.progress, work.package);
             workEnded = Clock::now();
             return ok;
         },
         [&] { oursLog.Take(); },
         [&] {
             return waitBegan ? std::chrono::duration<double, std::milli>(workEnded - *waitBegan).count() : 0.0;
         }},
        {[&] {
             WaitUntilBack(adapter);
             EmptyFolder(work.root);
             CopyTree(work.tree, work.package);
             theirsLog.Mark();
         },
         [&] { return RunLftp(adapter, "mirror -R " + work.package.string() + " /", work.package.parent_path()); },
         [&] { theirsLog.Take(); }});
    WaitUntilBack(adapter);
    const std::string what = Label("firmware update", profile);
    oursLog.Keep(what + " ours");
    theirsLog.Keep(what + " lftp");
    ReportRatio(what.c_str(), update.ours, "lftp mirror -R", update.theirs,
                profile.delayMs ? kSlowTimeGoal : kTimeGoal);
    // Ours downloads the adapter's setup file before it formats.
    std::error_code ec;
    const std::uint64_t setupBytes = fs::file_size(work.tree / "setup", ec);
    ReportWire(what, profile, small, update.ours, CountWire(oursLog.lines, oursLog.first, "SITE REBOOT"),
               work.expected.bytes + setupBytes, update.theirs, CountWire(theirsLog.lines, theirsLog.first),
               work.expected.bytes, "lftp");
    if (adapter.Restarts() - restartsBefore != profile.repetitions + 1)
        std::printf("ERROR: %d reboots for %d updates\n", adapter.Restarts() - restartsBefore,
                    profile.repetitions + 1);
    CopyTree(work.tree, work.package);
    Update(adapter, work.progress, work.package);
    WaitUntilBack(adapter);
    const TreeSummary updated = SummarizeTree(work.root);
    if (!(updated == work.expected))
        std::printf("ERROR: the adapter holds %ju files, %ju bytes after our update; expected %ju, %ju\n",
                    updated.files, updated.bytes, work.expected.files, work.expected.bytes);
}

// The offscreen platform's remarks (no runtime folder, no size hints) would
// only clutter the figures; real faults still get through.
void DropQtChatter(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

void ReportBoxes(const PromptRecorder& prompts)
{
    for (const MessagePrompt& box : prompts.Messages())
        std::printf("ERROR: message box \"%s\": %s\n", box.caption.c_str(), box.text.c_str());
}
} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    PreferMemoryTempFolder();
    qInstallMessageHandler(DropQtChatter);
    CBenchFolder work;
    const fs::path tree = work.Path() / "tree";
    const fs::path root = work.Path() / "root";
    const fs::path largeRoot = work.Path() / "large-root";
    const fs::path package = work.Path() / "package";
    const fs::path download = work.Path() / "download";
    const fs::path ours = work.Path() / "ours.zip";
    const fs::path theirs = work.Path() / "theirs.zip";
    const fs::path scratch = work.Path() / "scratch";
    BuildSyntheticTree(tree);
    CopyTree(tree, root);
    CopyTree(tree, package);
    CopyTree(tree, largeRoot);
    WriteLargeFile(largeRoot / "QRB.o", kLargeFileSize);
    // The backup's working folder, made beside the program, goes where
    // lftp's download goes, so that both write to the same file system.
    SetProgramFolderForTesting(work.Path().string());
    const TreeSummary expected = SummarizeTree(tree);
    const TreeSummary expectedLarge = SummarizeTree(largeRoot);

    SimulatedAdapterOptions options;
    options.root = root.string();
    options.restartSeconds = 0.1;
    SimulatedAdapterOptions largeOptions;
    largeOptions.root = largeRoot.string();
    SimulatedAdapter largeAdapter(largeOptions);
    std::printf("tree: %ju files, %ju bytes (large variant: %ju bytes); %d timed runs each (%d with the large "
                "variant), median\n",
                expected.files, expected.bytes, expectedLarge.bytes, kLoopback.repetitions, kLargeRepetitions);

    // The peak is measured first, in children of a process that has not
    // made its own application object yet: each child makes everything the
    // backup needs itself, the baseline child the same minus the backup.
    const auto backupChild = [&](bool runBackup) {
        return RunInChild([&] {
            QApplication application(argc, argv);
            PromptRecorder prompts;
            CProgressWindow progress(nullptr, "Backup Progress", false);
            const bool ok = !runBackup || Backup(largeAdapter, progress, ours);
            ReportBoxes(prompts);
            return ok && prompts.Messages().empty();
        });
    };
    const ChildPeak baseline = backupChild(false);
    const ChildPeak peak = backupChild(true);
    ReportPeak("backup, 64 MB QRB.o", peak, baseline, kMemoryGoalMiB);
    CheckArchive("our backup with the 64 MB QRB.o", ours, scratch, expectedLarge);
    fs::remove(ours);

    QApplication application(argc, argv);
    PromptRecorder prompts;
    CProgressWindow progress(nullptr, "Backup Progress", false);
    const Work paths{tree, root, package, download, ours, theirs, scratch, expected, progress};

    const PairedTimes largeBackup = MedianPair(
        kLargeRepetitions, {[&] { fs::remove(ours); }, [&] { return Backup(largeAdapter, progress, ours); }},
        {[&] { fs::remove(theirs); }, [&] { return LftpAndZip(largeAdapter, download, theirs); }});
    ReportRatio("backup, 64 MB QRB.o", largeBackup.ours, "lftp + zip -r", largeBackup.theirs, kTimeGoal);
    std::error_code ec;
    std::printf("archives: ours %ju bytes, zip's %ju bytes (64 MB variant)\n",
                static_cast<std::uintmax_t>(fs::file_size(ours, ec)),
                static_cast<std::uintmax_t>(fs::file_size(theirs, ec)));
    largeAdapter.Stop();

    for (const Profile& profile : {kLoopback, kSlow})
    {
        if (profile.delayMs)
        {
            std::printf("\n%s: every reply and every data connection %d ms late, data at %d KiB/s; %d timed runs "
                        "each, median\n",
                        profile.name, profile.delayMs, profile.rateKiB, profile.repetitions);
            // The tree as it was: an update leaves the setup file it saved.
            CopyTree(tree, root);
        }
        SimulatedAdapterOptions profileOptions = options;
        if (profile.delayMs)
            profileOptions.extraArgs = {"--reply-delay-ms", std::to_string(profile.delayMs), "--rate-kbps",
                                        std::to_string(profile.rateKiB)};
        SimulatedAdapter adapter(profileOptions);
        const SmallFileCosts small = profile.delayMs ? MeasureSmallFile(adapter, paths, 9) : SmallFileCosts{};
        TimeBackup(adapter, profile, paths, small);
        TimeUpdate(adapter, profile, paths, small);
        adapter.Stop();
    }
    SetBlockingSleepForTesting({});

    ReportBoxes(prompts);
    std::printf("message boxes: %zu\n", prompts.Messages().size());
    progress.DestroyWindow();
    return 0;
}
