#pragma once
#include "files/Version.h"

#include <optional>
#include <string>

// The folder the update package is looked for in: the program's folder while
// it can be written (a build or an unpacked copy), else the user's data folder
// for the program ($XDG_DATA_HOME/rq880, by default ~/.local/share/rq880).
// Empty when neither is known.
std::string UpdatePackageFolder();

// The package named on the command line (--package FILE), used in place of
// the search; an empty text returns to the search.
void SetNamedUpdatePackage(const std::string& path);
const std::string& NamedUpdatePackage();

// Finds the update package. A package named explicitly (by default the one
// set above) is taken when it is a regular file, or a link to one, and the
// search is not made; its path is made absolute. Otherwise the package is a
// regular file in UpdatePackageFolder() whose name matches v*.zip without
// regard to case. Of several, the first in byte order of the names is taken,
// so the choice does not depend on the file system. Returns false and leaves
// `path` as it was when there is none.
bool FindUpdatePackage(std::string& path, const std::string& named = NamedUpdatePackage());

// Reads a version file: its text runs up to the first zero byte or the end of
// the file. A missing or empty file gives no version.
std::optional<CVersion> ReadVersionFile(const std::string& path);

class CVersionFileReader;
// The same through a reader whose handles the caller holds.
std::optional<CVersion> ReadVersionFile(CVersionFileReader& reader, const std::string& path);
