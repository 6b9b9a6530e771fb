#pragma once
#include <string>

// Where a program keeps the user's own files, by the freedesktop.org base
// directory rules: $XDG_DATA_HOME, or ~/.local/share when that is not set
// (or not absolute). Empty when no home folder is known either.
std::string UserDataFolder();

// The program's folder in it, shared by the wizard and the command line.
std::string ProgramDataFolder();

// The user's state folder ($XDG_STATE_HOME, or ~/.local/state), and the
// program's folder in it: what the program must remember between runs (an
// update that did not finish). Empty when no home folder is known.
std::string UserStateFolder();
std::string ProgramStateFolder();

// Where the program keeps the locks that keep two runs off one adapter:
// $XDG_RUNTIME_DIR/rq880/locks when there is a private runtime folder, else
// "locks" in the program's state folder; made owner-only if missing. Empty,
// with problem set, when neither can be made or one of them is not the
// user's own private folder (a link, or somebody else's).
std::string ProgramLockFolder(std::string* problem = nullptr);

// Makes every missing folder of an absolute path, each readable and
// writable by its owner only; folders that are there already are left as
// they are. False with errno set when one could not be made.
bool MakeOwnerOnlyFolders(const std::string& path);

// Makes every missing folder of path, owner-only; true when path is then a
// folder of the user's own that nobody else may enter and no link. Folders
// that were there already above it are left as they are.
bool MakePrivateFolders(const std::string& path);

// A folder for the program's working folders that only the user can enter:
// $XDG_RUNTIME_DIR/rq880 when $XDG_RUNTIME_DIR is a folder of the user's own
// that nobody else may enter, else a new folder "rq880-XXXXXX" under $TMPDIR
// (or /tmp when that is not set or not absolute), made for this run alone
// and removed when the program ends if it is empty by then. Either is made
// with mkdir, readable and writable by its owner only; a link or a folder of
// someone else's in its place is never used. Returns the path, or an empty
// text with problem naming the folder and the cause.
std::string PrivateTemporaryFolder(std::string* problem = nullptr);
