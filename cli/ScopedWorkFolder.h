#pragma once
#include <string>

// A working folder that goes on every way out of the command, an interrupt
// or an exception included.
class ScopedWorkFolder
{
public:
    ScopedWorkFolder() = default;
    explicit ScopedWorkFolder(std::string path) : m_path(std::move(path)) {}
    ~ScopedWorkFolder();
    ScopedWorkFolder(const ScopedWorkFolder&) = delete;
    ScopedWorkFolder& operator=(const ScopedWorkFolder&) = delete;

    void Reset(std::string path);
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};
