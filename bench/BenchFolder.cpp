/*
 * Makes and removes the benchmark's private temporary folder, and points the temporary and user
 * folders that started programs inherit at places the benchmark chooses.
 */
#include "bench/BenchFolder.h"

#include <stdexcept>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>

namespace fs = std::filesystem;

CBenchFolder::CBenchFolder()
{
    // mkdtemp replaces the six X in place, so the pattern is a writable copy that then becomes the
    // path.
    std::string pattern = (fs::temp_directory_path() / "rq880-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

CBenchFolder::~CBenchFolder()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_path, ec);
}

void PreferMemoryTempFolder()
{
    const char* chosen = std::getenv("TMPDIR");
    // A TMPDIR that is set and non-empty is left alone, as is a machine where /dev/shm cannot be
    // written and entered.
    if ((chosen && *chosen) || ::access("/dev/shm", W_OK | X_OK) != 0)
        return;
    ::setenv("TMPDIR", "/dev/shm", 1);
}

void KeepUserFoldersIn(const fs::path& folder)
{
    const std::pair<const char*, const char*> kFolders[] = {
        {"XDG_DATA_HOME", "data"}, {"XDG_STATE_HOME", "state"}, {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto& [variable, name] : kFolders)
    {
        const fs::path path = folder / name;
        fs::create_directories(path);
        ::chmod(path.c_str(), 0700);
        ::setenv(variable, path.c_str(), 1);
    }
}
