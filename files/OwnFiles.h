#pragma once
#include "files/FileDescriptor.h"
#include "res/Failure.h"

#include <string>
#include <vector>

// The user's files and folders in places that others may write to as well
// (the folder rq880 runs in, a shared temporary folder): made and opened
// without following a link that someone else planted there, never writing
// into a file that is not the user's, and each folder used through the
// descriptor it was opened with, so that renaming it meanwhile changes
// nothing. Root is held to the same rules: a link another user planted in a
// shared folder would otherwise lead root's writes anywhere.

// Opens the folder at path, made owner-only when it is not there (its parent
// must exist). A link in its place is never followed; a folder that belongs
// to another user, or anything that is no folder, is refused: a failure
// (LocalFile) that names it and says why.
Result<CFileDescriptor> OpenOwnFolder(const std::string& path);

// The same for one name in an open folder; without make, a folder that is
// not there is not made (and the failure says so).
Result<CFileDescriptor> OpenOwnFolderAt(int folder, const std::string& name, bool make = true);

// Opens the file name in the folder for writing, made owner-only when it is
// not there, emptied when it is. Refused, with nothing written or emptied,
// when what is there is a link, no regular file (a pipe does not block it),
// another user's file, or a file with more than one name (a hard link).
Result<CFileDescriptor> CreateOwnFileAt(int folder, const std::string& name);

// The names in an open folder but "." and "..", read whole (so that entries
// may be removed afterwards), in no particular order; empty when it cannot be
// read.
std::vector<std::string> NamesInFolder(int folder);

// Whether somebody besides the user (and root) may rename or replace what
// the folder holds: it belongs to another user, or group or others may write
// to it without the sticky bit (which, as in /tmp, keeps each one's entries
// to their owner). False for what is no folder.
bool OthersMayChangeIn(const std::string& folder);
