#pragma once
#include <filesystem>

// Runs a body with the current folder inside `folder`, for relative paths;
// the previous current folder comes back when the object goes.
class CurrentFolderSwitch
{
public:
    explicit CurrentFolderSwitch(const std::filesystem::path& folder) : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolderSwitch() { std::filesystem::current_path(m_previous); }
    CurrentFolderSwitch(const CurrentFolderSwitch&) = delete;
    CurrentFolderSwitch& operator=(const CurrentFolderSwitch&) = delete;

private:
    std::filesystem::path m_previous;
};
