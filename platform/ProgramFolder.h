#pragma once
#include <optional>
#include <string>

// The folder that holds the running program's executable, without a trailing
// separator. Working folders and the update package live there while the
// program can write to it (see ProgramFolderIsWritable).
std::string GetProgramFolder();

// True when the program may keep its working folders and find its update
// package in its own folder: a build or an unpacked copy. False for an
// installed program: a folder the user cannot write to, or the folder the
// build installs programs into (so that even root's run of an installed
// program leaves nothing beside it).
bool ProgramFolderIsWritable();

// Tests put the "program folder" into a temporary folder of their own; an
// empty text returns to the real one.
void SetProgramFolderForTesting(const std::string& folder);

// Tests decide whether that folder counts as writable (the tests may run as
// root, whom no permission stops); nullopt returns to the real check.
void SetProgramFolderWritableForTesting(std::optional<bool> writable);
