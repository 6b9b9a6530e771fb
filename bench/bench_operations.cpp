// Times the firmware procedures against the simulated adapter: a backup
// (download and archive) against lftp mirror + zip -r, a firmware update
// (format, upload, reboot) against lftp mirror -R, and the backup's peak
// memory with a 64 MB "QRB.o". Each runs on an adapter that answers at once
// and on a slow one (every reply and every data connection late, the data
// at a limited rate). On the slow one the goal is the floor, what the
// protocol costs at the least: the bytes at the rate plus one delay for each
// reply the work must wait for, counted from the adapter's command log;
// lftp's figures stand beside ours there for reference only (it may lie
// below the floor by sending ahead of replies that the adapter cannot be
// relied on to take so). Prints figures only.

#include "adapter/FtpSession.h"
#include "adapter/RemoteTree.h"
#include "bench/BenchFolder.h"
#include "bench/BenchTiming.h"
#include "bench/CpuUse.h"
#include "bench/ProcessorTally.h"
#include "bench/ReplyTime.h"
#include "bench/StepClock.h"
#include "bench/SyntheticTree.h"
#include "bench/WireCount.h"
#include "files/BackupArchive.h"
#include "files/Version.h"
#include "pages/WizardProgress.h"
#include "pages/WizardPrompts.h"
#include "platform/BlockingSleep.h"
#include "platform/ProgramFolder.h"
#include "procedures/FirmwareProcedures.h"
#include "tests/support/PromptRecorder.h"
#include "tests/support/SimulatedAdapter.h"
#include "tests/support/TestConnection.h"
#include "ui/ProgressWindow.h"

#include <QApplication>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cmath>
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
constexpr double kFloorGoal = 1.10;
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

// *packingMs: the time from the step that packs the archive (after the
// last byte came and the login was closed) to the end.
bool Backup(const SimulatedAdapter& adapter, CProgressWindow& window, const fs::path& archive,
            double* packingMs = nullptr)
{
    window.SetProgressRange(0, 100, 1);
    CWizardProgress progress(window);
    CStepClock clock(progress);
    CWizardPrompts prompts;
    const bool ok = CFirmwareProcedures(Account(adapter), clock, prompts).BackupAdapter(archive.string()).has_value();
    const auto packing = clock.FirstSet("Creating the backup archive.");
    if (packingMs && packing)
        *packingMs = std::chrono::duration<double, std::milli>(CStepClock::Clock::now() - *packing).count();
    return ok;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Done only when the adapter was seen restarting and came back with the
// firmware version of the folder, as the update run expects it.
bool Update(const SimulatedAdapter& adapter, CProgressWindow& window, const fs::path& folder)
{
    window.SetProgressRange(0, 100, 1);
    CWizardProgress progress(window);
    CWizardPrompts prompts;
    std::ifstream versionFile(folder / "version.txt", std::ios::binary);
    const std::string version((std::istreambuf_iterator<char>(versionFile)), std::istreambuf_iterator<char>());
    CFirmwareProcedures procedures(Account(adapter), progress, prompts);
    procedures.ExpectVersions(std::nullopt, CVersion(version));
    return procedures.UpdateFirmware(folder.string()).value_or(StepResult::NotDone) == StepResult::Done;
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

// Processor time per try, the simulated adapter's and ours: on a slow
// adapter the adapter's own work on each command adds to the time, which no
// floor of the wire holds.
void ReportProcessors(const std::string& what, const CProcessorTally& processors, int files)
{
    if (processors.Tries() == 0 || files == 0)
        return;
    std::printf("%-20s processor time per try: the simulated adapter %.0f ms (%.1f ms a file), ours %.0f ms\n",
                what.c_str(), processors.OtherMs(), processors.OtherMs() / files, processors.OursMs());
}

std::string Label(const char* what, const Profile& profile)
{
    return std::string(what) + (profile.delayMs ? ", slow" : "");
}

// What one small file costs on an adapter beyond its bytes, measured.
struct SmallFileCosts
{
    double downloadMs = -1;
    double uploadMs = -1;
    double replyMs = -1; // one command's reply on the control connection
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
    const double replyMs = MedianNoopMs(adapter.Port(), kUser, kPassword, 4 * repetitions + 1);
    std::printf("%-20s one small file: download %.1f ms, upload %.1f ms (each its data connection and its "
                "transfer; its waits alone: %.0f ms down, %.0f ms up); one reply (NOOP) %.2f ms\n",
                "slow adapter", times.ours, times.theirs, 2.0 * kSlow.delayMs, 3.0 * kSlow.delayMs, replyMs);
    return {times.ours, times.theirs, replyMs};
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
    std::printf("%-20s floor %.1f ms (%ju bytes at %d KiB/s + %d waits x %d ms: %d for %d downloads and %d "
                "uploads, %d fixed): ours/floor %.3f (goal <= %.2f) %s;   %s/its floor %.2f\n",
                what.c_str(), floor, static_cast<std::uintmax_t>(oursBytes), profile.rateKiB, ours.RequiredWaits(),
                profile.delayMs, ours.PerFileWaits(), ours.downloads, ours.Uploads(),
                ours.RequiredWaits() - ours.PerFileWaits(), ratio, kFloorGoal, ratio <= kFloorGoal ? "met" : "MISSED",
                tool, theirsMs > 0 ? theirsMs / theirsFloor : -1.0);
    if (small.downloadMs < 0 || small.uploadMs < 0)
        return;
    const double bound = BoundMs(ours, oursBytes, rate, profile.delayMs, small.downloadMs, small.uploadMs);
    const double theirsBound = BoundMs(theirs, theirsBytes, rate, profile.delayMs, small.downloadMs, small.uploadMs);
    std::printf("%-20s bound with each file at the small file's measured cost: %.1f ms: ours/bound %.2f;   "
                "%s/its bound %.2f\n",
                what.c_str(), bound, oursMs / bound, tool, theirsMs > 0 ? theirsMs / theirsBound : -1.0);
}

// On the slow adapter, what ours took beyond the floor: the work on this
// PC after the last byte, the commands the floor leaves out (each a
// reply's time), the simulator's own time on each wait the floor counts
// (a reply takes a little longer than the delay: the simulator reads the
// command, answers it and runs its timers), and the rest: ours between a
// reply and the next command, and the simulator's data connections and
// pacing beyond their delays.
void ReportBeyondFloor(const std::string& what, const Profile& profile, double oursMs, const WireCount& wire,
                       std::uint64_t bytes, double localMs, const SmallFileCosts& small)
{
    if (!profile.delayMs || oursMs < 0 || wire.files == 0 || small.replyMs < 0)
        return;
    const double beyond = oursMs - FloorMs(wire, bytes, profile.rateKiB * 1024.0, profile.delayMs);
    const double unneeded = wire.UnneededCommands() * small.replyMs;
    const double slack = std::max(0.0, small.replyMs - profile.delayMs);
    const double simulator = wire.RequiredWaits() * slack;
    const double rest = beyond - localMs - unneeded - simulator;
    const std::string packing = localMs > 0 ? "packing " + std::to_string(std::lround(localMs)) + ", " : "";
    std::printf("%-20s beyond the floor %.0f ms: %s%d commands it leaves out %.0f, the simulator's own %.2f ms on "
                "each of the %d waits %.0f, the rest %.0f (%.2f ms a file)\n",
                what.c_str(), beyond, packing.c_str(), wire.UnneededCommands(), unneeded, slack, wire.RequiredWaits(),
                simulator, rest, rest / wire.files);
}

void TimeBackup(const SimulatedAdapter& adapter, const Profile& profile, const Work& work, const SmallFileCosts& small)
{
    LogSlice oursLog(adapter), theirsLog(adapter);
    CProcessorTally processors(adapter.Pid());
    double packingMs = -1;
    std::vector<double> packing;
    const PairedTimes backup = MedianPair(profile.repetitions,
                                          {[&] {
                                               fs::remove(work.ours);
                                               oursLog.Mark();
                                               packingMs = -1;
                                               processors.Begin();
                                           },
                                           [&] { return Backup(adapter, work.progress, work.ours, &packingMs); },
                                           [&] {
                                               processors.End();
                                               oursLog.Take();
                                               packing.push_back(packingMs);
                                           }},
                                          {[&] {
                                               fs::remove(work.theirs);
                                               theirsLog.Mark();
                                           },
                                           [&] { return LftpAndZip(adapter, work.download, work.theirs); },
                                           [&] { theirsLog.Take(); }});
    const std::string what = Label("backup", profile);
    oursLog.Keep(what + " ours");
    theirsLog.Keep(what + " lftp");
    if (profile.delayMs)
        ReportReference(what.c_str(), backup.ours, "lftp + zip -r", backup.theirs);
    else
        ReportRatio(what.c_str(), backup.ours, "lftp + zip -r", backup.theirs, kTimeGoal);
    const WireCount oursWire = CountWire(oursLog.lines, oursLog.first);
    ReportWire(what, profile, small, backup.ours, oursWire, work.expected.bytes, backup.theirs,
               CountWire(theirsLog.lines, theirsLog.first), work.expected.bytes, "lftp");
    // The packing is work on this PC after the last byte, which no floor of
    // the wire holds.
    if (!packing.empty())
        packing.erase(packing.begin()); // the warm-up
    const double packed = Median(packing);
    if (backup.ours > 0 && packed >= 0)
    {
        std::printf("%-20s of which packing the archive %.1f ms (median)", what.c_str(), packed);
        if (profile.delayMs)
            std::printf("; the rest, the download alone, /floor %.2f",
                        (backup.ours - packed) /
                            FloorMs(oursWire, work.expected.bytes, profile.rateKiB * 1024.0, profile.delayMs));
        std::printf("\n");
    }
    ReportProcessors(what, processors, oursWire.files);
    ReportBeyondFloor(what, profile, backup.ours, oursWire, work.expected.bytes, std::max(packed, 0.0), small);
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
    CProcessorTally processors(adapter.Pid());
    SetBlockingSleepForTesting([&](int) {
        if (!waitBegan)
        {
            waitBegan = Clock::now();
            processors.End();
        }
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
             processors.Begin();
         },
         [&] {
             const bool ok = Update(adapter, work.progress, work.package);
             workEnded = Clock::now();
             return ok;
         },
         [&] {
             processors.End();
             oursLog.Take();
         },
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
    if (profile.delayMs)
        ReportReference(what.c_str(), update.ours, "lftp mirror -R", update.theirs);
    else
        ReportRatio(what.c_str(), update.ours, "lftp mirror -R", update.theirs, kTimeGoal);
    // Ours downloads the adapter's setup file before it formats.
    std::error_code ec;
    const std::uint64_t setupBytes = fs::file_size(work.tree / "setup", ec);
    const WireCount oursWire = CountWire(oursLog.lines, oursLog.first, "SITE REBOOT");
    ReportWire(what, profile, small, update.ours, oursWire, work.expected.bytes + setupBytes, update.theirs,
               CountWire(theirsLog.lines, theirsLog.first), work.expected.bytes, "lftp");
    ReportProcessors(what, processors, oursWire.files);
    ReportBeyondFloor(what, profile, update.ours, oursWire, work.expected.bytes + setupBytes, 0.0, small);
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
    KeepUserFoldersIn(work.Path());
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
    // Away long enough for the restart watch, which probes a few times a
    // second, to see it go.
    options.restartSeconds = 0.5;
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
        const MachineCpu before = ReadMachineCpu();
        const SmallFileCosts small = profile.delayMs ? MeasureSmallFile(adapter, paths, 9) : SmallFileCosts{};
        TimeBackup(adapter, profile, paths, small);
        TimeUpdate(adapter, profile, paths, small);
        adapter.Stop();
        // Other programs on the machine make every figure slower, the slow
        // adapter's most: each reply waits for a processor twice.
        const MachineCpu after = ReadMachineCpu();
        if (after.total > before.total)
            std::printf("%-20s the machine was busy %.0f %% of the time (all programs)\n", profile.name,
                        100.0 * (after.busy - before.busy) / (after.total - before.total));
    }
    SetBlockingSleepForTesting({});

    ReportBoxes(prompts);
    std::printf("message boxes: %zu\n", prompts.Messages().size());
    progress.DestroyWindow();
    return 0;
}
