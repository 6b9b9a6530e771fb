/*
 * Starts a real vsftpd, proftpd or pure-ftpd on loopback for a test and stops it together with
 * every process it left. The constructor checks the options, picks the serving user and calls
 * Start, which tries up to five free ports; each TryStart writes the server's files into a work
 * folder, spawns it in a new process group beside a watchdog shell, and waits for its own
 * greeting. The watchdog kills the group once the pipe only this object writes to closes. Stop
 * signals the group, then sweeps leftovers found through /proc.
 */
#include "tests/support/RealFtpServer.h"

#include "tests/support/LoopbackPort.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <crypt.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Kind = RealFtpServer::Kind;

// What TryStart needs to run one server: the port written into its configuration, the argument
// vector with the program's full path first, and NAME=value entries that replace inherited
// variables of the same name.
struct RealFtpServer::Launch
{
    int port = 0;
    std::vector<std::string> args;        // the program first
    std::vector<std::string> environment; // added to the test's own
};

namespace
{

// Only a server that exits before greeting, as when another process took its port, leads to
// another try on a fresh port.
constexpr int kStartAttempts = 5;
// How long TryStart waits for the greeting on one port before it stops the server and throws
// without trying another port.
constexpr auto kStartLimit = std::chrono::seconds(15);

fs::path FromEnvironment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? fs::path(value) : fs::path(fallback);
}

fs::path ServersRoot()
{
    return FromEnvironment("RQ880_REAL_SERVERS_DIR", RQ880_REAL_SERVERS_DIR_DEFAULT);
}

fs::path PamPreload()
{
    return FromEnvironment("RQ880_PAM_PRELOAD", RQ880_PAM_PRELOAD_DEFAULT);
}

fs::path Program(Kind kind)
{
    switch (kind)
    {
    case Kind::Vsftpd:
        return ServersRoot() / "usr/sbin/vsftpd";
    case Kind::Proftpd:
        return ServersRoot() / "usr/sbin/proftpd";
    case Kind::PureFtpd:
        return ServersRoot() / "usr/sbin/pure-ftpd";
    }
    throw std::invalid_argument("unknown FTP server kind");
}

// Each server names itself in its greeting; a greeting without the name
// comes from some other program that took the port meanwhile.
const char* GreetingMarker(Kind kind)
{
    switch (kind)
    {
    case Kind::Vsftpd:
        return "vsFTPd";
    case Kind::Proftpd:
        return "ProFTPD";
    case Kind::PureFtpd:
        return "Pure-FTPd";
    }
    return "";
}

bool IsIpv6(const std::string& address)
{
    return address.find(':') != std::string::npos;
}

// Tests talk to loopback only; anything else is a mistake in the test.
void RequireLoopback(const std::string& address)
{
    in_addr v4{};
    in6_addr v6{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127)
        return;
    if (::inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6))
        return;
    throw std::invalid_argument("an FTP server for the tests listens on loopback only, not on " + address);
}

// Passwords in the servers' user files as crypt(3) makes them (SHA-512):
// all three check them with crypt.
std::string HashPassword(const std::string& password)
{
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // The "$6$" prefix selects SHA-512 with the default round count (0); with no random bytes
    // passed, crypt_gensalt_rn draws its own, so each call gives a new salt and hash.
    if (!::crypt_gensalt_rn("$6$", 0, nullptr, 0, setting, sizeof setting))
        throw std::runtime_error("crypt_gensalt_rn failed");
    auto data = std::make_unique<crypt_data>();
    const char* hash = ::crypt_rn(password.c_str(), setting, data.get(), sizeof *data);
    // A result starting with '*' is crypt's failure token, never a usable hash.
    if (!hash || *hash == '*')
        throw std::runtime_error("crypt_rn failed");
    return hash;
}

void WriteFile(const fs::path& path, const std::string& text, mode_t mode)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + path.string());
    }
    if (::chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("cannot chmod " + path.string());
}

std::string UserName(uid_t uid)
{
    const passwd* entry = ::getpwuid(uid);
    if (!entry)
        throw std::runtime_error("no user name for uid " + std::to_string(uid));
    return entry->pw_name;
}

std::string GroupName(gid_t gid)
{
    const group* entry = ::getgrgid(gid);
    if (!entry)
        throw std::runtime_error("no group name for gid " + std::to_string(gid));
    return entry->gr_name;
}

// Paths in proftpd's configuration may hold blanks.
std::string Quoted(const fs::path& path)
{
    return "\"" + path.string() + "\"";
}

// Pairs the init and destroy calls of the spawn file actions and attributes; copying is deleted so
// no copy destroys them a second time.
class SpawnSetup
{
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&m_actions);
        posix_spawnattr_init(&m_attributes);
    }
    ~SpawnSetup()
    {
        posix_spawnattr_destroy(&m_attributes);
        posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t* Actions() { return &m_actions; }
    posix_spawnattr_t* Attributes() { return &m_attributes; }

private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};

// Starts a program in the process group given (0: a new one led by the
// program) with every signal at its default and none blocked, whatever the
// test process does with them; stdin from input (or /dev/null), stdout and
// stderr appended to output.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment, pid_t group,
            int input, const fs::path& output)
{
    // posix_spawn wants char* arrays ending in a null pointer, so the strings are copied and
    // pointed into; the copies must live until the call returns.
    std::vector<std::string> argStorage = args;
    std::vector<char*> argv;
    for (auto& arg : argStorage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The extra variables come first, then each inherited one whose name differs from all of them:
    // given LD_PRELOAD=x, the test's own LD_PRELOAD is dropped. Names are compared with their '='
    // so FOO does not replace FOOBAR.
    std::vector<std::string> environmentStorage = extraEnvironment;
    std::vector<char*> envp;
    for (auto& variable : environmentStorage)
        envp.push_back(variable.data());
    for (char** variable = environ; *variable; ++variable)
    {
        const std::string_view inherited(*variable);
        const bool replaced = std::any_of(extraEnvironment.begin(), extraEnvironment.end(), [&](const std::string& own) {
            return inherited.substr(0, inherited.find('=') + 1) == std::string_view(own).substr(0, own.find('=') + 1);
        });
        if (!replaced)
            envp.push_back(*variable);
    }
    envp.push_back(nullptr);

    SpawnSetup setup;
    // A negative input means no pipe: the child's stdin is /dev/null instead of the test's.
    if (input >= 0)
        posix_spawn_file_actions_adddup2(setup.Actions(), input, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(setup.Actions(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Opened with O_APPEND, so output of several spawns and retries accumulates in the file;
    // stderr then duplicates stdout into it.
    posix_spawn_file_actions_addopen(setup.Actions(), STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(setup.Actions(), STDOUT_FILENO, STDERR_FILENO);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // SETSIGDEF with the full set resets signals to default and the empty mask unblocks all, so
    // the test process's handling does not reach the child; SETPGROUP with group 0 makes the child
    // lead a new group.
    posix_spawnattr_setflags(setup.Attributes(),
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(setup.Attributes(), group);
    posix_spawnattr_setsigmask(setup.Attributes(), &none);
    posix_spawnattr_setsigdefault(setup.Attributes(), &all);

    pid_t pid = -1;
    // posix_spawn does not search PATH, so args[0] must be a path; it reports failure by its
    // return value, not errno.
    const int error = posix_spawn(&pid, argv[0], setup.Actions(), setup.Attributes(), argv.data(), envp.data());
    if (error != 0)
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(error));
    return pid;
}

// Waits for a child we started; false when it is still running after limit.
bool Reap(pid_t pid, std::chrono::milliseconds limit, int* status = nullptr)
{
    // Polls every 5 ms with WNOHANG; true also when waitpid fails for a reason other than EINTR,
    // such as a pid already reaped, since nothing is left to wait for.
    const auto deadline = Clock::now() + limit;
    for (;;)
    {
        const pid_t done = ::waitpid(pid, status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ReapNow(pid_t pid)
{
    // Blocks until the child is reaped, retrying only when a signal interrupts the wait.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR)
    {
    }
}

std::string ExitText(int status)
{
    // E.g. exit(1) gives "exited with status 1"; a signal gives the text strsignal has for it.
    if (WIFEXITED(status))
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("was killed by signal ") + ::strsignal(WTERMSIG(status));
    return "ended";
}

// Connects and reads the greeting up to its last line ("220 ..."); empty
// when nothing listens or no whole greeting came within limit.
std::string ReadGreeting(const std::string& address, int port, std::chrono::milliseconds limit)
{
    const bool ipv6 = IsIpv6(address);
    UniqueFd fd(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid())
        return {};
    int connected = -1;
    if (ipv6)
    {
        sockaddr_in6 target{};
        target.sin6_family = AF_INET6;
        target.sin6_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET6, address.c_str(), &target.sin6_addr);
        connected = ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&target), sizeof target);
    }
    else
    {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, address.c_str(), &target.sin_addr);
        connected = ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&target), sizeof target);
    }
    if (connected != 0)
        return {};

    std::string text;
    const auto deadline = Clock::now() + limit;
    for (;;)
    {
        // A greeting may span lines ("220-..."); it ends with "220 ...".
        std::istringstream lines(text);
        std::string line;
        // A line counts only if a newline followed it (getline not at eof), so a "220 " line still
        // arriving in pieces is not taken; "220-Hi\r\n220 ProFTPD\r\n" returns at its second line.
        while (std::getline(lines, line))
        {
            if (!lines.eof() && line.rfind("220 ", 0) == 0)
                return text;
        }
        // The remaining time is the poll timeout, so every wait ends by the one deadline; a
        // timeout or EINTR loops back to this check.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return {};
        pollfd pfd{fd.Get(), POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR)
            return {};
        if (ready <= 0)
            continue;
        char buffer[512];
        const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
        // Bytes are appended and the whole text rescanned next turn; end of stream or a read error
        // other than EINTR gives up with an empty result.
        if (got > 0)
            text.append(buffer, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            return {};
    }
}

// Fields of /proc/PID/stat after the command name: state, ppid, pgrp.
bool ReadProcessState(pid_t pid, char& state, pid_t& group)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return false;
    // The command name sits in parentheses and may itself hold ')' or blanks, so fields are taken
    // after the last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(stat.substr(close + 1));
    pid_t parent = 0;
    return static_cast<bool>(fields >> state >> parent >> group);
}

std::string CommandLine(pid_t pid)
{
    // /proc/PID/cmdline holds the arguments separated by NUL bytes; a process that has gone yields
    // an empty string.
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::vector<Kind> RealFtpServer::AllKinds()
{
    return {Kind::Vsftpd, Kind::Proftpd, Kind::PureFtpd};
}

std::string RealFtpServer::KindName(Kind kind)
{
    switch (kind)
    {
    case Kind::Vsftpd:
        return "vsftpd";
    case Kind::Proftpd:
        return "proftpd";
    case Kind::PureFtpd:
        return "pure-ftpd";
    }
    return "unknown";
}

bool RealFtpServer::CanRefusePort(Kind kind)
{
    // pure-ftpd has switches for passive ports and for active mode only,
    // none that refuses active mode.
    return kind != Kind::PureFtpd;
}

std::string RealFtpServer::WhyItCannotRun(Kind kind)
{
    // An empty text means the kind can run; proftpd runs without root, the other two need it.
    if (::geteuid() == 0 || kind == Kind::Proftpd)
        return {};
    return KindName(kind) + " logs a user in only when run by root";
}

// Every check runs before any process starts: loopback address, refusePort only where the kind
// supports it, root where needed, the server binary and, for vsftpd, the PAM preload library.
RealFtpServer::RealFtpServer(Kind kind, RealFtpServerOptions options)
    : m_kind(kind), m_options(std::move(options)), m_work(std::make_unique<TempFolder>())
{
    RequireLoopback(m_options.address);
    if (m_options.refusePort && !CanRefusePort(m_kind))
        throw std::invalid_argument(Name() + " cannot be told to refuse active mode");
    if (const std::string why = WhyItCannotRun(m_kind); !why.empty())
        throw std::runtime_error(why);
    if (!fs::exists(Program(m_kind)))
        throw std::runtime_error(Program(m_kind).string()
                                 + " is missing: scripts/lib/setup.sh unpacks the FTP servers"
                                   " (rq880_unpack_real_servers, run by scripts/test)");
    if (m_kind == Kind::Vsftpd && !fs::exists(PamPreload()))
        throw std::runtime_error(PamPreload().string() + " is missing: it is built with the tests");

    m_home = m_options.home.empty() ? (m_work->Path() / "home").string() : m_options.home;
    fs::create_directories(m_home);
    // Without root the server runs as the test's own user and group; as root, pure-ftpd serves as
    // nobody:nogroup and the home is handed to them so they can write to it.
    if (::geteuid() != 0)
    {
        m_uid = ::getuid();
        m_gid = ::getgid();
    }
    else if (m_kind == Kind::PureFtpd)
    {
        const passwd* nobody = ::getpwnam("nobody");
        const group* nogroup = ::getgrnam("nogroup");
        if (!nobody || !nogroup)
            throw std::runtime_error("pure-ftpd serves as nobody:nogroup, and this system has no such user or group");
        m_uid = nobody->pw_uid;
        m_gid = nogroup->gr_gid;
        HandOver(m_home);
    }
    // Start comes last because the configuration files use the home and the serving ids set above.
    Start();
}

RealFtpServer::~RealFtpServer()
{
    Stop();
}

std::string RealFtpServer::Address() const
{
    const std::string port = std::to_string(m_port);
    return IsIpv6(m_options.address) ? "[" + m_options.address + "]:" + port : m_options.address + ":" + port;
}

void RealFtpServer::Start()
{
    std::string failure;
    // Only a false return from TryStart leads to the next port; failure keeps the last such report
    // for the exception.
    for (int attempt = 0; attempt < kStartAttempts; ++attempt)
    {
        // The port was free a moment ago; should another process take it
        // first, this server cannot bind it, ends, and gets another.
        const int port = IsIpv6(m_options.address) ? FindFreeIpv6LoopbackPort() : FindFreeLoopbackPort();
        if (TryStart(port, failure))
            return;
    }
    throw std::runtime_error(Name() + " did not start: " + failure);
}

bool RealFtpServer::TryStart(int port, std::string& failure)
{
    Launch launch;
    launch.port = port;
    switch (m_kind)
    {
    case Kind::Vsftpd:
        WriteVsftpdFiles(launch);
        break;
    case Kind::Proftpd:
        WriteProftpdFiles(launch);
        break;
    case Kind::PureFtpd:
        WritePureFtpdFiles(launch);
        break;
    }

    // The server's stdout and stderr; retries in the same work folder append to it, and LogText
    // shows it.
    const fs::path output = m_work->Path() / "server.out";
    UniqueFd lifelineRead;
    {
        int fds[2];
        // Both ends are close-on-exec so the server spawned next holds neither; with the write end
        // inherited, the server would keep the pipe open and the watchdog would never see end of
        // file.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2() failed");
        lifelineRead.Reset(fds[0]);
        m_lifeline.Reset(fds[1]);
    }
    // Group 0 puts the server at the head of a new process group whose id is its pid.
    m_pid = Spawn(launch.args, launch.environment, 0, -1, output);
    m_group = m_pid;
    try
    {
        // The watchdog joins the server's group; when the lifeline closes
        // (Stop, or the test process died), it kills the whole group.
        m_watchdog = Spawn({"/bin/sh", "-c", "read -r line; kill -s KILL 0"}, {}, m_pid, lifelineRead.Get(),
                           m_work->Path() / "watchdog.out");
    }
    catch (...)
    {
        // Stop ends the server just started before the spawn error goes on to the caller.
        Stop();
        throw;
    }
    // The test keeps only the write end; the watchdog's copy of the read end is its stdin.
    lifelineRead.Reset();

    const auto deadline = Clock::now() + kStartLimit;
    while (Clock::now() < deadline)
    {
        // Each try waits up to 2 s; an empty result means nothing answered yet.
        const std::string greeting = ReadGreeting(m_options.address, port, std::chrono::seconds(2));
        // A server that could not bind the port has ended by now; a
        // greeting may then have come from whoever took the port.
        int status = 0;
        // m_pid is cleared since waitpid has reaped it; Stop still signals the group through
        // m_group for anything the server left.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
        {
            m_pid = -1;
            failure = Name() + " " + ExitText(status) + ":\n" + LogText();
            Stop();
            return false;
        }
        // A greeting without the kind's marker is not taken: the loop waits and checks again
        // whether the server has ended.
        if (greeting.find(GreetingMarker(m_kind)) != std::string::npos)
        {
            m_port = port;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Still running but silent for 15 s: no retry, the test fails with the server's logs.
    Stop();
    throw std::runtime_error(Name() + " did not greet on port " + std::to_string(port) + " within "
                             + std::to_string(kStartLimit.count()) + " s:\n" + LogText());
}

void RealFtpServer::WriteVsftpdFiles(Launch& launch) const
{
    const fs::path work = m_work->Path();
    // Where vsftpd's unprivileged part shuts itself in: empty, not writable.
    fs::create_directories(work / "empty");
    ::chmod((work / "empty").c_str(), 0555);

    // vsftpd asks PAM; PAM takes this service file through the preloaded
    // library (tests/support/pam-preload) and checks the password file.
    fs::create_directories(work / "pam");
    WriteFile(work / "vsftpd.users", m_options.user + ":" + HashPassword(m_options.password) + "\n", 0600);
    WriteFile(work / "pam" / "rq880-vsftpd",
              "auth required pam_pwdfile.so nodelay pwdfile=" + (work / "vsftpd.users").string() + "\n"
              "account required pam_permit.so\n"
              "session required pam_permit.so\n",
              0600);

    const bool ipv6 = IsIpv6(m_options.address);
    std::ostringstream conf;
    // Exactly one of listen and listen_ipv6 is YES, with the matching address option;
    // background=NO keeps vsftpd in the foreground so m_pid stays the listener whose exit waitpid
    // sees.
    conf << (ipv6 ? "listen=NO\nlisten_ipv6=YES\nlisten_address6=" : "listen=YES\nlisten_ipv6=NO\nlisten_address=")
         << m_options.address << "\n"
         << "listen_port=" << launch.port << "\n"
         << "background=NO\n"
         // Every login is the one virtual user, mapped to the serving user
         // and kept in the served folder.
         << "anonymous_enable=NO\n"
         << "local_enable=YES\n"
         << "guest_enable=YES\n"
         << "guest_username=" << UserName(m_uid) << "\n"
         << "virtual_use_local_privs=YES\n"
         << "write_enable=YES\n"
         << "local_umask=022\n"
         << "local_root=" << m_home << "\n"
         << "chroot_local_user=YES\n"
         << "allow_writeable_chroot=YES\n"
         << "pam_service_name=rq880-vsftpd\n"
         << "secure_chroot_dir=" << (work / "empty").string() << "\n"
         << "session_support=NO\n"
         // Namespaces and the seccomp filter fail in containers, and the
         // filter would also stop the preloaded library's calls.
         << "isolate=NO\n"
         << "isolate_network=NO\n"
         << "seccomp_sandbox=NO\n"
         << "connect_from_port_20=NO\n"
         << "port_enable=" << (m_options.refusePort ? "NO" : "YES") << "\n"
         << "pasv_enable=YES\n"
         << "force_dot_files=" << (m_options.showDotFiles ? "YES" : "NO") << "\n"
         << "xferlog_enable=YES\n"
         << "log_ftp_protocol=YES\n"
         << "vsftpd_log_file=" << (work / "vsftpd.log").string() << "\n"
         << "use_localtime=NO\n";
    WriteFile(work / "vsftpd.conf", conf.str(), 0600);

    // The preload library and the PAM folder variable reach vsftpd through Spawn's extra
    // environment, replacing inherited values.
    launch.args = {Program(m_kind).string(), (work / "vsftpd.conf").string()};
    launch.environment = {"RQ880_PAM_CONFDIR=" + (work / "pam").string(),
                          "LD_PRELOAD=" + PamPreload().string()};
}

void RealFtpServer::WriteProftpdFiles(Launch& launch) const
{
    const fs::path work = m_work->Path();
    // The user file follows passwd(5): name, hash, uid, gid, empty gecos, home and shell; with
    // RequireValidShell off the shell is not checked.
    const std::string group = GroupName(m_gid);
    // proftpd refuses user files that others can read.
    WriteFile(work / "proftpd.passwd",
              m_options.user + ":" + HashPassword(m_options.password) + ":" + std::to_string(m_uid) + ":"
                  + std::to_string(m_gid) + "::" + m_home + ":/bin/sh\n",
              0600);
    WriteFile(work / "proftpd.group", group + ":x:" + std::to_string(m_gid) + ":" + m_options.user + "\n", 0600);

    const bool ipv6 = IsIpv6(m_options.address);
    std::ostringstream conf;
    // SocketBindTight with DefaultAddress makes proftpd bind only the given address; UseIPv6
    // follows its family.
    conf << "ServerType standalone\n"
         << "ServerName \"rq880 test\"\n"
         << "DefaultAddress " << m_options.address << "\n"
         << "SocketBindTight on\n"
         << "UseIPv6 " << (ipv6 ? "on" : "off") << "\n"
         << "Port " << launch.port << "\n"
         << "User " << UserName(m_uid) << "\n"
         << "Group " << group << "\n"
         << "PidFile " << Quoted(work / "proftpd.pid") << "\n"
         << "ScoreboardFile " << Quoted(work / "proftpd.scoreboard") << "\n"
         << "SystemLog " << Quoted(work / "proftpd.log") << "\n"
         << "TransferLog " << Quoted(work / "xfer.log") << "\n"
         << "WtmpLog off\n"
         << "ControlsEngine off\n"
         << "DelayEngine off\n"
         << "UseReverseDNS off\n"
         << "AuthPAM off\n"
         << "AuthOrder mod_auth_file.c\n"
         << "AuthUserFile " << Quoted(work / "proftpd.passwd") << "\n"
         << "AuthGroupFile " << Quoted(work / "proftpd.group") << "\n"
         << "RequireValidShell off\n"
         << "UseFtpUsers off\n"
         << "DefaultRoot ~\n"
         << "Umask 022\n"
         << "AllowOverwrite on\n";
    // proftpd refuses a root login unless RootLogin is on, which matters when the serving uid is
    // 0.
    if (m_uid == 0)
        conf << "RootLogin on\n";
    if (::geteuid() != 0)
    {
        // No chroot without root: mod_vroot keeps the user in his home.
        conf << "ModulePath " << Quoted(ServersRoot() / "usr/lib/proftpd") << "\n"
             << "LoadModule mod_vroot.c\n"
             << "VRootEngine on\n"
             << "VRootOptions allowSymlinks\n";
    }
    // ListOptions "-a" lists dot files; the Limit block below denies PORT and EPRT so only passive
    // mode works.
    if (m_options.showDotFiles)
        conf << "ListOptions \"-a\"\n";
    if (m_options.refusePort)
        conf << "<Limit PORT EPRT>\n  DenyAll\n</Limit>\n";
    WriteFile(work / "proftpd.conf", conf.str(), 0600);

    // --nodaemon keeps proftpd in the foreground so m_pid stays the listener.
    launch.args = {Program(m_kind).string(), "--nodaemon", "--config", (work / "proftpd.conf").string()};
}

void RealFtpServer::WritePureFtpdFiles(Launch& launch) const
{
    const fs::path work = m_work->Path();
    // The "/./" ends the part of the home that the user is shut into.
    WriteFile(work / "pureftpd.passwd",
              m_options.user + ":" + HashPassword(m_options.password) + ":" + std::to_string(m_uid) + ":"
                  + std::to_string(m_gid) + "::" + m_home + "/./::::::::::::\n",
              0600);
    // The database is made once per work folder, so a later attempt reuses it; pure-pw gets 10 s
    // and is killed after that.
    const fs::path database = work / "pureftpd.pdb";
    if (!fs::exists(database))
    {
        const pid_t maker = Spawn({(ServersRoot() / "usr/bin/pure-pw").string(), "mkdb", database.string(), "-f",
                                   (work / "pureftpd.passwd").string()},
                                  {}, 0, -1, work / "pure-pw.out");
        int status = 0;
        if (!Reap(maker, std::chrono::seconds(10), &status))
        {
            ::kill(maker, SIGKILL);
            ReapNow(maker);
            throw std::runtime_error("pure-pw mkdb did not finish");
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("pure-pw mkdb " + ExitText(status) + ": " + ReadWholeFile(work / "pure-pw.out"));
    }

    // --bind takes address and port joined by a comma, e.g. "::1,2121"; --login points at the
    // database made above.
    launch.args = {Program(m_kind).string(),
                   "--bind", m_options.address + "," + std::to_string(launch.port),
                   "--login", "puredb:" + database.string(),
                   "--noanonymous",
                   "--dontresolve",
                   "--syslogfacility", "none",
                   "--pidfile", (work / "pure-ftpd.pid").string(),
                   "--altlog", "clf:" + (work / "xfer.log").string()};
    if (m_options.showDotFiles)
        launch.args.push_back("--displaydotfiles");
}

std::string RealFtpServer::LogText() const
{
    std::string text;
    // Each existing file comes under a "== name" header, so a failure shows what the server
    // printed and logged.
    for (const char* name : {"server.out", "vsftpd.log", "proftpd.log", "xfer.log"})
    {
        const fs::path path = m_work->Path() / name;
        if (fs::exists(path))
            text += std::string("== ") + name + "\n" + ReadWholeFile(path);
    }
    return text;
}

void RealFtpServer::HandOver(const fs::path& path) const
{
    // Nothing to do when the files already belong to the serving uid.
    if (m_uid == ::geteuid())
        return;
    auto give = [this](const fs::path& item) {
        if (::lchown(item.c_str(), m_uid, m_gid) != 0)
            throw std::runtime_error("cannot give " + item.string() + " to uid " + std::to_string(m_uid));
    };
    give(path);
    // lchown and symlink_status change a symlink itself and keep a symlink to a directory from
    // being walked, so only what lies under path changes owner.
    if (fs::is_directory(fs::symlink_status(path)))
        for (const auto& entry : fs::recursive_directory_iterator(path))
            give(entry.path());
}

// Lists live processes from /proc that are in the server's group or have an argument holding the
// work folder path plus "/", which catches sessions that left the group; skips this process and
// zombies, and returns nothing for a group id of 0 or less or an unreadable /proc.
std::vector<pid_t> RealFtpServer::ProcessesOf(pid_t serverGroup, const std::string& work)
{
    std::vector<pid_t> found;
    if (serverGroup <= 0)
        return found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error))
    {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = std::atoi(name.c_str());
        char state = 0;
        pid_t group = 0;
        if (pid == ::getpid() || !ReadProcessState(pid, state, group) || state == 'Z')
            continue;
        if (group == serverGroup || CommandLine(pid).find(work + "/") != std::string::npos)
            found.push_back(pid);
    }
    return found;
}

// Sends SIGTERM to the whole group, the watchdog included, gives the server 5 s, then SIGKILLs the
// group and waits for it.
void RealFtpServer::Stop()
{
    if (m_group > 0)
    {
        ::kill(-m_group, SIGTERM);
        if (m_pid > 0 && !Reap(m_pid, std::chrono::seconds(5)))
        {
            ::kill(-m_group, SIGKILL);
            ReapNow(m_pid);
        }
        m_pid = -1;
        // vsftpd's sessions left the group, and a session that changed its
        // user no longer ends with its listener: it would serve its client
        // for as long as the client stays.
        for (const int signal : {SIGTERM, SIGKILL})
        {
            // Each round signals every process still found, then waits up to 1 s for them to go
            // before SIGKILL is tried.
            for (const pid_t pid : Processes())
                ::kill(pid, signal);
            const auto deadline = Clock::now() + std::chrono::seconds(1);
            while (!Processes().empty() && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Closing the write end lets the watchdog's read return; it then kills whatever is left in the
    // group, itself included.
    m_lifeline.Reset();
    ReapWatchdog();
    // With m_group at -1 a later call, such as the destructor's after a failed start, skips the
    // signalling.
    m_group = -1;
}

void RealFtpServer::ReapWatchdog()
{
    if (m_watchdog <= 0)
        return;
    // Its lifeline is closed: it kills the group and itself at once.
    if (!Reap(m_watchdog, std::chrono::seconds(2)))
    {
        ::kill(m_watchdog, SIGKILL);
        ReapNow(m_watchdog);
    }
    m_watchdog = -1;
}
