// Times the command line's fleet backup: 16 simulated slow adapters (every
// reply and every data connection 5 ms late, data at 1000 KiB/s) backed up
// by `rq880 backup --adapters FILE` one at a time (--jobs 1) and eight at a
// time (--jobs 8), and the whole run's peak memory. Prints figures only;
// without the rq880 program it says so and ends.

#include "bench/BenchFolder.h"
#include "bench/BenchTiming.h"
#include "bench/SyntheticTree.h"
#include "tests/support/SimulatedAdapter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
#ifndef RQ880_CLI_PROGRAM
#define RQ880_CLI_PROGRAM ""
#endif
constexpr const char* kProgram = RQ880_CLI_PROGRAM;
constexpr int kAdapters = 16;
constexpr int kFewJobs = 1;
constexpr int kManyJobs = 8;
constexpr double kSpeedUpGoal = 6.0;
constexpr double kMemoryGoalMiB = 128;
constexpr const char* kPassword = "fleet-bench";

struct FleetRun
{
    double seconds = -1;
    long peakKiB = -1;
    int archives = 0;
};

int CountArchives(const fs::path& folder)
{
    int count = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        count += it->path().extension() == ".zip" ? 1 : 0;
    return count;
}

FleetRun RunFleet(const fs::path& adaptersFile, const fs::path& folder, int jobs)
{
    const fs::path archives = folder / ("jobs-" + std::to_string(jobs));
    std::error_code ec;
    fs::remove_all(archives, ec);
    fs::create_directories(archives / "logs");
    const std::vector<std::string> args = {kProgram,
                                           "backup",
                                           "--adapters",
                                           adaptersFile.string(),
                                           "--jobs",
                                           std::to_string(jobs),
                                           "--log-dir",
                                           (archives / "logs").string(),
                                           "--quiet",
                                           (archives / "{adapter}.zip").string()};
    FleetRun run;
    std::string errors;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = RunProgram(args, folder, &errors, &run.peakKiB);
    const auto stop = std::chrono::steady_clock::now();
    run.archives = CountArchives(archives);
    if (!ok || run.archives != kAdapters)
    {
        std::printf("ERROR: rq880 --jobs %d: %d archives of %d; %s\n", jobs, run.archives, kAdapters,
                    errors.c_str());
        return run;
    }
    run.seconds = std::chrono::duration<double>(stop - start).count();
    return run;
}
} // namespace

int main()
{
    if (!*kProgram || !fs::exists(kProgram))
    {
        std::printf("rq880 not built: skipped\n");
        return 0;
    }
    PreferMemoryTempFolder();
    CBenchFolder work;
    const fs::path tree = work.Path() / "tree";
    BuildSyntheticTree(tree);
    const TreeSummary expected = SummarizeTree(tree);

    std::vector<std::unique_ptr<SimulatedAdapter>> adapters;
    const fs::path adaptersFile = work.Path() / "adapters";
    {
        std::ofstream list(adaptersFile);
        for (int i = 0; i < kAdapters; ++i)
        {
            const fs::path root = work.Path() / ("adapter-" + std::to_string(i));
            CopyTree(tree, root);
            SimulatedAdapterOptions options;
            options.root = root.string();
            options.adminPassword = kPassword;
            options.extraArgs = {"--reply-delay-ms", "5", "--rate-kbps", "1000"};
            adapters.push_back(std::make_unique<SimulatedAdapter>(options));
            list << adapters.back()->Address() << '\n';
        }
    }
    ::setenv("RQ880_PASSWORD", kPassword, 1);
    std::printf("fleet: %d simulated adapters, each %ju files, %ju bytes, every reply and every data connection "
                "5 ms late, data at 1000 KiB/s; one run each\n",
                kAdapters, expected.files, expected.bytes);

    const FleetRun many = RunFleet(adaptersFile, work.Path(), kManyJobs);
    const FleetRun few = RunFleet(adaptersFile, work.Path(), kFewJobs);
    if (many.seconds > 0 && few.seconds > 0)
    {
        const double speedUp = few.seconds / many.seconds;
        std::printf("fleet backup         --jobs %d %7.1f s   --jobs %d %7.1f s   speed-up %5.2f (goal >= %.1f) %s\n",
                    kFewJobs, few.seconds, kManyJobs, many.seconds, speedUp, kSpeedUpGoal,
                    speedUp >= kSpeedUpGoal ? "met" : "MISSED");
    }
    for (const FleetRun* run : {&few, &many})
    {
        if (run->peakKiB < 0)
            continue;
        const double mib = static_cast<double>(run->peakKiB) / 1024.0;
        std::printf("fleet backup         --jobs %d peak %7.1f MiB (the whole process, all its threads)   goal < %.0f "
                    "MiB %s\n",
                    run == &few ? kFewJobs : kManyJobs, mib, kMemoryGoalMiB, mib < kMemoryGoalMiB ? "met" : "MISSED");
    }
    ::unsetenv("RQ880_PASSWORD");
    for (auto& adapter : adapters)
        adapter->Stop();
    return 0;
}
