#pragma once
#include <string>

// The two checks a backup archive passes before it is offered for a restore.

// It can be opened for reading (else message 121).
bool RestoreArchiveReadable(const std::string& archive);

// It unpacks whole into workFolder (else message 122); the folder is removed
// again afterwards either way. workFolder must be a working folder of the
// program's own making: never an empty path, never the current folder.
bool RestoreArchiveUnpacks(const std::string& archive, const std::string& workFolder);
