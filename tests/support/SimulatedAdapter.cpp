/*
 * Runs a Python FTP simulator as a child process, learns its port from the first line it prints,
 * and reads back what it did from a command log and a JSON state file it writes in a private work
 * folder. The constructor retries Launch on random ports below the automatic range; Launch spawns
 * the child and wires its pipes, and Stop, also run by the destructor and by a failed Launch, ends
 * and reaps the child.
 */
#include "tests/support/SimulatedAdapter.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kPython = "/usr/bin/python3";
constexpr int kLowestPort = 20000;

// If the range file cannot be read, low stays 0, so the constructor finds no room below the range
// and asks for port 0.
int FirstAutomaticPort()
{
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0;
    range >> low;
    return low;
}

// RQ880_SOURCE_DIR wins when it is set and not empty; otherwise RQ880_SOURCE_DIR_DEFAULT is the
// folder.
fs::path SimulatorScript(const std::string& script)
{
    const char* fromEnvironment = std::getenv("RQ880_SOURCE_DIR");
    const fs::path source = fromEnvironment && *fromEnvironment ? fs::path(fromEnvironment)
                                                                 : fs::path(RQ880_SOURCE_DIR_DEFAULT);
    return source / script; // an absolute script replaces the folder
}

std::string FormatSeconds(double seconds)
{
    std::ostringstream text;
    text << seconds;
    return text.str();
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// Values of the simulator's own small state file, written by json.dump.
std::string JsonValueText(const std::string& json, const std::string& key)
{
    // Blanks after the colon are skipped; a missing key, or nothing after it, gives an empty text.
    const std::string needle = "\"" + key + "\":";
    const auto at = json.find(needle);
    if (at == std::string::npos)
        return {};
    auto pos = json.find_first_not_of(' ', at + needle.size());
    if (pos == std::string::npos)
        return {};
    // Unquoted values run to the next comma or closing brace, or to the end: "restarts": 2, gives
    // "2", and true stays the word true.
    if (json[pos] != '"')
        return json.substr(pos, json.find_first_of(",}", pos) - pos);
    std::string value;
    // Quoted values drop each backslash and keep the character after it, so an escaped quote
    // becomes a plain quote.
    for (++pos; pos < json.size() && json[pos] != '"'; ++pos)
    {
        if (json[pos] == '\\' && pos + 1 < json.size())
            ++pos;
        value += json[pos];
    }
    return value;
}

// Destroys the file actions on every way out of Launch, throws included.
class SpawnActions
{
public:
    SpawnActions() { posix_spawn_file_actions_init(&m_actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&m_actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

// Both ends are close-on-exec; the spawn's dup2 actions hand the child flagless copies of just the
// ends it needs.
void MakePipe(UniqueFd& readEnd, UniqueFd& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2() failed");
    readEnd.Reset(fds[0]);
    writeEnd.Reset(fds[1]);
}

// The simulator announces itself with one line; anything else, or silence
// for ten seconds, is a failed start.
std::string ReadStartLine(int fd)
{
    std::string output;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (output.find('\n') == std::string::npos)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(left));
        // An interrupted poll loops to recompute the time left; other errors, end of file or a
        // failed read end with what has arrived.
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            output.append(buffer, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    return output;
}

} // namespace

SimulatedAdapter::SimulatedAdapter(SimulatedAdapterOptions options)
    : m_work(std::make_unique<TempFolder>())
{
    m_root = options.root.empty() ? (m_work->Path() / "root").string() : options.root;
    fs::create_directories(m_root);
    // The adapter comes back on the port it had after a restart. A port from
    // the system's range of automatic ports could meanwhile be handed to
    // another socket (an active-mode data listener, say), and the adapter
    // could not come back; so it listens below that range.
    const bool portGiven = std::find(options.extraArgs.begin(), options.extraArgs.end(), "--port") !=
                           options.extraArgs.end();
    const int firstAutomatic = FirstAutomaticPort();
    std::random_device random;
    for (int attempt = 0;; ++attempt)
    {
        std::string port = "0";
        // Random ports need more than 100 ports of room: if the range starts at 32768, the port
        // falls in 20000 to 32767; otherwise port 0 lets the simulator choose.
        if (!portGiven && firstAutomatic > kLowestPort + 100)
            port = std::to_string(kLowestPort + static_cast<int>(random() % unsigned(firstAutomatic - kLowestPort)));
        try
        {
            Launch(options, port);
            return;
        }
        catch (const std::exception&)
        {
            // Eight launches at most, since a drawn port may already be taken.
            if (portGiven || attempt == 7)
                throw;
        }
    }
}

void SimulatedAdapter::Launch(const SimulatedAdapterOptions& options, const std::string& port)
{
    m_commandLog = m_work->Path() / "commands.log";
    m_stateFile = m_work->Path() / "state.json";
    m_errorLog = m_work->Path() / "stderr.log";

    // -I: no PYTHON* variables or user site packages from the test's
    // environment may change which pyftpdlib the simulator gets.
    std::vector<std::string> args = {kPython,
                                     "-I",
                                     SimulatorScript(options.script).string(),
                                     "--root", m_root,
                                     "--port", port,
                                     "--admin-password", options.adminPassword,
                                     "--boot-version", options.bootVersion,
                                     "--restart-seconds", FormatSeconds(options.restartSeconds),
                                     "--command-log", m_commandLog.string(),
                                     "--state-file", m_stateFile.string(),
                                     "--watch-stdin"};
    args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    UniqueFd outRead, outWrite, lifelineRead;
    MakePipe(outRead, outWrite);
    // The child's stdin is this pipe's read end and m_lifeline holds the write end; closing it, in
    // Stop or when the test process dies, gives the simulator, run with --watch-stdin, end of
    // file.
    MakePipe(lifelineRead, m_lifeline);

    SpawnActions actions;
    posix_spawn_file_actions_adddup2(actions.Get(), lifelineRead.Get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(actions.Get(), outWrite.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(actions.Get(), STDERR_FILENO, m_errorLog.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int spawned = posix_spawn(&m_pid, kPython, actions.Get(), nullptr, argv.data(), environ);
    if (spawned != 0)
    {
        m_pid = -1;
        throw std::runtime_error("cannot start " + std::string(kPython) + ": error " + std::to_string(spawned));
    }
    // The parent drops the child's ends: with outWrite still open, reading would wait the full ten
    // seconds if the child died, and the lifeline's read end is needed only by the child.
    outWrite.Reset();
    lifelineRead.Reset();

    try
    {
        const std::string output = ReadStartLine(outRead.Get());
        const std::string marker = "listening on ";
        const auto lineEnd = output.find('\n');
        if (lineEnd != std::string::npos && output.compare(0, marker.size(), marker) == 0)
        {
            const std::string address = output.substr(marker.size(), lineEnd - marker.size());
            const auto colon = address.rfind(':');
            if (colon != std::string::npos)
                m_port = std::atoi(address.c_str() + colon + 1);
        }
        // Another first line, silence or an unparsed port leaves m_port at 0 and throws with both
        // outputs.
        if (m_port <= 0)
            throw std::runtime_error("the simulated adapter did not start.\nstdout: " + output
                                     + "\nstderr: " + ReadWholeFile(m_errorLog));
    }
    catch (...)
    {
        // Stopping here means a failed attempt leaves no process behind before the retry loop sees
        // the exception.
        Stop();
        throw;
    }
}

SimulatedAdapter::~SimulatedAdapter()
{
    Stop();
}

std::string SimulatedAdapter::Address() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

void SimulatedAdapter::Stop()
{
    // m_pid is -1 before a spawn succeeds and after Stop, so a second Stop does nothing.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    bool reaped = false;
    // Polls every 5 ms for up to 5 s; a waitpid error other than EINTR, such as no such child,
    // also ends the wait.
    while (!reaped && Clock::now() < deadline)
    {
        const pid_t done = ::waitpid(m_pid, nullptr, WNOHANG);
        if (done == m_pid || (done < 0 && errno != EINTR))
            reaped = true;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!reaped)
    {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    }
    m_pid = -1;
    m_lifeline.Reset();
}

std::vector<std::string> SimulatedAdapter::Commands() const
{
    std::vector<std::string> lines;
    // The log is reread on every call, so each call sees what the simulator has logged so far; no
    // log gives no lines.
    std::ifstream in(m_commandLog);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

int SimulatedAdapter::CountCommands(const std::string& prefix) const
{
    int count = 0;
    for (const auto& line : Commands())
    {
        // The prefix is matched after the first blank, so the user field never counts: "rq880 STOR
        // a.bin" matches "stor".
        const auto blank = line.find(' ');
        if (blank != std::string::npos && StartsWithNoCase(line.substr(blank + 1), prefix))
            ++count;
    }
    return count;
}

bool SimulatedAdapter::SawCommand(const std::string& prefix) const
{
    return CountCommands(prefix) > 0;
}

std::string SimulatedAdapter::StateText() const
{
    // The simulator replaces the file in one rename, so a read sees one
    // whole version of it.
    return ReadWholeFile(m_stateFile);
}

std::string SimulatedAdapter::BootVersion() const
{
    return JsonValueText(StateText(), "boot_version");
}

int SimulatedAdapter::Restarts() const
{
    // No file or no key gives atoi(""), which is 0.
    return std::atoi(JsonValueText(StateText(), "restarts").c_str());
}

bool SimulatedAdapter::Away() const
{
    return JsonValueText(StateText(), "away") == "true";
}

bool SimulatedAdapter::WaitUntilBack(std::chrono::milliseconds limit) const
{
    const auto deadline = Clock::now() + limit;
    // Rereads the state every 10 ms; the limit is checked only while away, so an adapter that is
    // already back returns true at once.
    while (Away())
    {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
