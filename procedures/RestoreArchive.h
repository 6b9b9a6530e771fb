#pragma once
#include <string>

// A backup archive can be offered for a restore only when it can be opened
// for reading (else message 121) and unpacks whole (else message 122).
bool RestoreArchiveReadable(const std::string& archive);
