#pragma once
// Processor time, read from /proc: of another process (a simulated adapter)
// and of the whole machine, so that a benchmark can tell how busy the
// processors were while it ran.
#include <sys/types.h>

// User and system seconds that the process has used so far (all its
// threads); negative when it cannot be read.
double ProcessCpuSeconds(pid_t pid);

// User and system seconds that this process has used so far.
double OwnCpuSeconds();

// Seconds that all processors of the machine spent busy and in all,
// counted from boot.
struct MachineCpu
{
    double busy = 0;
    double total = 0;
};
MachineCpu ReadMachineCpu();
