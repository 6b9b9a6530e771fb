#pragma once
#include "res/Failure.h"

#include <string>
#include <vector>

// Copies of an adapter's own setup file, kept on the PC: every "/setup"
// fetched from an adapter before its flash file system is formatted is also
// saved here, so that a line lost while it goes back up loses nothing. They
// live in the user's data folder, under the program's name, the adapter's
// name and the time (UTC) the copy was made:
//   $XDG_DATA_HOME/rq880/setup-copies/<adapter>/setup-20261212T215338Z-001.rq880-setup
// Only the owner can read them; the newest kSetupCopiesKept of each adapter
// are kept, and beside them any copy that an unfinished update still names.

inline constexpr char kSetupCopySuffix[] = ".rq880-setup";
inline constexpr std::size_t kSetupCopiesKept = 20;

// The folder of one adapter's copies (not made by this call).
std::string SetupCopiesFolder(const std::string& adapter);

// Saves the file as a new copy (written beside its final name, then
// renamed) and removes the oldest beyond the kept number. The copy's path,
// or a failure (LocalFile) saying why there is none.
Result<std::string> SaveSetupCopy(const std::string& adapter, const std::string& setupFile);

// The adapter's copies, oldest first.
std::vector<std::string> SetupCopies(const std::string& adapter);

// Whether a file, by its name, is such a copy.
bool IsSetupCopyName(const std::string& path);

// The most a setup file can hold. The adapter's setup file is a few lines
// of settings (name, address, GPIB address, accounts), well under a
// kilobyte; its flash file system is small. 64 KiB is far above any real
// one, and what goes beyond it is no setup file.
inline constexpr long long kSetupFileMaxBytes = 64 * 1024;

// What a copy must hold besides its size.
enum class SetupCopyContent
{
    Text,     // lines of text: no NUL and no control character but TAB, CR and LF
    AnyBytes, // the adapter's own setup file as this PC saved it, whatever it holds
};

// Whether the file can go up as the adapter's setup file: a regular file
// (no link, device or pipe), not empty, at most kSetupFileMaxBytes, and
// with Text (what a user names to put back) lines of text: an archive, an
// image or noise renamed to look like a copy is refused. A failure naming
// the file and what is wrong with it: BadInput for a copy a user named
// (Text), LocalFile for this PC's own copy (AnyBytes).
Result<> CheckSetupCopy(const std::string& path, SetupCopyContent content = SetupCopyContent::Text);
