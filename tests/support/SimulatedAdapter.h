#pragma once
#include "tests/support/TempFolder.h"
#include "tests/support/UniqueFd.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

struct SimulatedAdapterOptions
{
    // The two servers of tools/adapter-sim (its README lists their switches).
    static constexpr const char* kAdapterScript = "tools/adapter-sim/adapter_sim.py";
    // The simulated adapter with every switch of its own plus the hostile ones.
    static constexpr const char* kHostileScript = "tools/adapter-sim/hostile_ftp.py";

    std::string root;                    // the adapter's file system; empty: a fresh empty folder of its own
    std::string adminPassword = "secret"; // password of the account "rq880"
    std::string bootVersion = "1.02";
    double restartSeconds = 0.5;         // how long the adapter is away after a burn or a reboot
    std::vector<std::string> extraArgs;  // switches of the script
    std::string script = kAdapterScript; // relative to the source folder, or absolute
};

// Runs the simulated adapter (or options.script) on 127.0.0.1 and a free
// port for as long as the object lives. The simulator's command log and
// state file sit in a private folder that goes with the object. Should the
// test process die without running the destructor, the simulator sees its
// standard input close and ends by itself.
class SimulatedAdapter
{
public:
    explicit SimulatedAdapter(SimulatedAdapterOptions options = {});
    ~SimulatedAdapter();
    SimulatedAdapter(const SimulatedAdapter&) = delete;
    SimulatedAdapter& operator=(const SimulatedAdapter&) = delete;

    int Port() const { return m_port; }
    std::string Address() const; // "127.0.0.1:PORT"
    const std::string& Root() const { return m_root; }
    pid_t Pid() const { return m_pid; }
    const std::filesystem::path& WorkFolder() const { return m_work->Path(); }

    // Every command line the adapter received, as "<user> <command line>"
    // ("-" before a USER command), PASS arguments masked as "PASS ****".
    // Control characters in a line come as \r, \n, \t or \xHH, a backslash
    // as \\, so that a line smuggled into a name stays inside its command.
    std::vector<std::string> Commands() const;
    // Whether a received command line starts with prefix, letter case aside.
    bool SawCommand(const std::string& prefix) const;
    int CountCommands(const std::string& prefix) const;

    std::string BootVersion() const;
    int Restarts() const; // burns and reboots begun so far
    bool Away() const;    // restarting: nothing listens on the port
    // Waits, at most for limit, until the adapter is not away.
    bool WaitUntilBack(std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

    // Ends the simulator (SIGTERM, then SIGKILL if it lingers) and reaps it.
    void Stop();

private:
    void Launch(const SimulatedAdapterOptions& options, const std::string& port);
    std::string StateText() const;

    std::unique_ptr<TempFolder> m_work;
    std::string m_root;
    std::filesystem::path m_commandLog;
    std::filesystem::path m_stateFile;
    std::filesystem::path m_errorLog;
    UniqueFd m_lifeline;
    pid_t m_pid = -1;
    int m_port = 0;
};
