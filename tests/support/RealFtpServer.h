#pragma once
#include "tests/support/TempFolder.h"
#include "tests/support/UniqueFd.h"

#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

struct RealFtpServerOptions
{
    // The folder served as the user's home, read-write; empty: a fresh empty
    // folder of the server's own. The user sees it as "/".
    std::string home;
    std::string user = "JTV_GHI";
    std::string password = "halyard";
    std::string address = "127.0.0.1"; // or "::1"
    // Refuse active mode (PORT and EPRT); only where the server has a switch
    // for it (RealFtpServer::CanRefusePort).
    bool refusePort = false;
    // List dot files even when the client does not ask with "-a".
    bool showDotFiles = false;
};

// One FTP server that nobody here wrote (Debian's vsftpd, proftpd or
// pure-ftpd, unpacked into the build tree by scripts/lib/setup.sh), run in
// the foreground on a free loopback port for as long as the object lives,
// with one virtual user whose home is the served folder. Its configuration,
// user database, pid file and logs sit in a private folder that goes with
// the object. The server runs in a process group of its own beside a small
// watchdog that holds the read end of a pipe whose write end only this
// object has: should the test process die without running the destructor,
// the pipe closes and the watchdog kills the whole group.
//
// Run by root, vsftpd and proftpd serve the user as root. pure-ftpd never
// serves a user as root, so it serves as nobody:nogroup, and the served
// folder with everything in it is given to nobody when the server starts;
// whatever the test adds below it later must be given too (HandOver) before
// the server can change it. Run by an ordinary user, only proftpd can serve
// (without chroot, through mod_vroot, which shows links as what they point
// to); the others need root to log a user in.
class RealFtpServer
{
public:
    enum class Kind { Vsftpd, Proftpd, PureFtpd };

    RealFtpServer(Kind kind, RealFtpServerOptions options = {});
    ~RealFtpServer();
    RealFtpServer(const RealFtpServer&) = delete;
    RealFtpServer& operator=(const RealFtpServer&) = delete;

    static std::vector<Kind> AllKinds();
    static std::string KindName(Kind kind); // "vsftpd", "proftpd", "pure-ftpd"
    static bool CanRefusePort(Kind kind);
    // Why this process cannot run the kind (empty when it can).
    static std::string WhyItCannotRun(Kind kind);

    Kind ServerKind() const { return m_kind; }
    std::string Name() const { return KindName(m_kind); }
    int Port() const { return m_port; }
    std::string Address() const; // "127.0.0.1:PORT", "[::1]:PORT"
    const std::string& Home() const { return m_home; }
    const std::string& User() const { return m_options.user; }
    const std::string& Password() const { return m_options.password; }
    const std::filesystem::path& WorkFolder() const { return m_work->Path(); }
    // The server's own log and what it printed, for failure messages.
    std::string LogText() const;

    // Gives path and everything below it to the user the server serves as
    // (see above); nothing to do where that is the test's own user.
    void HandOver(const std::filesystem::path& path) const;

    // The server's processes still alive: its group (with the watchdog) and
    // the sessions that left the group (vsftpd's, which keep the server's
    // command line and so name its work folder).
    std::vector<pid_t> Processes() const { return ProcessesOf(m_group, m_work->Str()); }
    static std::vector<pid_t> ProcessesOf(pid_t group, const std::string& workFolder);
    pid_t Group() const { return m_group; }

    // Ends the server and every process of it (SIGTERM, then SIGKILL for
    // what lingers) and reaps what is ours to reap.
    void Stop();

private:
    struct Launch;

    void Start();
    bool TryStart(int port, std::string& failure);
    void WriteVsftpdFiles(Launch& launch) const;
    void WriteProftpdFiles(Launch& launch) const;
    void WritePureFtpdFiles(Launch& launch) const;
    void ReapWatchdog();

    Kind m_kind;
    RealFtpServerOptions m_options;
    std::unique_ptr<TempFolder> m_work;
    std::string m_home;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    UniqueFd m_lifeline;
    pid_t m_pid = -1;   // the server's first process
    pid_t m_group = -1; // its process group, which that process leads
    pid_t m_watchdog = -1;
    int m_port = 0;
};
