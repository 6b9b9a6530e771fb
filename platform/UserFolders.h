#pragma once
#include <string>

// Where a program keeps the user's own files, as the XDG base directory
// specification says: $XDG_DATA_HOME, or ~/.local/share when that is not set
// (or not absolute). Empty when no home folder is known either.
std::string UserDataFolder();

// The program's folder in it, shared by the wizard and the command line.
std::string ProgramDataFolder();
