/*
 * Finds the executable's folder through /proc/self/exe and judges whether it is writable; the
 * values tests set in g_override and g_writableOverride replace either answer.
 */
#include "platform/ProgramFolder.h"

#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace
{
std::string g_override;
std::optional<bool> g_writableOverride;
} // namespace

void SetProgramFolderForTesting(const std::string& folder)
{
    g_override = folder;
}

void SetProgramFolderWritableForTesting(std::optional<bool> writable)
{
    g_writableOverride = writable;
}

std::string GetProgramFolder()
{
    if (!g_override.empty())
        return g_override;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, the working folder is used; if that fails as well, the result
    // is empty.
    if (ec)
        return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
}

bool ProgramFolderIsWritable()
{
    if (g_writableOverride)
        return *g_writableOverride;
    const std::string folder = GetProgramFolder();
#ifdef RQ880_INSTALL_BINDIR
    // Only the real folder is compared with the install folder, so a test's folder is never
    // refused here.
    if (g_override.empty() && folder == RQ880_INSTALL_BINDIR)
        return false;
#endif
    // With the effective ids: the ones that will make the folders.
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0;
}
