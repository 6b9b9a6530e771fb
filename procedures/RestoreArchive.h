#pragma once
#include <string>

// A backup archive can be offered for a restore only when it can be opened
// for reading (else message 121) and unpacks whole (else message 122).
bool RestoreArchiveReadable(const std::string& archive);

// Unpacks a backup archive for a restore, once, into a new working folder of
// the program's own making (never the current folder). Returns 0 with the
// folder, which the caller removes, or the id of the message that refuses
// the archive: 130 when no working folder could be made (problem says why),
// 122 when it did not unpack whole (nothing of it is left behind).
unsigned UnpackRestoreArchive(const std::string& archive, std::string& folder, std::string& problem);
