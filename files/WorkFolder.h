#pragma once
#include "files/FileDescriptor.h"
#include "res/Failure.h"

#include <string>

// Scratch folders ("$T$0", "$T$1", ...), into which archives are unpacked and
// downloaded files are collected. They are made beside the program while its
// folder can be written and nobody else can rename what it holds
// (OthersMayChangeIn), else (an installed program, or a program folder that
// others may write to) in the user's private temporary folder
// (PrivateTemporaryFolder).

// The folder the working folders are made in, as above; a failure
// (LocalFile) naming the cause when there is none.
Result<std::string> WorkFolderParent();

// Makes a new working folder: the first "$T$<n>" in WorkFolderParent() that
// can be created, created there and then (never one that exists already,
// whoever made it), readable and writable by its owner only. Two wizards
// started from one folder therefore never share one. Returns its path,
// without a trailing separator, or a failure (LocalFile) naming the folder
// and the cause when no folder could be made. The folder is opened
// right after it is made, without following a link, and must then be the
// user's own: that descriptor is what OpenWorkFolder gives and what
// RemoveWorkFolder empties it through.
Result<std::string> CreateWorkFolder();

// A descriptor of the working folder at path, as it was opened when it was
// made (a duplicate); closed when CreateWorkFolder did not make it or it was
// removed since.
CFileDescriptor OpenWorkFolder(const std::string& path);

// Makes sure the folder that will hold the file at `path` exists. Only that
// last level is created; its parent must exist already.
void CreateFolderForFile(const std::string& path);

// Removes a working folder with everything in it. One that CreateWorkFolder
// made is emptied through its descriptor, and its name removed only while it
// still names that folder. For any other path: any path whose last part
// does not begin with "$T$" is left alone, as is one that sits directly at the
// top of the file system. Symbolic links are never followed: a link below the
// folder, or a working-folder path that is itself a link, goes as a link and
// whatever it points to stays.
void RemoveWorkFolder(const std::string& path);
