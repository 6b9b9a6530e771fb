#pragma once
// What the archive code shares about libzip: owners of an archive and of a
// member being read, and libzip's words for its errors. Private to files/.
#include <zip.h>

#include <memory>
#include <string>

using ArchivePtr = std::unique_ptr<zip_t, decltype(&zip_discard)>;
using MemberFilePtr = std::unique_ptr<zip_file_t, decltype(&zip_fclose)>;

// The archive's own error code; ZIP_ER_INTERNAL when it has none.
int ArchiveError(zip_t* archive);

// libzip's words for one of its error codes, e.g. "Not a zip archive".
std::string DescribeArchiveError(int code);
