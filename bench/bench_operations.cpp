// Times the firmware procedures against the simulated adapter: a backup
// (download and archive) against lftp mirror + zip -r, a firmware update
// (format, upload, reboot; no waits in it) against lftp mirror -R, and the
// backup's peak memory with a 64 MB "QRB.o". Prints figures only.

#include "platform/ProgressWindow.h"
#include "bench/BenchFolder.h"
#include "bench/BenchTiming.h"
#include "bench/SyntheticTree.h"
#include "files/BackupArchive.h"
#include "pages/WizardProgress.h"
#include "pages/WizardPrompts.h"
#include "procedures/FirmwareProcedures.h"
#include "platform/ProgramFolder.h"
#include "tests/support/PromptRecorder.h"
#include "tests/support/SimulatedAdapter.h"

#include <QApplication>
#include <QtGlobal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace
{
constexpr int kRepetitions = 7;
constexpr int kLargeRepetitions = 3;
constexpr double kTimeGoal = 1.10;
constexpr double kMemoryGoalMiB = 64;
constexpr std::uintmax_t kLargeFileSize = 64ull * 1024 * 1024;
const char* const kUser = "JTV_GHI";
const char* const kPassword = "halyard";

SessionAccount Account(const SimulatedAdapter& adapter)
{
    return {adapter.Address(), kUser, kPassword};
}

bool Backup(const SimulatedAdapter& adapter, CProgressWindow& window, const fs::path& archive)
{
    window.SetProgressRange(0, 100, 1);
    CWizardProgress progress(window);
    CWizardPrompts prompts;
    return CFirmwareProcedures(Account(adapter), progress, prompts).BackupAdapter(archive.string(), true);
}

bool Update(const SimulatedAdapter& adapter, CProgressWindow& window, const fs::path& folder)
{
    window.SetProgressRange(0, 100, 1);
    CWizardProgress progress(window);
    CWizardPrompts prompts;
    return CFirmwareProcedures(Account(adapter), progress, prompts).UpdateFirmware(folder.string());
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
    if (ExtractArchive(archive.string(), scratch.string()) != 0)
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
    SimulatedAdapter adapter(options);
    SimulatedAdapterOptions largeOptions;
    largeOptions.root = largeRoot.string();
    SimulatedAdapter largeAdapter(largeOptions);
    std::printf("tree: %ju files, %ju bytes (large variant: %ju bytes); simulated adapters on %s and %s; "
                "%d timed runs each (%d with the large variant), median\n",
                expected.files, expected.bytes, expectedLarge.bytes, adapter.Address().c_str(),
                largeAdapter.Address().c_str(), kRepetitions, kLargeRepetitions);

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

    const PairedTimes backup =
        MedianPair(kRepetitions, {[&] { fs::remove(ours); }, [&] { return Backup(adapter, progress, ours); }},
                   {[&] { fs::remove(theirs); }, [&] { return LftpAndZip(adapter, download, theirs); }});
    ReportRatio("backup", backup.ours, "lftp + zip -r", backup.theirs, kTimeGoal);
    CheckArchive("our backup", ours, scratch, expected);
    CheckArchive("zip's backup", theirs, scratch, expected);

    const PairedTimes largeBackup = MedianPair(
        kLargeRepetitions, {[&] { fs::remove(ours); }, [&] { return Backup(largeAdapter, progress, ours); }},
        {[&] { fs::remove(theirs); }, [&] { return LftpAndZip(largeAdapter, download, theirs); }});
    ReportRatio("backup, 64 MB QRB.o", largeBackup.ours, "lftp + zip -r", largeBackup.theirs, kTimeGoal);
    std::error_code ec;
    std::printf("archives: ours %ju bytes, zip's %ju bytes (64 MB variant)\n",
                static_cast<std::uintmax_t>(fs::file_size(ours, ec)),
                static_cast<std::uintmax_t>(fs::file_size(theirs, ec)));

    // The update finds the adapter as it was before (its tree in place, for
    // the format to clear); lftp is given an empty one, as it would not
    // send files the adapter has already. An update uses up its unpacked
    // folder (the wizard unpacks afresh each time), so each round gets a
    // fresh copy.
    const int restartsBefore = adapter.Restarts();
    const PairedTimes update = MedianPair(
        kRepetitions,
        {[&] {
             WaitUntilBack(adapter);
             CopyTree(tree, root);
             CopyTree(tree, package);
         },
         [&] { return Update(adapter, progress, package); }},
        {[&] {
             WaitUntilBack(adapter);
             EmptyFolder(root);
             CopyTree(tree, package);
         },
         [&] { return RunLftp(adapter, "mirror -R " + package.string() + " /", work.Path()); }});
    WaitUntilBack(adapter);
    ReportRatio("firmware update", update.ours, "lftp mirror -R", update.theirs, kTimeGoal);
    if (adapter.Restarts() - restartsBefore != kRepetitions + 1)
        std::printf("ERROR: %d reboots for %d updates\n", adapter.Restarts() - restartsBefore, kRepetitions + 1);
    CopyTree(tree, package);
    Update(adapter, progress, package);
    WaitUntilBack(adapter);
    const TreeSummary updated = SummarizeTree(root);
    if (!(updated == expected))
        std::printf("ERROR: the adapter holds %ju files, %ju bytes after our update; expected %ju, %ju\n",
                    updated.files, updated.bytes, expected.files, expected.bytes);

    ReportBoxes(prompts);
    std::printf("message boxes: %zu\n", prompts.Messages().size());
    progress.DestroyWindow();
    adapter.Stop();
    largeAdapter.Stop();
    return 0;
}
