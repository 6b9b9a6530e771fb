#pragma once
#include "res/Failure.h"

#include <string>

struct ProcedureRun;

// Copies every file and folder of the adapter into a new working folder and
// packs them into a zip archive. A walk that did not find every file, a
// download that did not arrive whole, or a cancel makes no archive: one
// already at that path stays as it was.
class CBackupProcedure
{
public:
    explicit CBackupProcedure(ProcedureRun& run) : m_run(run) {}

    // Declares its steps on the run's progress (the login, the listing, the
    // downloads, one sub-step per file, the archive). A failure has been
    // shown.
    Result<> Run(const std::string& archive);

private:
    ProcedureRun& m_run;
};
