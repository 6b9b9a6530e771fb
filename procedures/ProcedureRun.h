#pragma once
#include "files/Version.h"
#include "procedures/AdapterCheck.h"
#include "procedures/AdapterReservation.h"
#include "procedures/SessionAccount.h"
#include "res/Failure.h"

#include <optional>
#include <string>

class CAdapterConnection;
class IProgress;
class IPrompts;

// What the procedures of one run (CFirmwareProcedures) share: who logs on,
// how they speak to the user, the adapter's lock, and what one procedure
// leaves for the next.
struct ProcedureRun
{
    ProcedureRun(SessionAccount accountIn, IProgress& progressIn, IPrompts& promptsIn)
        : account(std::move(accountIn)), progress(progressIn), prompts(promptsIn)
    {
    }

    SessionAccount account;
    IProgress& progress;
    IPrompts& prompts;
    // What the run is called in the adapter's lock and in the record of an
    // unfinished update: "update", "restore", "backup", ...
    std::string operation = "update";
    CAdapterReservation reservation;
    // The versions the adapter should report once the procedures are done.
    std::optional<CVersion> expectedBootRom;
    std::optional<CVersion> expectedFirmware;
    bool burned = false;        // this run burned a boot ROM
    bool burnUnsettled = false; // ... and did not see the adapter restart after it
    AdapterCheck check;         // what the adapter reported after the last restart
    std::string setupCopy;      // the copy of the adapter's setup file this run saved or put back

    // Shows the failure (ShowFailure) and gives it back: how every procedure
    // stops.
    Failure Stop(Failure failure);
    // Takes the adapter's lock for the run; a failure is shown.
    Result<> Reserve();
    // Takes the adapter's lock (Reserve) and logs the connection in with the
    // run's account. Every procedure treats a failed login the same way: the
    // kind's message is shown and the procedure ends.
    Result<> LogIn(CAdapterConnection& connection);
};
