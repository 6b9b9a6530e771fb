#pragma once
#include "platform/ProgramFolder.h"

#include <string>

// Puts the program's folder (where the update package and the working
// folders live) into a folder of the test's own while the object lives.
class ScopedProgramFolder
{
public:
    explicit ScopedProgramFolder(const std::string& folder) { SetProgramFolderForTesting(folder); }
    ~ScopedProgramFolder() { SetProgramFolderForTesting(""); }
    ScopedProgramFolder(const ScopedProgramFolder&) = delete;
    ScopedProgramFolder& operator=(const ScopedProgramFolder&) = delete;
};
