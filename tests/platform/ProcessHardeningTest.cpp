/*
 * Checks that HardenProcess sets both core size limits to zero and turns off the dumpable flag,
 * judged inside a forked child.
 */
#include "platform/ProcessHardening.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(ProcessHardeningTest, AHardenedProcessWritesNoCoreAndCannotBeDumped)
{
    // The child hardens itself so the test process keeps its own limits; only the child's exit
    // code carries the verdict back.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        rlimit core{};
        const bool hardened = HardenProcess() && ::getrlimit(RLIMIT_CORE, &core) == 0 && core.rlim_cur == 0 &&
                              core.rlim_max == 0 && ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
        ::_exit(hardened ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
