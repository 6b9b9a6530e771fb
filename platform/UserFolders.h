#pragma once
#include <string>

// Where a program keeps the user's own files, by the freedesktop.org base
// directory rules: $XDG_DATA_HOME, or ~/.local/share when that is not set
// (or not absolute). Empty when no home folder is known either.
std::string UserDataFolder();

// The program's folder in it, shared by the wizard and the command line.
std::string ProgramDataFolder();

// Where a program keeps state that outlives a run but is not worth a backup
// (histories, logs), by the same rules: $XDG_STATE_HOME, or ~/.local/state.
std::string UserStateFolder();

// The program's folder in it, shared by the wizard and the command line.
std::string ProgramStateFolder();

// A folder for the program's working folders that only the user can enter:
// $XDG_RUNTIME_DIR/rq880 when $XDG_RUNTIME_DIR is a folder of the user's own
// that nobody else may enter, else a new folder "rq880-XXXXXX" under $TMPDIR
// (or /tmp when that is not set or not absolute), made for this run alone
// and removed when the program ends if it is empty by then. Either is made
// with mkdir, readable and writable by its owner only; a link or a folder of
// someone else's in its place is never used. Returns the path, or an empty
// text with problem naming the folder and the cause.
std::string PrivateTemporaryFolder(std::string* problem = nullptr);
