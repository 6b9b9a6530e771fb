#pragma once
#include <string>
#include <vector>

// What a program run to its end left: its exit status (-1 when it could not
// be started or did not exit by itself) and everything it wrote on its
// standard output and error, in one text.
struct ProgramRun
{
    int status = -1;
    std::string output;
};

// Runs a program (looked for on the PATH) with the arguments, its standard
// input empty, and waits for it.
ProgramRun RunProgram(const std::vector<std::string>& arguments);
