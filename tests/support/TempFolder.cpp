/*
 * Makes a fresh, uniquely named folder under the system temporary folder and removes it, with
 * everything in it, on destruction; WriteFile and ReadWholeFile move bytes unchanged in binary
 * mode.
 */
#include "tests/support/TempFolder.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

TempFolder::TempFolder()
{
    // mkdtemp replaces the trailing XXXXXX in place, so the filled-in buffer becomes the folder's
    // path.
    std::string pattern = (fs::temp_directory_path() / "rq880-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    // Make everything writable again so that read-only test fixtures go too.
    for (auto it = fs::recursive_directory_iterator(m_path, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    {
        // Links are skipped because fs::permissions follows them and would change their targets,
        // which may lie outside the folder.
        if (!it->is_symlink())
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(m_path, ec);
}

fs::path TempFolder::WriteFile(const std::string& relative, const std::string& content) const
{
    const fs::path path = m_path / relative;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return path;
}

std::string ReadWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
