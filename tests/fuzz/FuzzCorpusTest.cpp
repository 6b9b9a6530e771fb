/*
 * Replays each kept fuzz input through its target's check as an ordinary test, so the corpus runs
 * in every build. For each target it reads all regular files in that target's corpus folder in
 * sorted order and passes their bytes to the check. A SIGABRT handler, installed for the run,
 * prints the path of the input being replayed when a check aborts, then lets the abort go ahead.
 */
#include "fuzz/FuzzTargets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The checks abort on a broken property; the handler names the input that
// broke it before the process goes.
char g_replaying[4096];
// Set before each replay and read only by the signal handler, which can therefore print without
// allocating.
std::size_t g_replayingLength = 0;

// Uses only write, which may be called from a signal handler. Restoring the default action before
// raising again ends the process by SIGABRT instead of re-entering here.
extern "C" void NameInputAndAbort(int)
{
    static const char kPrefix[] = "while replaying ";
    [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, kPrefix, sizeof kPrefix - 1);
    ignored = ::write(STDERR_FILENO, g_replaying, g_replayingLength);
    ignored = ::write(STDERR_FILENO, "\n", 1);
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

void SetReplaying(const std::string& path)
{
    // Paths longer than the buffer are cut at 4096 bytes rather than overflowing it.
    g_replayingLength = std::min(path.size(), sizeof g_replaying);
    std::memcpy(g_replaying, path.data(), g_replayingLength);
}

fs::path CorpusRoot()
{
    // An unset or empty variable falls back to the source folder fixed at build time.
    const char* source = std::getenv("RQ880_SOURCE_DIR");
    return fs::path(source && *source ? source : RQ880_SOURCE_DIR_DEFAULT) / "tests" / "fuzz" / "corpus";
}

struct Target
{
    const char* folder;
    void (*check)(const std::uint8_t*, std::size_t);
};

const Target kTargets[] = {
    {"version_text", FuzzVersionText},
    {"listing", FuzzListing},
    {"version_reply", FuzzVersionReply},
    {"extract_archive", FuzzExtractArchive},
    {"safe_name", FuzzSafeName},
    {"listing_walk", FuzzListingWalk},
    {"printable_text", FuzzPrintableText},
};
} // namespace

TEST(FuzzCorpusTest, EveryKeptInputPassesItsChecks)
{
    const auto previous = std::signal(SIGABRT, NameInputAndAbort);
    for (const Target& target : kTargets)
    {
        const fs::path folder = CorpusRoot() / target.folder;
        SCOPED_TRACE(folder.string());
        // A misnamed or missing corpus folder fails the test here.
        ASSERT_TRUE(fs::is_directory(folder));
        std::vector<fs::path> inputs;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file())
                inputs.push_back(entry.path());
        // Sorting fixes the replay order, which directory_iterator leaves unspecified.
        std::sort(inputs.begin(), inputs.end());
        EXPECT_FALSE(inputs.empty());
        for (const fs::path& input : inputs)
        {
            std::ifstream in(input, std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            // Exactly as long as the input, as libFuzzer hands it over, so
            // that a read past its end is a read past the allocation.
            const std::vector<std::uint8_t> bytes(text.begin(), text.end());
            SetReplaying(input.string());
            target.check(bytes.data(), bytes.size());
        }
    }
    std::signal(SIGABRT, previous);
}
