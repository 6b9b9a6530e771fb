#pragma once
#include <string>

// Both routines return 0 on success and otherwise one of libzip's error codes
// (ZIP_ER_...); callers only tell zero from non-zero.

// Packs "QRB.o", "setup", "startup", "version.txt" and the "HTML" tree found
// in `rootFolder` into the zip file at `archivePath`. Names that are missing
// are left out; when none is there, nothing is written and the result is
// non-zero. An existing archive keeps its other members and gets the
// same-named ones replaced. The file at `archivePath` is replaced in one step
// only after every member was written; on any failure it stays as it was.
int CreateBackupArchive(const std::string& archivePath, const std::string& rootFolder);

// Unpacks every member of the archive below `destFolder` (created when
// missing; its parent must exist), replacing existing files. Archives whose
// members could land outside `destFolder` (absolute names, "..", backslashes,
// drive prefixes, symbolic links) or that need a password are refused whole
// before anything is written.
int ExtractArchive(const std::string& archivePath, const std::string& destFolder);

// libzip's words for one of its error codes, e.g. "Not a zip archive".
std::string DescribeArchiveError(int code);
// The same for CreateBackupArchive's result, which also tells that none of
// the members was there.
std::string DescribeBackupArchiveError(int code);
