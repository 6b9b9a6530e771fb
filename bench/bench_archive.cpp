// Times the backup archive and the unpacking against Debian's zip and unzip
// on a tree shaped like an adapter's run-time files. Prints figures only.

#include "bench/BenchFolder.h"
#include "bench/BenchTiming.h"
#include "bench/SyntheticTree.h"
#include "files/BackupArchive.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int kRepetitions = 7;
constexpr double kGoal = 1.20;
} // namespace

int main()
{
    PreferMemoryTempFolder();
    CBenchFolder work;
    const fs::path root = work.Path() / "root";
    const fs::path ours = work.Path() / "ours.zip";
    const fs::path theirs = work.Path() / "theirs.zip";
    const fs::path dest = work.Path() / "dest";
    BuildSyntheticTree(root);

    std::vector<std::string> zipArgs = {"zip", "-q", "-r", theirs.string()};
    zipArgs.insert(zipArgs.end(), std::begin(kBackupMembers), std::end(kBackupMembers));

    const PairedTimes create = MedianPair(
        kRepetitions,
        {[&] { fs::remove(ours); }, [&] { return CreateBackupArchive(ours.string(), root.string()).has_value(); }},
        {[&] { fs::remove(theirs); }, [&] { return RunProgram(zipArgs, root); }});
    ReportRatio("create", create.ours, "zip -r", create.theirs, kGoal);

    // Both unpack the same archive, the one zip wrote when there is one.
    const fs::path input = fs::exists(theirs) ? theirs : ours;
    const PairedTimes extract = MedianPair(
        kRepetitions,
        {[&] { fs::remove_all(dest); }, [&] { return ExtractArchive(input.string(), dest.string()).has_value(); }},
        {[&] { fs::remove_all(dest); },
         [&] { return RunProgram({"unzip", "-o", "-q", input.string(), "-d", dest.string()}, work.Path()); }});
    ReportRatio("extract", extract.ours, "unzip -o -q", extract.theirs, kGoal);

    std::error_code ec;
    std::printf("archive: ours %ju bytes, zip's %ju bytes; %d timed runs each, median\n",
                static_cast<std::uintmax_t>(fs::file_size(ours, ec)),
                static_cast<std::uintmax_t>(fs::exists(theirs) ? fs::file_size(theirs, ec) : 0), kRepetitions);
    return 0;
}
