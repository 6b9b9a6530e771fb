#pragma once
#include <string>

// Scratch folders beside the program ("$T$0", "$T$1", ...), into which
// archives are unpacked and downloaded files are collected. None of these
// routines reports a failure: whatever the caller then does with the folder
// fails in its own way.

// Creates the first "$T$<n>" beside the program whose name is not taken by
// anything (file, folder or link) and returns its path, without a trailing
// separator. The path comes back even when the folder could not be created.
std::string CreateWorkFolder();

// Makes sure the folder that will hold the file at `path` exists. Only that
// last level is created; its parent must exist already.
void CreateFolderForFile(const std::string& path);

// Removes a working folder with everything in it. Any path whose last part
// does not begin with "$T$" is left alone, as is one that sits directly at the
// top of the file system. Symbolic links are never followed: a link below the
// folder, or a working-folder path that is itself a link, goes as a link and
// whatever it points to stays.
void RemoveWorkFolder(const std::string& path);
