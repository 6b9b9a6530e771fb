#pragma once
// Trees held as name -> content, as the tests compare them (TreeDifference):
// a folder's files and a zip's.
#include "tests/support/TempFolder.h"
#include "tests/support/ZipFixture.h"

#include <filesystem>
#include <map>
#include <string>

// Every regular file below root, by path relative to root, with its content.
inline std::map<std::string, std::string> ReadTree(const std::filesystem::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    {
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(root).generic_string()] = ReadWholeFile(entry.path());
    }
    return files;
}

// The files of a zip (folder entries left out).
inline std::map<std::string, std::string> ZipFiles(const std::filesystem::path& archive)
{
    std::map<std::string, std::string> files;
    for (const auto& [name, content] : ReadZip(archive))
    {
        if (!name.empty() && name.back() != '/')
            files[name] = content;
    }
    return files;
}
