#pragma once
#include <string>

// Scratch folders ("$T$0", "$T$1", ...), into which archives are unpacked and
// downloaded files are collected. They are made beside the program while its
// folder can be written, else (an installed program) in the user's private
// temporary folder (PrivateTemporaryFolder).

// The folder the working folders are made in, as above; empty, with problem
// naming the cause, when there is none.
std::string WorkFolderParent(std::string* problem = nullptr);

// Makes a new working folder: the first "$T$<n>" in WorkFolderParent() that
// can be created, created there and then (never one that exists already,
// whoever made it), readable and writable by its owner only. Two wizards
// started from one folder therefore never share one. Returns its path,
// without a trailing separator, or an empty text when no folder could be
// made; problem then names the folder and the cause.
std::string CreateWorkFolder(std::string* problem = nullptr);

// Makes sure the folder that will hold the file at `path` exists. Only that
// last level is created; its parent must exist already.
void CreateFolderForFile(const std::string& path);

// Removes a working folder with everything in it. Any path whose last part
// does not begin with "$T$" is left alone, as is one that sits directly at the
// top of the file system. Symbolic links are never followed: a link below the
// folder, or a working-folder path that is itself a link, goes as a link and
// whatever it points to stays.
void RemoveWorkFolder(const std::string& path);
