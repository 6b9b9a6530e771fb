#pragma once
#include <string>

// The folder that holds the running program's executable, without a trailing
// separator. Working folders and the update package live there.
std::string GetProgramFolder();

// Tests put the "program folder" into a temporary folder of their own; an
// empty text returns to the real one.
void SetProgramFolderForTesting(const std::string& folder);
