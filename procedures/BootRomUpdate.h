#pragma once
#include "procedures/StepResult.h"
#include "res/Failure.h"

#include <string>

struct ProcedureRun;

// Uploads the package's boot ROM image as "/BURNROM", has the adapter burn
// it and waits for the adapter to come back: the burn command goes out only
// after the whole image reached the adapter and the flash file system was
// synchronised before and after it.
class CBootRomUpdate
{
public:
    explicit CBootRomUpdate(ProcedureRun& run) : m_run(run) {}

    // The step's result once the burn went out (Done, NotDone when the
    // adapter is seen without the new boot ROM, Unverified); a failure
    // (shown) when it stopped before.
    Result<StepResult> Run(const std::string& folder);

private:
    ProcedureRun& m_run;
};
