#include "platform/UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
std::string FromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    // Relative paths are to be ignored: they would depend on the folder the
    // program was started in.
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string HomeFolder()
{
    if (std::string home = FromEnvironment("HOME"); !home.empty())
        return home;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir && user->pw_dir[0] == '/')
        return user->pw_dir;
    return {};
}
// A real folder (not a link) of the effective user's that nobody else may
// enter.
bool IsPrivateFolder(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// $XDG_RUNTIME_DIR/rq880, made if it is not there; empty when there is no
// usable runtime folder.
std::string RuntimeProgramFolder()
{
    const std::string runtime = FromEnvironment("XDG_RUNTIME_DIR");
    if (runtime.empty() || !IsPrivateFolder(runtime))
        return {};
    const std::string folder = runtime + "/rq880";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return IsPrivateFolder(folder) ? folder : std::string();
}

// The folder this run made under the temporary folder, removed at the end
// when nothing was left in it.
class CRunTemporaryFolder
{
public:
    CRunTemporaryFolder() = default;
    CRunTemporaryFolder(const CRunTemporaryFolder&) = delete;
    CRunTemporaryFolder& operator=(const CRunTemporaryFolder&) = delete;
    ~CRunTemporaryFolder()
    {
        if (!m_path.empty())
            ::rmdir(m_path.c_str());
    }

    std::string Get(std::string* problem)
    {
        std::string base = FromEnvironment("TMPDIR");
        if (base.empty())
            base = "/tmp";
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        if (!m_path.empty() && base == m_base && IsPrivateFolder(m_path))
            return m_path;
        // mkdtemp makes the folder with mkdir, mode 0700, under a name nobody
        // had: a name that exists, a planted link included, is never taken.
        std::string pattern = (base == "/" ? std::string() : base) + "/rq880-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!::mkdtemp(name.data()))
        {
            if (problem)
                *problem = base + ": " + std::strerror(errno);
            return {};
        }
        if (!m_path.empty())
            ::rmdir(m_path.c_str());
        m_base = base;
        m_path = name.data();
        return m_path;
    }

private:
    std::string m_base;
    std::string m_path;
};
} // namespace

std::string UserDataFolder()
{
    if (std::string data = FromEnvironment("XDG_DATA_HOME"); !data.empty())
        return data;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.local/share";
}

std::string ProgramDataFolder()
{
    const std::string data = UserDataFolder();
    return data.empty() ? std::string() : data + "/rq880";
}

std::string UserStateFolder()
{
    if (std::string state = FromEnvironment("XDG_STATE_HOME"); !state.empty())
        return state;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.local/state";
}

std::string ProgramStateFolder()
{
    const std::string state = UserStateFolder();
    return state.empty() ? std::string() : state + "/rq880";
}

std::string PrivateTemporaryFolder(std::string* problem)
{
    if (std::string runtime = RuntimeProgramFolder(); !runtime.empty())
        return runtime;
    // Fleets make working folders from several threads at once.
    static std::mutex s_lock;
    static CRunTemporaryFolder s_runFolder;
    const std::lock_guard lock(s_lock);
    return s_runFolder.Get(problem);
}

bool MakeOwnerOnlyFolders(const std::string& path)
{
    if (path.empty() || path.front() != '/')
    {
        errno = EINVAL;
        return false;
    }
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
    {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

bool MakePrivateFolders(const std::string& path)
{
    return MakeOwnerOnlyFolders(path) && IsPrivateFolder(path);
}

std::string ProgramLockFolder(std::string* problem)
{
    std::string folder = RuntimeProgramFolder();
    folder = folder.empty() ? ProgramStateFolder() : folder;
    if (folder.empty())
    {
        if (problem)
            *problem = "no home folder is known for the locks";
        return {};
    }
    folder += "/locks";
    errno = 0;
    if (!MakePrivateFolders(folder))
    {
        if (problem)
            *problem = folder + ": not a private folder of the user's own" +
                       (errno ? std::string(" (") + std::strerror(errno) + ")" : std::string());
        return {};
    }
    return folder;
}
