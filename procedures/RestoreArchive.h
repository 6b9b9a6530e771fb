#pragma once
#include "res/Failure.h"

#include <string>

// A backup archive can be offered for a restore only when it can be opened
// for reading (else message 121) and unpacks whole (else message 122).
bool RestoreArchiveReadable(const std::string& archive);

// A saved setup copy named for a restore, judged before the question and
// before any login: what cannot be a setup file is refused (BadInput, 138)
// with nothing sent.
Result<> CheckSetupCopyToPutBack(const std::string& setupCopy);

// Unpacks a backup archive for a restore, once, into a new working folder of
// the program's own making (never the current folder). Returns the folder,
// which the caller removes, or the failure that refuses the archive:
// LocalFile (130) when no working folder could be made, naming it and why;
// BadInput (122) when it did not unpack whole (nothing of it is left behind).
Result<std::string> UnpackRestoreArchive(const std::string& archive);
