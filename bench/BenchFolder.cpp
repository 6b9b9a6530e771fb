#include "bench/BenchFolder.h"

#include <stdexcept>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

CBenchFolder::CBenchFolder()
{
    std::string pattern = (fs::temp_directory_path() / "rq880-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

CBenchFolder::~CBenchFolder()
{
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

void PreferMemoryTempFolder()
{
    const char* chosen = std::getenv("TMPDIR");
    if ((chosen && *chosen) || ::access("/dev/shm", W_OK | X_OK) != 0)
        return;
    ::setenv("TMPDIR", "/dev/shm", 1);
}
