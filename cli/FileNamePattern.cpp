/*
 * Builds per-adapter file names from a pattern and handles the folders such names need.
 * ExpandFileName fills in the placeholders. MakePlaceholderFolders creates the folders they
 * introduce and returns the top one it made, which RemoveEmptyFolders uses to undo them when no
 * archive was written.
 */
#include "cli/FileNamePattern.h"

#include <ctime>
#include <filesystem>

std::string AdapterFileName(const std::string& adapter)
{
    std::string name = adapter;
    for (char& ch : name)
    {
        // E.g. "lab-7:2121" becomes "lab-7_2121"; control characters are replaced too.
        if (ch == ':' || ch == '/' || ch == '\\' || static_cast<unsigned char>(ch) < 0x20)
            ch = '_';
    }
    // An empty name becomes "_" and ".." becomes "_..", so the result never starts with a dot.
    if (name.empty() || name[0] == '.')
        name = "_" + name;
    return name;
}

std::string ExpandFileName(const std::string& pattern, const std::string& adapter, const std::string& date)
{
    std::string text;
    for (std::size_t i = 0; i < pattern.size();)
    {
        // Text that matches no placeholder, a lone '{' included, is copied one character at a
        // time.
        if (pattern.compare(i, 9, "{adapter}") == 0)
        {
            text += AdapterFileName(adapter);
            i += 9;
        }
        else if (pattern.compare(i, 6, "{date}") == 0)
        {
            text += date;
            i += 6;
        }
        else
            text += pattern[i++];
    }
    return text;
}

std::string UtcNow(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[64];
    // strftime returns 0 when the text does not fit in 64 bytes, and the result is then empty.
    return std::strftime(text, sizeof text, format, &utc) ? text : "";
}

std::string TodayUtc()
{
    return UtcNow("%Y-%m-%d");
}

std::string MakePlaceholderFolders(const std::string& pattern, const std::string& expanded)
{
    namespace fs = std::filesystem;
    const std::string folder = fs::path(pattern).parent_path().string();
    const auto brace = folder.find('{');
    if (brace == std::string::npos)
        return {};
    // For "backups/{adapter}/x.zip" the text before the brace is "backups/", whose parent path is
    // "backups"; that fixed part must already be a folder, or nothing is made.
    const fs::path fixed = fs::path(folder.substr(0, brace)).parent_path();
    std::error_code ec;
    if (!fixed.empty() && !fs::is_directory(fixed, ec))
        return {};
    // The first level below the fixed part that is not there yet.
    fs::path made = fixed;
    // Walks down the expanded folder below the fixed part to the first missing level, e.g.
    // "backups/lab-7"; that level is what is returned.
    for (const fs::path& part : fs::path(expanded).parent_path().lexically_relative(fixed.empty() ? "." : fixed))
    {
        made /= part;
        if (!fs::exists(made, ec))
            break;
    }
    // create_directories gives false both when every folder existed already and on an error;
    // either way the result is empty, meaning none was made.
    if (!fs::create_directories(fs::path(expanded).parent_path(), ec))
        return {};
    return made.string();
}

void RemoveEmptyFolders(const std::string& archive, const std::string& made)
{
    namespace fs = std::filesystem;
    if (made.empty())
        return;
    std::error_code ec;
    // Climbs from the archive's folder, stopping at the first folder not removed or once `made`
    // itself was removed.
    for (fs::path folder = fs::path(archive).parent_path(); !folder.empty(); folder = folder.parent_path())
    {
        // remove() takes only an empty folder.
        if (!fs::remove(folder, ec) || folder == fs::path(made))
            break;
    }
}
