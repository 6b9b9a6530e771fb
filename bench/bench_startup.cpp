// Times the wizard's start-up, from starting the process to its exit right
// after its first page was painted, against a minimal Qt dialog program
// started the same way. Prints figures only.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace
{
constexpr int kWarmUps = 3;
constexpr int kRuns = 25;
constexpr double kGoal = 1.3;

fs::path ProgramFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path();
}

class CSpawnActions
{
public:
    CSpawnActions()
    {
        posix_spawn_file_actions_init(&m_actions);
        // The offscreen platform warns about what it cannot do; that text
        // is of no interest here.
        posix_spawn_file_actions_addopen(&m_actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&m_actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&m_actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    ~CSpawnActions() { posix_spawn_file_actions_destroy(&m_actions); }
    CSpawnActions(const CSpawnActions&) = delete;
    CSpawnActions& operator=(const CSpawnActions&) = delete;
    const posix_spawn_file_actions_t* Get() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

// Milliseconds from spawn to exit; negative when the probe did not start or
// did not see its window painted.
double TimeProbe(const fs::path& program)
{
    static const CSpawnActions actions;
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    if (posix_spawn(&child, path.c_str(), actions.Get(), nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    const auto stop = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(stop - start).count();
}

struct Figures
{
    double median = -1;
    double least = -1;
};

Figures Summarize(std::vector<double> times)
{
    if (times.empty() || *std::min_element(times.begin(), times.end()) < 0)
        return {};
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front()};
}
} // namespace

int main()
{
    // Both probes run on the same platform plugin; a display of the caller's
    // would add a window manager's and X server's share of unknown size.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const fs::path folder = ProgramFolder();
    const fs::path wizard = folder / "startup_probe_wizard";
    const fs::path minimal = folder / "startup_probe_minimal";

    std::vector<double> wizardTimes, minimalTimes;
    for (int run = 0; run < kWarmUps + kRuns; ++run)
    {
        // By turns, so that a slow spell of the machine falls on both alike.
        const double a = TimeProbe(wizard);
        const double b = TimeProbe(minimal);
        if (run < kWarmUps)
            continue;
        wizardTimes.push_back(a);
        minimalTimes.push_back(b);
    }
    const Figures ours = Summarize(wizardTimes);
    const Figures theirs = Summarize(minimalTimes);
    std::printf("start-up to the first window painted and exit, QT_QPA_PLATFORM=offscreen, %d runs each, median\n",
                kRuns);
    if (ours.median < 0 || theirs.median < 0)
    {
        const char* failed = ours.median < 0 ? "startup_probe_wizard" : "startup_probe_minimal";
        std::printf("%-20s %s FAILED\n", "start-up", failed);
        return 0;
    }
    const double ratio = ours.median / theirs.median;
    std::printf("%-20s wizard %7.1f ms (least %.1f)   minimal Qt dialog %7.1f ms (least %.1f)   "
                "ours/theirs %5.2f (goal <= %.2f) %s\n",
                "start-up", ours.median, ours.least, theirs.median, theirs.least, ratio, kGoal,
                ratio <= kGoal ? "met" : "MISSED");
    return 0;
}
