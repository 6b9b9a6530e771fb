/*
 * Gives a piece of work a GnuPG home of its own: the constructor makes the folder, WriteFile puts
 * owner-only files in it, and the destructor has gpgconf stop what runs for it before the tree is
 * removed. When mkdtemp fails, the path stays empty, Made() holds the failure and the destructor
 * does nothing.
 */
#include "files/TemporaryGnupgHome.h"

#include "files/FileDescriptor.h"
#include "files/GpgmeHandles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
std::string TemporaryFolderRoot()
{
    const char* root = std::getenv("TMPDIR");
    // A relative TMPDIR is passed over, so the folder never depends on the working directory.
    return root && root[0] == '/' ? std::string(root) : std::string("/tmp");
}
} // namespace

CTemporaryGnupgHome::CTemporaryGnupgHome()
{
    std::string pattern = TemporaryFolderRoot() + "/rq880-gnupg-XXXXXX";
    // mkdtemp replaces the six X's in place, which is why pattern.data() is given and pattern then
    // holds the made path.
    if (::mkdtemp(pattern.data()))
        m_path = pattern;
    else
        m_made = MakeFailure(FailureKind::LocalFile, std::strerror(errno)).Within("a folder in " + TemporaryFolderRoot());
}

CTemporaryGnupgHome::~CTemporaryGnupgHome()
{
    if (m_path.empty())
        return;
    // An agent started for the folder would otherwise outlive it; where the
    // sockets live in a folder of their own (/run/user/<uid>/gnupg/d.*),
    // that goes too.
    RunGpgconf("--kill", "all");
    RunGpgconf("--remove-socketdir", nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

Result<> CTemporaryGnupgHome::WriteFile(const std::string& name, const std::string& text) const
{
    const std::string path = m_path + "/" + name;
    const auto failed = [&path] { return MakeFailure(FailureKind::LocalFile, std::strerror(errno)).Within(path); };
    // O_NOFOLLOW refuses a link planted under the name, and the mode 0600 applies only when the
    // file is new.
    CFileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file.IsOpen())
        return failed();
    for (std::size_t done = 0; done < text.size();)
    {
        const ssize_t written = ::write(file.Get(), text.data() + done, text.size() - done);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return failed();
        }
        done += static_cast<std::size_t>(written);
    }
    if (!file.Close())
        return failed();
    return {};
}

void CTemporaryGnupgHome::RunGpgconf(const char* first, const char* second) const
{
    // The gpgconf of the GnuPG that GPGME runs, else the first on the PATH.
    const char* installed = GpgmeReady() ? gpgme_get_dirinfo("gpgconf-name") : nullptr;
    std::string program = installed ? installed : "gpgconf";
    std::string homedirOption = "--homedir";
    std::string home = m_path;
    std::string firstArgument = first;
    std::string secondArgument = second ? second : "";
    // The strings are held as locals because posix_spawn takes char*, not const char*; a null
    // second ends the list early.
    char* arguments[] = {program.data(), homedirOption.data(), home.data(), firstArgument.data(),
                         second ? secondArgument.data() : nullptr, nullptr};

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    pid_t child = -1;
    // A path given by GPGME is run as it is; the bare name is looked up on the PATH.
    const int spawned = installed ? posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ)
                                  : posix_spawnp(&child, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return;
    int status = 0;
    // waitpid is retried when a signal interrupts it, so the child is reaped even when a signal
    // arrives.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
}
