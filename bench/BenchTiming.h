#pragma once
// Timing, child processes and the report lines that every benchmark shares.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Median wall times in milliseconds of two pieces of work, run by turns so
// that a slow spell of the machine falls on both alike. `prepare` runs
// untimed before each try; the first round only warms caches. A figure is
// negative when any of its tries failed.
struct PairedTimes
{
    double ours = -1;
    double theirs = -1;
};

struct TimedWork
{
    std::function<void()> prepare;
    std::function<bool()> work;
    // Runs untimed after each try (reading the server's log, say).
    std::function<void()> finish = {};
    // Milliseconds of the last try that do not count (a wait the work had to
    // make for somebody else, such as an adapter's restart).
    std::function<double()> excludedMs = {};
};

PairedTimes MedianPair(int repetitions, const TimedWork& ours, const TimedWork& theirs);

// Runs a program (no shell) in `folder` with standard input and output on
// /dev/null; its standard error is kept in *errors when given, its peak
// resident set (wait4: the process with all its threads, not its own
// children) in *peakKiB, and the processor time it took (user and system,
// all its threads) in *cpuSeconds.
bool RunProgram(const std::vector<std::string>& args, const std::filesystem::path& folder,
                std::string* errors = nullptr, long* peakKiB = nullptr, double* cpuSeconds = nullptr);

// Runs `work` in a forked child, which leaves by _exit so that nothing of
// the parent (servers, temporary folders) is torn down twice. The peak
// resident set is the child's alone (wait4), in KiB.
struct ChildPeak
{
    long peakKiB = -1;
    bool ok = false;
};
ChildPeak RunInChild(const std::function<bool()>& work);

// "name  ours X ms  tool Y ms  ours/theirs R (goal <= G) met|MISSED".
void ReportRatio(const char* what, double ours, const char* tool, double theirs, double goal);

// "name  ours X ms  tool Y ms  ours/theirs R (for reference)": the tool's
// figure beside ours where it sets no goal.
void ReportReference(const char* what, double ours, const char* tool, double theirs);

// "name  peak X MiB (process before the work: B MiB)  goal < G MiB met|MISSED".
void ReportPeak(const char* what, const ChildPeak& peak, const ChildPeak& baseline, double goalMiB);
