#pragma once
#include "files/Version.h"
#include "procedures/AdapterCheck.h"
#include "procedures/ProcedureRun.h"
#include "procedures/RestartCheck.h"
#include "procedures/SessionAccount.h"
#include "procedures/StepResult.h"
#include "res/Failure.h"

#include <optional>
#include <string>

class IProgress;
class IPrompts;

// The procedures that change the adapter or save it: a backup into a zip
// archive (CBackupProcedure), a boot ROM update (CBootRomUpdate), a run-time
// firmware update, which also serves a restore (CFirmwareUpdate), and the
// put-back of a saved setup file. Each opens its own login, reports through
// the progress and the prompts it is given, and tells how it ended: a
// procedure that could not do its whole work gives the failure that stopped
// it, already shown to the user. Every answer of the adapter counts: a
// refused command stops the procedure before the next step, and a restart is
// reported only when the adapter was seen going away and coming back. A
// backup and a put-back each append their record to the update history
// (OperationHistory) when they end. The object holds the adapter's lock from
// its first procedure on, so that no other run works on the adapter
// meanwhile.
class CFirmwareProcedures
{
public:
    CFirmwareProcedures(SessionAccount account, IProgress& progress, IPrompts& prompts);
    CFirmwareProcedures(const CFirmwareProcedures&) = delete;
    CFirmwareProcedures& operator=(const CFirmwareProcedures&) = delete;

    // Each procedure declares its own steps on the progress it was given
    // (CProgressSteps): a caller sets no range.
    Result<> BackupAdapter(const std::string& archive);
    Result<StepResult> UpdateBootRom(const std::string& folder);
    Result<StepResult> UpdateFirmware(const std::string& folder);
    // Uploads a saved copy of the adapter's setup file as "/setup" and
    // synchronises the flash file system.
    Result<> PutBackSetup(const std::string& setupCopy);

    // What the run is called in the adapter's lock and in the record of an
    // unfinished update: "update" (the default), "restore", "backup", ...
    void SetOperation(std::string operation) { m_run.operation = std::move(operation); }

    // The versions the adapter should report once the procedures are done:
    // those of the package or backup in the working folder. A boot ROM
    // update checks the first, a firmware update both (the boot ROM only when
    // this run burned one).
    void ExpectVersions(std::optional<CVersion> bootRom, std::optional<CVersion> firmware);
    // What the adapter reported after the last restart a procedure waited for.
    const AdapterCheck& LastCheck() const { return m_run.check; }
    // The copy of the adapter's setup file that the last firmware update
    // saved on this PC, or put back from; empty when there was none.
    const std::string& SetupCopy() const { return m_run.setupCopy; }
    // A burn went out and the adapter was not seen restarting after it: it
    // may be burning still, and nothing else may be written to it now.
    bool BurnUnsettled() const { return m_run.burnUnsettled; }

    // How long the adapter gets to restart after a burn before the first
    // login, how many logins then, and their least spacing (CRestartCheck).
    static constexpr int kRestartWaitMs = CRestartCheck::kRestartWaitMs;
    static constexpr int kLoginAttempts = CRestartCheck::kLoginAttempts;
    static constexpr int kLoginSpacingMs = CRestartCheck::kLoginSpacingMs;

private:
    Result<> PutBack(const std::string& setupCopy);

    ProcedureRun m_run;
};
