#include "platform/UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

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
