#pragma once
#include "res/Failure.h"

#include <cstdint>
#include <string>

// Both routines fail as FailureKind::Archive with libzip's words for what
// went wrong as the detail ("Not a zip archive", ...).

// Packs "QRB.o", "setup", "startup", "version.txt" and the "HTML" tree found
// in `rootFolder` into the zip file at `archive`, which then holds these
// and nothing else. Names that are missing are left out; when none is
// there, nothing is written and the call fails (saying so). The archive is
// written as a new file beside the path (owner-only) and renamed over it
// only after every member was written; on any failure a file at the path
// stays as it was. A file there that is no zip archive is never replaced.
Result<> CreateBackupArchive(const std::string& archive, const std::string& rootFolder);

// Unpacks every member of the archive below `destFolder` (created, owner
// only, when missing; its parent must exist), replacing existing files.
// Everything is made relative to the destination's open folder, and nothing
// is ever followed through a link: a link at the destination's name, or at a
// member's folder, fails the unpacking. Refused whole, before anything is
// written: archives whose members could land outside `destFolder` (absolute
// names, "..", backslashes, drive prefixes, symbolic links, control
// characters), that need a password, whose members' stored data overlap
// (together they would be more than the archive file holds), or that would
// unpack to more than the limit or than the destination has room for. A
// member that produces more than it declared fails.
Result<> ExtractArchive(const std::string& archive, const std::string& destFolder);

// How much an archive may unpack to. Far above any update package or backup;
// tests lower them.
struct ArchiveLimits
{
    std::uint64_t unpackedBytes = 512ull << 20;
    std::uint64_t members = 65536;
};
ArchiveLimits& CurrentArchiveLimits();
