// The hostile table (tests/hostile/HostileCase.cpp): a hostile FTP server or
// a hostile archive per case. Each case's procedure runs in a child process
// (hostile_case_driver) with a memory limit and a limit on the size of any
// file it writes, under a watchdog that kills a child that has not come back
// within a minute (a hang, not a slow run). Each case checks what the user
// was told, the command lines the adapter received, that nothing beside the
// working folders changed (the adapter's files, a folder of the user's beside
// the program folder, the program folder), and that the procedure returned.
#include "res/StringTable.h"
#include "tests/hostile/HostileArchives.h"
#include "tests/hostile/HostileCase.h"
#include "tests/support/CaseName.h"
#include "tests/support/SimulatedAdapter.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TreeDifference.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace
{
constexpr std::chrono::seconds kHangLimit{60};

// Writes the setup copy of the kind to path.
void WriteSetupCopy(HostileSetupCopy kind, const fs::path& path)
{
    switch (kind)
    {
    case HostileSetupCopy::None:
        return;
    case HostileSetupCopy::Empty:
        std::ofstream(path, std::ios::binary).flush();
        return;
    case HostileSetupCopy::Large:
        std::ofstream(path, std::ios::binary).flush();
        fs::resize_file(path, 64u << 20);
        return;
    case HostileSetupCopy::Zip:
        WriteHostileArchive(HostileArchive::Backup, path);
        return;
    case HostileSetupCopy::Noise:
    {
        std::string noise;
        for (int round = 0; round < 16; ++round)
            for (int byte = 0; byte < 256; ++byte)
                noise += static_cast<char>(byte);
        std::ofstream(path, std::ios::binary) << noise;
        return;
    }
    case HostileSetupCopy::Fifo:
        ::mkfifo(path.c_str(), 0600);
        return;
    }
}

// Everything below root, links never followed: files by content, links by
// target, folders as such.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    {
        const std::string name = it->path().lexically_relative(root).generic_string();
        if (it->is_symlink())
            entries[name] = "link to " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            entries[name] = "folder";
        else
            entries[name] = "file " + ReadWholeFile(it->path());
    }
    return entries;
}

struct ChildResult
{
    bool hung = false;
    int status = 0;
    std::vector<std::pair<unsigned, std::string>> told;
    std::string versions;
    bool returned = false;
    long keepAlives = 0;
    std::string seconds;
};

// Starts the driver for one case and waits for it, at most kHangLimit.
ChildResult RunChild(std::size_t index, const std::string& adapter, const fs::path& program, const fs::path& archive,
                     const fs::path& result)
{
    const std::string indexText = std::to_string(index);
    const std::string driver = RQ880_HOSTILE_DRIVER;
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::execl(driver.c_str(), driver.c_str(), indexText.c_str(), adapter.c_str(), program.c_str(), archive.c_str(),
                result.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ChildResult outcome;
    if (child < 0)
    {
        outcome.status = -1;
        return outcome;
    }
    for (;;)
    {
        const pid_t done = ::waitpid(child, &outcome.status, WNOHANG);
        if (done == child)
            break;
        if (std::chrono::steady_clock::now() - started > kHangLimit)
        {
            outcome.hung = true;
            ::kill(child, SIGKILL);
            ::waitpid(child, &outcome.status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    char took[32];
    std::snprintf(took, sizeof took, "%.1f s",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    outcome.seconds = took;

    std::ifstream in(result);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::string key;
        std::getline(fields, key, '\t');
        if (key == "told")
        {
            std::string id, detail;
            std::getline(fields, id, '\t');
            std::getline(fields, detail);
            outcome.told.emplace_back(static_cast<unsigned>(std::stoul(id)), detail);
        }
        else if (key == "versions")
            std::getline(fields, outcome.versions);
        else if (key == "keepalives")
        {
            std::string count;
            std::getline(fields, count);
            outcome.keepAlives = std::stol(count);
        }
        else if (key == "returned")
            outcome.returned = line.back() == '1';
    }
    return outcome;
}

std::string ExitText(const ChildResult& result)
{
    if (result.hung)
        return "hung (killed after " + std::to_string(kHangLimit.count()) + " s)";
    if (WIFEXITED(result.status))
        return "exit " + std::to_string(WEXITSTATUS(result.status));
    if (WIFSIGNALED(result.status))
        return std::string("killed by ") + ::strsignal(WTERMSIG(result.status));
    return "status " + std::to_string(result.status);
}

class HostileTableTest : public testing::TestWithParam<std::size_t>
{
};

TEST_P(HostileTableTest, TellsSendsNothingUnsafeStaysInsideAndComesBack)
{
    const HostileCase& hostile = HostileCases()[GetParam()];

    // The adapter: a small tree of the usual files.
    TempFolder adapterRoot;
    adapterRoot.WriteFile("version.txt", "1.02\r\n");
    adapterRoot.WriteFile("setup", "hostname=adapter\r\n");
    adapterRoot.WriteFile("startup", "ld < QRB.o\r\n");
    adapterRoot.WriteFile("QRB.o", std::string(30000, 'o'));
    adapterRoot.WriteFile("HTML/index.html", "<html>adapter</html>\n");
    adapterRoot.WriteFile("HTML/images/logo.gif", std::string(3000, 'g'));
    const auto adapterBefore = Snapshot(adapterRoot.Path());

    // The program folder, and beside it a folder of the user's.
    const TempFolder place;
    const fs::path program = place.Path() / "program";
    const fs::path mine = place.Path() / "mine";
    place.WriteFile("program/wizard", "the program\n");
    place.WriteFile("mine/notes.txt", "the user's notes\n");
    place.WriteFile("mine/HTML/index.html", "the user's page\n");
    place.WriteFile("mine/QRB.o", "the user's QRB.o\n");
    const fs::path archive = place.Path() / "restore.zip";
    WriteHostileArchive(hostile.archive, archive);
    if (hostile.archive == HostileArchive::PlantedLink)
        fs::create_directory_symlink(mine, program / "$T$0");
    const auto placeBefore = Snapshot(place.Path());

    SimulatedAdapterOptions options;
    options.script = SimulatedAdapterOptions::kHostileScript;
    options.root = adapterRoot.Str();
    options.adminPassword = kHostilePassword;
    options.restartSeconds = 0.2;
    options.extraArgs = hostile.server;
    SimulatedAdapter adapter(options);

    const TempFolder results;
    // A setup copy to put back lies apart from the folders that are watched.
    const fs::path setupCopy = results.Path() / "setup-20261213T101010Z-001.rq880-setup";
    WriteSetupCopy(hostile.setupCopy, setupCopy);
    const ChildResult result = RunChild(GetParam(), adapter.Address(), program,
                                        hostile.setupCopy != HostileSetupCopy::None ? setupCopy : archive,
                                        results.Path() / "result.txt");
    const std::vector<std::string> commands = adapter.Commands();
    adapter.Stop();

    // The procedure came back, within the hang limit, without a crash.
    EXPECT_FALSE(result.hung) << "hung";
    EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0) << ExitText(result);
    EXPECT_EQ(result.returned, hostile.returns);
    if (hostile.keptAlive)
    {
        // Turns for the user interface while the listing crept in: it
        // repainted and could take Escape.
        EXPECT_GT(result.keepAlives, 4) << "turns given to the user interface";
    }

    // What the user was told.
    std::vector<unsigned> told;
    for (const auto& [id, detail] : result.told)
        told.push_back(id);
    EXPECT_EQ(told, hostile.told);
    if (hostile.detail && !result.told.empty())
    {
        EXPECT_NE(result.told.back().second.find(hostile.detail), std::string::npos) << result.told.back().second;
    }
    for (const auto& [id, detail] : result.told)
    {
        // The program's own failure messages say what failed (a cancelled
        // backup and an archive refused whole have nothing to add).
        if (id >= IDS_BACKUP_FAILED && id != IDS_RESTORE_INVALID && id != IDS_BACKUP_CANCELLED)
        {
            EXPECT_NE(detail, "") << id;
        }
    }
    if (hostile.bootRom || hostile.firmware)
    {
        const std::string expected =
            std::string(hostile.bootRom ? hostile.bootRom : "") + "\t" + (hostile.firmware ? hostile.firmware : "");
        if (hostile.bootRom && hostile.firmware)
        {
            EXPECT_EQ(result.versions, expected);
        }
        else if (hostile.firmware)
        {
            EXPECT_EQ(result.versions.substr(result.versions.find('\t') + 1), hostile.firmware) << result.versions;
        }
    }

    // What the adapter received.
    const auto sawCommand = [&commands](const std::string& prefix) {
        for (const std::string& line : commands)
        {
            const std::string command = line.substr(line.find(' ') + 1);
            if (command.size() >= prefix.size() &&
                std::equal(prefix.begin(), prefix.end(), command.begin(),
                           [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
                return true;
        }
        return false;
    };
    for (const std::string& command : hostile.notSent)
        EXPECT_FALSE(sawCommand(command)) << "not sent: " << command;
    for (const std::string& command : hostile.sent)
        EXPECT_TRUE(sawCommand(command)) << "sent: " << command;
    for (const std::string& line : commands)
    {
        // No line the client sent carries a control character.
        EXPECT_EQ(line.find("\\r"), std::string::npos) << line;
        EXPECT_EQ(line.find("\\n"), std::string::npos) << line;
        EXPECT_EQ(line.find("\\x"), std::string::npos) << line;
    }

    // Nothing beside the working folders changed, and no working folder was
    // left behind; the adapter's files stay unless the case restores.
    auto placeAfter = Snapshot(place.Path());
    EXPECT_EQ(TreeDifference(placeAfter, placeBefore), "");
    if (hostile.sent.empty())
    {
        EXPECT_EQ(TreeDifference(Snapshot(adapterRoot.Path()), adapterBefore), "");
    }

    std::string toldText;
    for (const auto& [id, detail] : result.told)
        toldText += (toldText.empty() ? "" : ", ") + std::to_string(id) + (detail.empty() ? "" : " (" + detail.substr(0, 160) + ")");
    std::printf("[%s] %s | told: %s | %s | %s | %zu commands | before: %s\n", HasFailure() ? "failed" : "passed",
                hostile.name, toldText.empty() ? "nothing" : toldText.c_str(), ExitText(result).c_str(),
                result.seconds.c_str(), commands.size(), hostile.before);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileTableTest, testing::Range<std::size_t>(0, HostileCases().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) { return CaseName(HostileCases()[info.param].name); });
} // namespace
