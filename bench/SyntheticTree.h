#pragma once
// A file tree shaped like an adapter's run-time files, the same for every
// benchmark: a 2 MB "QRB.o", "setup", "startup", "version.txt" and an
// "HTML" tree of 150 pages of 2 to 20 KB in six folders.
#include <cstdint>
#include <filesystem>

// The five names a backup archive holds.
inline constexpr const char* kBackupMembers[] = {"QRB.o", "setup", "startup", "version.txt", "HTML"};

void BuildSyntheticTree(const std::filesystem::path& root);

// Writes a file of `size` bytes of object-code-like content without ever
// holding more than a small block of it in memory, so that the process that
// makes it stays small.
void WriteLargeFile(const std::filesystem::path& path, std::uintmax_t size);

struct TreeSummary
{
    std::uintmax_t files = 0;
    std::uintmax_t bytes = 0;
    bool operator==(const TreeSummary&) const = default;
};

// Regular files below root and their total size; links are not followed.
TreeSummary SummarizeTree(const std::filesystem::path& root);

// Empties a folder without removing it: a server serving it keeps its root.
void EmptyFolder(const std::filesystem::path& folder);

// Copies a tree into a folder that is made or emptied first.
void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to);
