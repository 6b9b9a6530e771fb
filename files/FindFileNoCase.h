#pragma once
#include <string>

// The path of the regular file in folder (not below it) whose name equals
// name without regard to letter case, or empty when there is none. Unpacked
// archives may spell "BURNROM" as "Burnrom", and so on. A file of exactly
// that name wins; of several other matches the first in byte order of the
// names is taken, so the answer does not depend on the file system's order.
// Links are not followed.
std::string FindFileNoCase(const std::string& folder, const std::string& name);
