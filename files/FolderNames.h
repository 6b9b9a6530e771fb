#pragma once
#include <optional>
#include <string>
#include <vector>

// The names in a folder, "." and ".." left out, in byte order (directory
// order depends on the file system); none when the folder cannot be read.
std::optional<std::vector<std::string>> FolderNames(const std::string& folder);
