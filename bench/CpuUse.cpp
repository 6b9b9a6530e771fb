#include "bench/CpuUse.h"

#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
double TicksPerSecond()
{
    const long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? static_cast<double>(ticks) : 100.0;
}
} // namespace

double ProcessCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text))
        return -1;
    // The name in parentheses may hold blanks; the fields after it do not.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 1));
    // After the name: state, ppid, pgrp, session, tty, tpgid, flags, minflt,
    // cminflt, majflt, cmajflt, then utime and stime.
    std::string skipped;
    for (int i = 0; i < 11; ++i)
        fields >> skipped;
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system))
        return -1;
    return static_cast<double>(user + system) / TicksPerSecond();
}

double OwnCpuSeconds()
{
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return -1;
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

MachineCpu ReadMachineCpu()
{
    std::ifstream in("/proc/stat");
    std::string label;
    in >> label; // "cpu": all processors together
    // user nice system idle iowait irq softirq steal guest guest_nice
    unsigned long long value = 0, busy = 0, total = 0;
    for (int i = 0; i < 8 && in >> value; ++i)
    {
        total += value;
        if (i != 3 && i != 4)
            busy += value;
    }
    return {static_cast<double>(busy) / TicksPerSecond(), static_cast<double>(total) / TicksPerSecond()};
}
