// Times the whole-tree download and upload of the FTP layer against Debian's
// lftp (active mode, the same simulated adapter), also with a 64 MB file in
// the tree, and the download's peak memory with that file. Prints figures
// only.

#include "adapter/FtpSession.h"
#include "adapter/RemoteTree.h"
#include "bench/BenchFolder.h"
#include "bench/BenchTiming.h"
#include "bench/SyntheticTree.h"
#include "tests/support/PromptRecorder.h"
#include "tests/support/SimulatedAdapter.h"
#include "tests/support/TestConnection.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

namespace fs = std::filesystem;

namespace
{
// Nine timed runs for the small tree and three for the runs with the 64 MB file; the header line
// reports the nine as medians.
constexpr int kRepetitions = 9;
constexpr int kLargeRepetitions = 3;
// The goal handed to ReportRatio for each of the four comparisons with lftp; the MiB goal below is
// handed to ReportPeak for the child's download with the large file.
constexpr double kTimeGoal = 1.10;
constexpr double kMemoryGoalMiB = 64;
// 64 × 1024 × 1024 = 67,108,864 bytes, the file the "+ 64 MB" rows are named for.
constexpr std::uintmax_t kLargeFileSize = 64ull * 1024 * 1024;
// One login for both clients: our sessions connect with these, and Lftp puts the same pair in its
// open -u command.
const char* const kUser = "JTV_GHI";
const char* const kPassword = "halyard";

// What a backup does before it archives: every file of the list, each into
// the local folder of the same path.
bool DownloadTree(const std::string& address, const fs::path& dest)
{
    CSilentFtpReport report;
    CFtpSession session(report);
    CRemoteTree tree(session);
    if (!session.Connect(address, kUser, kPassword))
        return false;
    const RemoteFileList list = tree.Walk();
    bool ok = true;
    for (const CRemoteWalk::File& file : list.files)
    {
        // Joined as strings, not with operator/, because operator/ would throw dest away whenever
        // file.path begins with a slash.
        const fs::path local = dest.string() + file.path;
        std::error_code ec;
        fs::create_directories(local.parent_path(), ec);
        // ok comes last so that one failed file does not short-circuit the fetches of the rest;
        // every file is still tried.
        ok = tree.FetchFile(file.path, local.string(), file.size).has_value() && ok;
    }
    // A listing that was not complete makes the download fail even when each listed file arrived.
    ok = ok && list.Complete();
    session.Close();
    return ok;
}

bool UploadTree(const std::string& address, const fs::path& source)
{
    CSilentFtpReport report;
    CFtpSession session(report);
    if (!session.Connect(address, kUser, kPassword))
        return false;
    const bool ok = CRemoteTree(session).PutTree(source.string(), "/").Complete();
    session.Close();
    return ok;
}

std::vector<std::string> Lftp(int port, const std::string& mirror)
{
    return {"lftp", "-c",
            "set ftp:passive-mode off; open -u " + std::string(kUser) + "," + kPassword + " 127.0.0.1:" +
                std::to_string(port) + "; " + mirror};
}

bool RunLftp(int port, const std::string& mirror, const fs::path& folder)
{
    std::string errors;
    if (RunProgram(Lftp(port, mirror), folder, &errors))
        return true;
    std::printf("ERROR: lftp %s: %s\n", mirror.c_str(), errors.c_str());
    return false;
}

void CheckCopy(const char* what, const fs::path& copy, const TreeSummary& expected)
{
    // Only the file count and byte total are compared; a mismatch prints an ERROR line and does
    // not end the run.
    const TreeSummary got = SummarizeTree(copy);
    if (!(got == expected))
        std::printf("ERROR: %s holds %ju files, %ju bytes; expected %ju files, %ju bytes\n", what, got.files,
                    got.bytes, expected.files, expected.bytes);
}
} // namespace

int main(int argc, char** argv)
{
    PreferMemoryTempFolder();
    QCoreApplication application(argc, argv);
    PromptRecorder prompts;
    CBenchFolder work;
    const fs::path tree = work.Path() / "tree";
    const fs::path root = work.Path() / "root";
    const fs::path ours = work.Path() / "ours";
    const fs::path theirs = work.Path() / "theirs";
    // tree is the reference copy; root is what the adapter serves, so transfers can empty and
    // refill root while tree stays untouched.
    BuildSyntheticTree(tree);
    CopyTree(tree, root);
    const TreeSummary expected = SummarizeTree(tree);

    SimulatedAdapterOptions options;
    options.root = root.string();
    SimulatedAdapter adapter(options);
    const std::string address = adapter.Address();
    const int port = adapter.Port();
    std::printf("tree: %ju files, %ju bytes; simulated adapter on %s; %d timed runs each, median\n", expected.files,
                expected.bytes, address.c_str(), kRepetitions);

    // Each side's first lambda clears its destination before every run, so each download starts
    // into an empty folder.
    const PairedTimes download = MedianPair(
        kRepetitions, {[&] { fs::remove_all(ours); }, [&] { return DownloadTree(address, ours); }},
        {[&] { fs::remove_all(theirs); }, [&] { return RunLftp(port, "mirror / " + theirs.string(), work.Path()); }});
    ReportRatio("download", download.ours, "lftp mirror", download.theirs, kTimeGoal);
    CheckCopy("our download", ours, expected);
    CheckCopy("lftp's download", theirs, expected);

    const PairedTimes upload = MedianPair(
        kRepetitions, {[&] { EmptyFolder(root); }, [&] { return UploadTree(address, tree); }},
        {[&] { EmptyFolder(root); }, [&] { return RunLftp(port, "mirror -R " + tree.string() + " /", work.Path()); }});
    ReportRatio("upload", upload.ours, "lftp mirror -R", upload.theirs, kTimeGoal);
    // The timed runs end with either client's upload in root, so one untimed upload of ours is
    // checked on its own.
    EmptyFolder(root);
    if (UploadTree(address, tree))
        CheckCopy("the adapter after our upload", root, expected);
    else
        std::printf("ERROR: our check upload failed\n");

    // The peak of a process that only downloads: a child of this one, which
    // holds nothing big itself.
    CopyTree(tree, root);
    // Added to root only: tree keeps its original contents, so downloads now carry the large file.
    WriteLargeFile(root / "large.bin", kLargeFileSize);
    fs::remove_all(ours);
    const PairedTimes largeDownload = MedianPair(
        kLargeRepetitions, {[&] { fs::remove_all(ours); }, [&] { return DownloadTree(address, ours); }},
        {[&] { fs::remove_all(theirs); }, [&] { return RunLftp(port, "mirror / " + theirs.string(), work.Path()); }});
    ReportRatio("download + 64 MB", largeDownload.ours, "lftp mirror", largeDownload.theirs, kTimeGoal);
    // ours becomes the source of the large upload, so it has to hold the tree together with
    // large.bin.
    CopyTree(root, ours);
    const PairedTimes largeUpload = MedianPair(
        kLargeRepetitions, {[&] { EmptyFolder(root); }, [&] { return UploadTree(address, ours); }},
        {[&] { EmptyFolder(root); }, [&] { return RunLftp(port, "mirror -R " + ours.string() + " /", work.Path()); }});
    ReportRatio("upload + 64 MB", largeUpload.ours, "lftp mirror -R", largeUpload.theirs, kTimeGoal);
    // The uploads leave root emptied and refilled; copying ours back gives the peak download the
    // tree with the large file again, and ours is then cleared for it.
    CopyTree(ours, root);
    fs::remove_all(ours);

    const ChildPeak baseline = RunInChild([] { return true; });
    // The child's own recorder must also have shown no message box for the run to count.
    const ChildPeak peak = RunInChild([&] { return DownloadTree(address, ours) && prompts.Messages().empty(); });
    ReportPeak("download + 64 MB", peak, baseline, kMemoryGoalMiB);
    // Expected from root now, since it holds large.bin as well as the synthetic tree.
    CheckCopy("our download with the 64 MB file", ours, SummarizeTree(root));

    for (const MessagePrompt& box : prompts.Messages())
        std::printf("ERROR: message box \"%s\": %s\n", box.caption.c_str(), box.text.c_str());
    std::printf("message boxes: %zu\n", prompts.Messages().size());
    adapter.Stop();
    return 0;
}
