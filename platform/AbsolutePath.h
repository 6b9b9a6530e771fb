#pragma once
#include <string>

// A file's path from the root, wherever the program runs, as reports and the
// history name files; an empty path, or one that cannot be made absolute,
// stays as it is.
std::string AbsolutePath(const std::string& path);
