#include "platform/ProgramFolder.h"

#include <filesystem>
#include <system_error>

namespace
{
std::string g_override;
}

void SetProgramFolderForTesting(const std::string& folder)
{
    g_override = folder;
}

std::string GetProgramFolder()
{
    if (!g_override.empty())
        return g_override;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
}
