// Times the command line's fleets against slow simulated adapters (every
// reply and every data connection 5 ms late, data at 1000 KiB/s), and the
// whole run's peak memory:
// - 16 adapters backed up one at a time (--jobs 1) and eight at a time
//   (--jobs 8);
// - 64 adapters backed up 32 at a time, and given a firmware update 32 at a
//   time (each adapter's wait for its restart overlapping the others'),
//   each against one adapter alone doing the same: 64 adapters 32 at a time
//   are two rounds of it. One round alone (32 adapters) stands beside them.
// The simulators are started once and serve every run; before each update
// their flash is filled again with the tree it held. Prints figures only;
// without the rq880 program it says so and ends.

#include "bench/BenchFolder.h"
#include "bench/BenchTiming.h"
#include "bench/CpuUse.h"
#include "bench/SyntheticTree.h"
#include "tests/support/SimulatedAdapter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
#ifndef RQ880_CLI_PROGRAM
#define RQ880_CLI_PROGRAM ""
#endif
constexpr const char* kBuiltProgram = RQ880_CLI_PROGRAM;
constexpr int kAdapters = 64;
constexpr int kSmallFleet = 16;
constexpr int kFewJobs = 1;
constexpr int kManyJobs = 8;
constexpr int kLargeJobs = 32;
constexpr double kSpeedUpGoal = 6.0;
// The fleet's wall time against one adapter's, times the rounds it takes.
constexpr double kRoundsGoal = 1.25;
constexpr double kMemoryGoalMiB = 128;
constexpr int kYardstickRuns = 3;
constexpr const char* kPassword = "fleet-bench";
constexpr int kDelayMs = 5;
constexpr int kRateKiB = 1000;
// The waits for a restart shortened ten times, as the command line's tests
// do: 3 s before the first login instead of 30, 0.6 s between logins. The
// simulated adapter is away for 1 s of those 3, as a real one is back well
// within its half minute. Transfers then make most of an update's time, so
// the goal judges them, and not only whether the waits overlap.
// RQ880_BENCH_WAIT_SCALE puts another scale in its place (1: the real
// waits).
constexpr const char* kWaitScale = "0.1";
constexpr double kRestartSeconds = 1.0;

constexpr const char* kPackageFirmware = "1.10";
constexpr const char* kPackageBootRom = "1.02";

std::string WaitScale()
{
    const char* chosen = std::getenv("RQ880_BENCH_WAIT_SCALE");
    return chosen && *chosen ? chosen : kWaitScale;
}

enum class Operation
{
    Backup,
    Update,
};

const char* Name(Operation operation)
{
    return operation == Operation::Backup ? "backup" : "firmware update";
}

struct FleetRun
{
    double seconds = -1;
    long peakKiB = -1;
    // Processor seconds: rq880's, the simulators' of the run, and the
    // machine's busy and whole time (every core) while it ran.
    double programCpu = 0;
    double simulatorsCpu = 0;
    MachineCpu machine;
};

using Adapters = std::vector<std::unique_ptr<SimulatedAdapter>>;

// Where the runs happen: the program with its update package beside it, as
// an operator's installation in a folder of their own holds them (its
// working folders are made there too), and the fleet files.
struct FleetSetup
{
    fs::path folder, program, tree, packageTree;
    Adapters adapters;
};

int CountArchives(const fs::path& folder)
{
    int count = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        count += it->path().extension() == ".zip" ? 1 : 0;
    return count;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The log of the first adapter that did not end well, to show beside an
// error.
std::string FirstFailedLog(const fs::path& logs)
{
    std::error_code ec;
    for (fs::directory_iterator it(logs, ec), end; !ec && it != end; it.increment(ec))
    {
        const std::string text = ReadFile(it->path());
        if (text.find("outcome: ok") == std::string::npos)
            return it->path().filename().string() + ":\n" + text.substr(0, 4000);
    }
    return {};
}

fs::path WriteFleetFile(const FleetSetup& setup, int count)
{
    const fs::path file = setup.folder / ("adapters-" + std::to_string(count));
    std::ofstream list(file);
    for (int i = 0; i < count; ++i)
        list << setup.adapters[static_cast<std::size_t>(i)]->Address() << '\n';
    return file;
}

// The adapters' flash as it was before an update: the tree, version 1.02a.
void Refill(const FleetSetup& setup, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const SimulatedAdapter& adapter = *setup.adapters[static_cast<std::size_t>(i)];
        if (!adapter.WaitUntilBack(std::chrono::seconds(20)))
            std::printf("ERROR: %s did not come back from its restart\n", adapter.Address().c_str());
        CopyTree(setup.tree, adapter.Root());
    }
}

std::vector<int> RestartCounts(const FleetSetup& setup, int count)
{
    std::vector<int> restarts;
    for (int i = 0; i < count; ++i)
        restarts.push_back(setup.adapters[static_cast<std::size_t>(i)]->Restarts());
    return restarts;
}

// Every adapter restarted once and holds the package's firmware.
bool CheckUpdated(const FleetSetup& setup, int count, const std::vector<int>& restartsBefore)
{
    const std::string expected = std::string(kPackageFirmware) + "\r\n";
    for (int i = 0; i < count; ++i)
    {
        const SimulatedAdapter& adapter = *setup.adapters[static_cast<std::size_t>(i)];
        const int restarts = adapter.Restarts() - restartsBefore[static_cast<std::size_t>(i)];
        const std::string version = ReadFile(fs::path(adapter.Root()) / "version.txt");
        if (restarts != 1 || version != expected)
        {
            std::printf("ERROR: %s: %d restarts, version.txt \"%s\" after the update\n", adapter.Address().c_str(),
                        restarts, version.substr(0, version.find('\r')).c_str());
            return false;
        }
    }
    return true;
}

// RQ880_BENCH_WIRE_DIR=DIR keeps each run's logs (one per adapter, each
// line with the time) as DIR/<operation>-<run>/; a later run of the same
// name replaces them.
void KeepLogs(const fs::path& logs, const std::string& name)
{
    const char* folder = std::getenv("RQ880_BENCH_WIRE_DIR");
    if (!folder || !*folder)
        return;
    const fs::path target = fs::path(folder) / name;
    std::error_code ec;
    fs::remove_all(target, ec);
    fs::create_directories(target, ec);
    fs::copy(logs, target, fs::copy_options::recursive, ec);
}

// With RQ880_BENCH_WIRE_DIR, also each simulator's command log and its
// own log (errors), as DIR/simulators/<port>.commands and <port>.stderr.
void KeepSimulatorLogs(const FleetSetup& setup)
{
    const char* folder = std::getenv("RQ880_BENCH_WIRE_DIR");
    if (!folder || !*folder)
        return;
    const fs::path target = fs::path(folder) / "simulators";
    std::error_code ec;
    fs::create_directories(target, ec);
    for (const auto& adapter : setup.adapters)
    {
        const std::string port = std::to_string(adapter->Port());
        fs::copy_file(adapter->WorkFolder() / "commands.log", target / (port + ".commands"),
                      fs::copy_options::overwrite_existing, ec);
        fs::copy_file(adapter->WorkFolder() / "stderr.log", target / (port + ".stderr"),
                      fs::copy_options::overwrite_existing, ec);
    }
}

double SimulatorsCpu(const FleetSetup& setup, int count)
{
    double seconds = 0;
    for (int i = 0; i < count; ++i)
        seconds += std::max(0.0, ProcessCpuSeconds(setup.adapters[static_cast<std::size_t>(i)]->Pid()));
    return seconds;
}

// One run of rq880 over the first `count` adapters, `jobs` at a time; the
// figure is negative when the run failed or left the adapters otherwise
// than it should have.
FleetRun RunFleet(FleetSetup& setup, Operation operation, int count, int jobs, const std::string& name)
{
    const fs::path folder = setup.folder / name;
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder / "logs");
    std::vector<std::string> args = {setup.program.string(),
                                     operation == Operation::Backup ? "backup" : "update",
                                     "--adapters",
                                     WriteFleetFile(setup, count).string(),
                                     "--jobs",
                                     std::to_string(jobs),
                                     "--log-dir",
                                     (folder / "logs").string(),
                                     "--quiet"};
    if (operation == Operation::Backup)
        args.push_back((folder / "{adapter}.zip").string());
    else
    {
        args.insert(args.end(), {"--firmware", "--yes"});
        Refill(setup, count);
    }
    const std::vector<int> restartsBefore = RestartCounts(setup, count);

    FleetRun run;
    std::string errors;
    const double simulatorsBefore = SimulatorsCpu(setup, count);
    const MachineCpu machineBefore = ReadMachineCpu();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = RunProgram(args, folder, &errors, &run.peakKiB, &run.programCpu);
    const auto stop = std::chrono::steady_clock::now();
    const MachineCpu machineAfter = ReadMachineCpu();
    run.simulatorsCpu = SimulatorsCpu(setup, count) - simulatorsBefore;
    run.machine = {machineAfter.busy - machineBefore.busy, machineAfter.total - machineBefore.total};
    KeepLogs(folder / "logs", std::string(operation == Operation::Backup ? "backup" : "update") + "-" + name);
    const int archives = CountArchives(folder);
    if (!ok || (operation == Operation::Backup && archives != count))
    {
        std::printf("ERROR: rq880 %s of %d adapters, --jobs %d, failed (%d archives); %s\n%s\n", Name(operation),
                    count, jobs, archives, errors.c_str(), FirstFailedLog(folder / "logs").c_str());
        return {};
    }
    if (operation == Operation::Update && !CheckUpdated(setup, count, restartsBefore))
        return {};
    run.seconds = std::chrono::duration<double>(stop - start).count();
    return run;
}

// One adapter alone, the run of median time of a few.
FleetRun Yardstick(FleetSetup& setup, Operation operation)
{
    std::vector<FleetRun> runs;
    for (int i = 0; i < kYardstickRuns; ++i)
    {
        const FleetRun run = RunFleet(setup, operation, 1, kLargeJobs, "alone");
        if (run.seconds < 0)
            return {};
        runs.push_back(run);
    }
    std::sort(runs.begin(), runs.end(), [](const FleetRun& a, const FleetRun& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

// Where the processors' time went during a run.
void ReportCpu(const char* what, const FleetRun& run)
{
    if (run.seconds < 0)
        return;
    const double others = std::max(0.0, run.machine.busy - run.programCpu - run.simulatorsCpu);
    std::printf("%-38s processor seconds: rq880 %.1f, its simulators %.1f, other programs %.1f; the machine busy "
                "%.1f of %.1f (%.0f %%)\n",
                what, run.programCpu, run.simulatorsCpu, others, run.machine.busy, run.machine.total,
                run.machine.total > 0 ? 100.0 * run.machine.busy / run.machine.total : 0.0);
}

void ReportMemory(const char* what, int count, int jobs, const FleetRun& run)
{
    if (run.peakKiB < 0)
        return;
    const double mib = static_cast<double>(run.peakKiB) / 1024.0;
    std::printf("fleet %-15s %2d adapters --jobs %2d peak %7.1f MiB (the whole process, all its threads)   goal < "
                "%.0f MiB %s\n",
                what, count, jobs, mib, kMemoryGoalMiB, mib < kMemoryGoalMiB ? "met" : "MISSED");
}

// The large fleet against one adapter alone times the rounds; beside it,
// one round alone (as many adapters as jobs), which tells a round made
// slower by the others in it from time lost between the rounds.
void LargeFleet(FleetSetup& setup, Operation operation)
{
    const FleetRun yardstick = Yardstick(setup, operation);
    const double alone = yardstick.seconds;
    const FleetRun round = RunFleet(setup, operation, kLargeJobs, kLargeJobs, "round");
    const FleetRun fleet = RunFleet(setup, operation, kAdapters, kLargeJobs, "fleet");
    const int rounds = (kAdapters + kLargeJobs - 1) / kLargeJobs;
    if (alone > 0 && round.seconds > 0)
        std::printf("fleet %-15s %2d adapters --jobs %2d %7.1f s   one round: %4.2f times one adapter alone (no goal)\n",
                    Name(operation), kLargeJobs, kLargeJobs, round.seconds, round.seconds / alone);
    if (alone > 0 && fleet.seconds > 0)
    {
        const double ratio = fleet.seconds / (alone * rounds);
        std::printf("fleet %-15s %2d adapters --jobs %2d %7.1f s   one adapter alone %5.1f s (median of %d) x %d "
                    "rounds = %5.1f s   ratio %5.3f (goal <= %.2f) %s\n",
                    Name(operation), kAdapters, kLargeJobs, fleet.seconds, alone, kYardstickRuns, rounds,
                    alone * rounds, ratio, kRoundsGoal, ratio <= kRoundsGoal ? "met" : "MISSED");
    }
    ReportMemory(Name(operation), kAdapters, kLargeJobs, fleet);
    const std::string name = std::string("fleet ") + Name(operation);
    ReportCpu((name + ", one adapter alone").c_str(), yardstick);
    ReportCpu((name + ", " + std::to_string(kLargeJobs) + " adapters").c_str(), round);
    ReportCpu((name + ", " + std::to_string(kAdapters) + " adapters").c_str(), fleet);
}

// The 16 adapters one at a time and eight at a time.
void SmallFleet(FleetSetup& setup)
{
    const FleetRun many = RunFleet(setup, Operation::Backup, kSmallFleet, kManyJobs, "jobs-8");
    const FleetRun few = RunFleet(setup, Operation::Backup, kSmallFleet, kFewJobs, "jobs-1");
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
}

// The tree with another firmware version and a boot ROM version file,
// packed as an update package beside the program.
bool WritePackage(const FleetSetup& setup)
{
    CopyTree(setup.tree, setup.packageTree);
    std::ofstream(setup.packageTree / "version.txt", std::ios::binary) << kPackageFirmware << "\r\n";
    std::ofstream(setup.packageTree / "bootrom.txt", std::ios::binary) << kPackageBootRom << "\r\n";
    const fs::path package = setup.program.parent_path() / (std::string("v") + kPackageFirmware + ".zip");
    std::string errors;
    if (RunProgram({"zip", "-q", "-r", package.string(), "."}, setup.packageTree, &errors))
        return true;
    std::printf("ERROR: zip of the update package: %s\n", errors.c_str());
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    // "16" or "64": only that fleet's figures.
    const std::string only = argc > 1 ? argv[1] : "";
    const bool smallFleet = only.empty() || only == std::to_string(kSmallFleet);
    const bool largeFleet = only.empty() || only == std::to_string(kAdapters);
    if (!smallFleet && !largeFleet)
    {
        std::fprintf(stderr, "usage: %s [%d|%d]\n", argv[0], kSmallFleet, kAdapters);
        return 2;
    }
    if (!*kBuiltProgram || !fs::exists(kBuiltProgram))
    {
        std::printf("rq880 not built: skipped\n");
        return 0;
    }
    PreferMemoryTempFolder();
    CBenchFolder work;
    KeepUserFoldersIn(work.Path());
    FleetSetup setup;
    setup.folder = work.Path();
    setup.program = work.Path() / "bin" / "rq880";
    setup.tree = work.Path() / "tree";
    setup.packageTree = work.Path() / "package";
    fs::create_directories(setup.program.parent_path());
    fs::copy_file(kBuiltProgram, setup.program);
    BuildSyntheticTree(setup.tree);
    const TreeSummary expected = SummarizeTree(setup.tree);
    if (!WritePackage(setup))
        return 0;

    // Started once for every run: each takes a moment and a little memory.
    for (int i = 0; i < (largeFleet ? kAdapters : kSmallFleet); ++i)
    {
        const fs::path root = work.Path() / ("adapter-" + std::to_string(i));
        CopyTree(setup.tree, root);
        SimulatedAdapterOptions options;
        options.root = root.string();
        options.adminPassword = kPassword;
        options.restartSeconds = kRestartSeconds;
        options.extraArgs = {"--reply-delay-ms", std::to_string(kDelayMs), "--rate-kbps", std::to_string(kRateKiB)};
        setup.adapters.push_back(std::make_unique<SimulatedAdapter>(options));
    }
    ::setenv("RQ880_PASSWORD", kPassword, 1);
    std::printf("fleet: %d simulated adapters, each %ju files, %ju bytes, every reply and every data connection "
                "%d ms late, data at %d KiB/s; one run each\n",
                smallFleet ? kSmallFleet : kAdapters, expected.files, expected.bytes, kDelayMs, kRateKiB);

    if (smallFleet)
        SmallFleet(setup);
    if (largeFleet)
    {
        std::printf("%sfleet of %d:%s the updates' waits for a restart scaled by %s (RQ880_TEST_WAIT_SCALE), "
                    "each simulated adapter away for %.1f s after its reboot\n",
                    smallFleet ? "\n" : "", kAdapters, smallFleet ? " the same adapters and 48 more;" : "",
                    WaitScale().c_str(), kRestartSeconds);
        LargeFleet(setup, Operation::Backup);
        ::setenv("RQ880_TEST_WAIT_SCALE", WaitScale().c_str(), 1);
        LargeFleet(setup, Operation::Update);
        ::unsetenv("RQ880_TEST_WAIT_SCALE");
    }
    ::unsetenv("RQ880_PASSWORD");
    for (auto& adapter : setup.adapters)
        adapter->Stop();
    KeepSimulatorLogs(setup);
    return 0;
}
