#pragma once
#include "procedures/StepResult.h"
#include "res/Failure.h"

#include <string>

struct ProcedureRun;

// Installs the run-time firmware from a folder (an update package or a
// backup, unpacked): saves the adapter's own setup file (on this PC too),
// plans the upload, notes the unfinished update, synchronises and formats
// the flash file system, puts the setup back first and then the rest,
// checks every file's size on the adapter, and restarts it. Nothing is
// formatted before it is certain that there is something to install and
// that the adapter's own setup file is safe.
class CFirmwareUpdate
{
public:
    explicit CFirmwareUpdate(ProcedureRun& run) : m_run(run) {}

    // The step's result once the restart command went out (Done, NotDone
    // when the adapter is seen without the new firmware, Unverified); a
    // failure (shown) when it stopped before.
    Result<StepResult> Run(const std::string& folder);

private:
    ProcedureRun& m_run;
};
