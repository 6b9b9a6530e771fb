#include "cli/FileNamePattern.h"

#include <ctime>
#include <filesystem>

std::string AdapterFileName(const std::string& adapter)
{
    std::string name = adapter;
    for (char& ch : name)
    {
        if (ch == ':' || ch == '/' || ch == '\\' || static_cast<unsigned char>(ch) < 0x20)
            ch = '_';
    }
    if (name.empty() || name[0] == '.')
        name = "_" + name;
    return name;
}

std::string ExpandFileName(const std::string& pattern, const std::string& adapter, const std::string& date)
{
    std::string text;
    for (std::size_t i = 0; i < pattern.size();)
    {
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

std::string TodayUtc()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

void MakePlaceholderFolders(const std::string& pattern, const std::string& expanded)
{
    namespace fs = std::filesystem;
    const std::string folder = fs::path(pattern).parent_path().string();
    const auto brace = folder.find('{');
    if (brace == std::string::npos)
        return;
    const fs::path fixed = fs::path(folder.substr(0, brace)).parent_path();
    std::error_code ec;
    if (fixed.empty() || fs::is_directory(fixed, ec))
        fs::create_directories(fs::path(expanded).parent_path(), ec);
}
