/*
 * Starts the wizard program as a child process on Qt's offscreen platform and, while it waits for
 * the user, reads its core file size limit from its /proc limits file. The soft and hard limits
 * must both be zero. The helpers read a whole /proc file and pick out the core limit line; an
 * empty line means the file was unreadable or had no such line.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
std::string ProcFile(pid_t pid, const char* name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string CoreLimitLine(const std::string& limits)
{
    std::istringstream lines(limits);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("Max core file size", 0) == 0)
            return line;
    }
    return {};
}
} // namespace

TEST(WizardHardeningTest, TheWizardHardensItselfBeforeItShowsAnything)
{
    const pid_t wizard = ::fork();
    ASSERT_GE(wizard, 0);
    if (wizard == 0)
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(RQ880_WIZARD_PATH, RQ880_WIZARD_PATH, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The wizard waits for the user; its limits are read while it does.
    std::string line;
    // Polls up to 100 times at 50 ms, about 5 s, until the limits file can be read; the further
    // 300 ms lets the wizard finish starting before the final read.
    for (int i = 0; i < 100 && (line = CoreLimitLine(ProcFile(wizard, "limits"))).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    line = CoreLimitLine(ProcFile(wizard, "limits"));
    ::kill(wizard, SIGKILL);
    ::waitpid(wizard, nullptr, 0);
    // Only a non-root run may skip; as root an empty line goes on and fails the checks below.
    if (line.empty() && ::geteuid() != 0)
        GTEST_SKIP() << "a process that cannot be dumped hides its /proc files from other users";
    // A line such as "Max core file size 0 0 bytes" leaves " 0 0 bytes" after the prefix, so the
    // first two fields are the soft and hard limits.
    std::istringstream fields(line.substr(std::string("Max core file size").size()));
    std::string soft, hard;
    fields >> soft >> hard;
    EXPECT_EQ(soft, "0") << line;
    EXPECT_EQ(hard, "0") << line;
}
