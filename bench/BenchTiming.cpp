/*
 * Times work, runs programs and forked work in child processes, and prints one report line per
 * figure. MedianPair runs two pieces of work by turns and takes medians; RunProgram and RunInChild
 * fork and reap with wait4 for the child's peak memory and processor time. A negative figure marks
 * failure throughout.
 */
#include "bench/BenchTiming.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
double Median(std::vector<double> times)
{
    // An empty list gives -1, the failure mark; with an even count the upper middle is taken: 3,
    // 5, 7, 9 give 7.
    if (times.empty())
        return -1;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// One timed try; negative when the work failed.
double TimeOnce(const TimedWork& timed)
{
    if (timed.prepare)
        timed.prepare();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = timed.work();
    const auto stop = std::chrono::steady_clock::now();
    if (timed.finish)
        timed.finish();
    // Read after finish and subtracted from the wall time: a 900 ms try with 400 ms excluded
    // counts as 500 ms.
    const double excluded = timed.excludedMs ? timed.excludedMs() : 0.0;
    return ok ? std::chrono::duration<double, std::milli>(stop - start).count() - excluded : -1;
}

pid_t WaitFor(pid_t child, int* status, rusage* usage)
{
    pid_t done;
    // Retried when a signal interrupts the wait, so an interruption does not look like a lost
    // child.
    do
        done = ::wait4(child, status, 0, usage);
    while (done < 0 && errno == EINTR);
    return done;
}

const char* Verdict(bool met)
{
    return met ? "met" : "MISSED";
}
} // namespace

PairedTimes MedianPair(int repetitions, const TimedWork& ours, const TimedWork& theirs)
{
    std::vector<double> oursTimes, theirsTimes;
    bool oursFailed = false, theirsFailed = false;
    // Rounds run from 0 to repetitions inclusive; round 0 is the warm-up and is dropped, leaving
    // repetitions times per median.
    for (int round = 0; round <= repetitions; ++round)
    {
        // A side that has failed once is not run again, and its figure stays -1.
        const double a = oursFailed ? -1 : TimeOnce(ours);
        const double b = theirsFailed ? -1 : TimeOnce(theirs);
        oursFailed = oursFailed || a < 0;
        theirsFailed = theirsFailed || b < 0;
        if (std::getenv("RQ880_BENCH_VERBOSE"))
            std::printf("  round %d: ours %.1f ms, theirs %.1f ms%s\n", round, a, b, round == 0 ? " (warm-up)" : "");
        if (round == 0)
            continue;
        oursTimes.push_back(a);
        theirsTimes.push_back(b);
    }
    return {oursFailed ? -1 : Median(oursTimes), theirsFailed ? -1 : Median(theirsTimes)};
}

bool RunProgram(const std::vector<std::string>& args, const fs::path& folder, std::string* errors, long* peakKiB,
                double* cpuSeconds)
{
    // Standard error goes to a temporary file that is unlinked at once, so it disappears with its
    // last descriptor and the child's output cannot block on a full pipe.
    char errorPattern[] = "/tmp/rq880-bench-stderr-XXXXXX";
    const int errorFd = ::mkstemp(errorPattern);
    if (errorFd < 0)
        return false;
    ::unlink(errorPattern);

    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
    {
        ::close(errorFd);
        return false;
    }
    if (child == 0)
    {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(errorFd, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    // Success needs the reaped process to be this child, a normal exit and status 0; death by a
    // signal fails.
    const bool ok = WaitFor(child, &status, &usage) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (peakKiB)
        *peakKiB = usage.ru_maxrss;
    // Seconds and microseconds are summed separately: 1 s 600000 µs plus 0 s 500000 µs gives 2.1
    // s.
    if (cpuSeconds)
        *cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (errors)
    {
        // The child wrote through the shared descriptor, leaving the offset at the end, so it is
        // set back to the start before reading.
        errors->clear();
        ::lseek(errorFd, 0, SEEK_SET);
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(errorFd, buffer, sizeof buffer)) > 0)
            errors->append(buffer, static_cast<std::size_t>(got));
    }
    ::close(errorFd);
    return ok;
}

ChildPeak RunInChild(const std::function<bool()>& work)
{
    // Flushed before fork because the child flushes again before _exit; output pending in the
    // parent would otherwise appear twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    // A failed fork or wait returns the default ChildPeak: peakKiB -1 and not ok.
    if (child < 0)
        return {};
    if (child == 0)
    {
        bool ok = false;
        // An exception in work counts as failure and never unwinds into the parent's code inside
        // the child.
        try
        {
            ok = work();
        }
        catch (...)
        {
        }
        std::fflush(nullptr);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    if (WaitFor(child, &status, &usage) != child)
        return {};
    return {usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

void ReportRatio(const char* what, double ours, const char* tool, double theirs, double goal)
{
    if (ours < 0)
    {
        std::printf("%-20s ours FAILED\n", what);
        return;
    }
    if (theirs < 0)
    {
        std::printf("%-20s ours %9.1f ms   %s FAILED or not available\n", what, ours, tool);
        return;
    }
    // Met when the ratio is at most the goal: 120 ms against 100 ms gives 1.20, which misses a
    // goal of 1.10.
    const double ratio = ours / theirs;
    std::printf("%-20s ours %9.1f ms   %-16s %9.1f ms   ours/theirs %5.2f (goal <= %.2f) %s\n", what, ours, tool,
                theirs, ratio, goal, Verdict(ratio <= goal));
}

void ReportReference(const char* what, double ours, const char* tool, double theirs)
{
    if (ours < 0)
    {
        std::printf("%-20s ours FAILED\n", what);
        return;
    }
    if (theirs < 0)
    {
        std::printf("%-20s ours %9.1f ms   %s FAILED or not available\n", what, ours, tool);
        return;
    }
    std::printf("%-20s ours %9.1f ms   %-16s %9.1f ms   ours/theirs %5.2f (for reference, no goal)\n", what, ours,
                tool, theirs, ours / theirs);
}

void ReportPeak(const char* what, const ChildPeak& peak, const ChildPeak& baseline, double goalMiB)
{
    // A baseline without a figure is shown as 0.0 MiB; the goal is strict, so exactly goalMiB
    // misses it.
    if (!peak.ok || peak.peakKiB < 0)
    {
        std::printf("%-20s FAILED\n", what);
        return;
    }
    const double mib = static_cast<double>(peak.peakKiB) / 1024.0;
    std::printf("%-20s peak %7.1f MiB (the process before the work: %.1f MiB)   goal < %.0f MiB %s\n", what, mib,
                baseline.peakKiB >= 0 ? static_cast<double>(baseline.peakKiB) / 1024.0 : 0.0, goalMiB,
                Verdict(mib < goalMiB));
}
