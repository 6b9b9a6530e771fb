#pragma once
#include <string>

// A table row's name as a test name: letters and digits kept, every run of
// anything else one "_", none at either end ("backup: MS-DOS listings" ->
// "backup_MS_DOS_listings").
std::string CaseName(const char* text);
