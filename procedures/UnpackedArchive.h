#pragma once
#include "res/Failure.h"

#include <string>

// An archive (the update package, a backup to restore) unpacked into a
// working folder of its own.
struct UnpackedArchive
{
    std::string folder; // the working folder made
    bool whole = false; // every member came out whole
};

// Makes a new working folder and unpacks the archive into it. The folder is
// left for the caller to use and remove, also when the archive did not
// unpack whole; when nothing at all came out of it, it is removed at once.
// A failure (LocalFile, 130) when no working folder could be made, naming
// the folder and the cause.
Result<UnpackedArchive> UnpackIntoNewWorkFolder(const std::string& archive);
