#pragma once
#include "files/Version.h"

#include <optional>
#include <string>

// Finds the update package beside the program: a regular file whose name
// matches v*.zip without regard to case. Of several, the first in byte order
// of the names is taken, so the choice does not depend on the file system.
// Returns false and leaves `path` as it was when there is none.
bool FindUpdatePackage(std::string& path);

// Reads a version file: its text runs up to the first zero byte or the end of
// the file. A missing or empty file gives no version.
std::optional<CVersion> ReadVersionFile(const std::string& path);

class CVersionFileReader;
// The same through a reader whose handles the caller holds.
std::optional<CVersion> ReadVersionFile(CVersionFileReader& reader, const std::string& path);
