#pragma once
#include "tests/hostile/HostileCase.h"

#include <filesystem>
#include <map>
#include <string>

// The honest backup every archive case starts from: member name to content.
std::map<std::string, std::string> HonestBackup();

// Writes the archive of the kind to path. Archives no honest tool writes
// (entries that share one stream, a member that declares less than it holds)
// are made by rewriting the headers of one that libzip wrote.
void WriteHostileArchive(HostileArchive kind, const std::filesystem::path& path);
