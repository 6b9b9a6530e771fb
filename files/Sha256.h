#pragma once
#include <optional>
#include <string>

// The SHA-256 of a file's contents, in lower-case hexadecimal, read in
// pieces (a package of any size is never held whole). Nothing when the file
// cannot be opened or read to its end.
std::optional<std::string> FileSha256(const std::string& path);
