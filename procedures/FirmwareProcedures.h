#pragma once
#include "files/AdapterLock.h"
#include "files/Version.h"
#include "procedures/AdapterCheck.h"
#include "procedures/ConnectAdapter.h"
#include "procedures/StepResult.h"

#include <optional>
#include <string>

class CAdapterFtpConnection;
class CRestartWatch;
class IProgress;
class IPrompts;

// The three procedures that change the adapter or save it: a backup into a
// zip archive, a boot ROM update and a run-time firmware update (which also
// serves a restore). Each opens its own login, reports through the progress
// and the prompts it is given, and tells how it ended: a procedure that
// could not do its whole work says so. Every answer of the adapter counts:
// a refused command stops the procedure before the next step, and a restart
// is reported only when the adapter was seen going away and coming back.
// The object holds the adapter's lock (CAdapterLock) from its first
// procedure on, so that no other run works on the adapter meanwhile.
class CFirmwareProcedures
{
public:
    CFirmwareProcedures(SessionAccount account, IProgress& progress, IPrompts& prompts);
    ~CFirmwareProcedures();
    CFirmwareProcedures(const CFirmwareProcedures&) = delete;
    CFirmwareProcedures& operator=(const CFirmwareProcedures&) = delete;

    // With rangeFromFileCount the bar's range becomes the adapter's file
    // count plus four once the file list is known.
    bool BackupAdapter(const std::string& backupFile, bool rangeFromFileCount = false);
    StepResult UpdateBootRom(const std::string& folder);
    StepResult UpdateFirmware(const std::string& folder);
    // Uploads a saved copy of the adapter's setup file as "/setup" and
    // synchronises the flash file system.
    bool PutBackSetup(const std::string& setupCopy);

    // What the run is called in the adapter's lock and in the record of an
    // unfinished update: "update" (the default), "restore", "backup", ...
    void SetOperation(std::string operation) { m_operation = std::move(operation); }

    // The versions the adapter should report once the procedures are done:
    // those of the package or backup in the working folder. A boot ROM
    // update checks the first, a firmware update both (the boot ROM only when
    // this run burned one).
    void ExpectVersions(std::optional<CVersion> bootRom, std::optional<CVersion> firmware);
    // What the adapter reported after the last restart a procedure waited for.
    const AdapterCheck& LastCheck() const { return m_check; }
    // The copy of the adapter's setup file that the last firmware update
    // saved on this PC, or put back from; empty when there was none.
    const std::string& SetupCopy() const { return m_setupCopy; }
    // A burn went out and the adapter was not seen restarting after it: it
    // may be burning still, and nothing else may be written to it now.
    bool BurnUnsettled() const { return m_bBurnUnsettled; }
    // The last procedure stopped because another run holds the adapter.
    bool AdapterBusy() const { return m_bBusy; }

    // How long the adapter gets to restart after a burn before the first
    // login, how many logins then, and their least spacing.
    static constexpr int kRestartWaitMs = 30000;
    static constexpr int kLoginAttempts = 6;
    // Six logins six seconds apart cover half a minute after the first.
    static constexpr int kLoginSpacingMs = 6000;

private:
    bool Backup(const std::string& backupFile, bool rangeFromFileCount);
    StepResult Firmware(const std::string& folder);
    // Takes the adapter's lock, once for the object's life; false (and the
    // user told) when another run holds it or it cannot be taken.
    bool LockAdapter();
    // Logs in with the session account; false with the failure shown.
    bool Login(CAdapterFtpConnection& connection);

    enum class Restart
    {
        Seen,         // went away, and a login succeeded afterwards
        NotRestarted, // a login succeeded, and it was never seen away
        NotBack,      // no login succeeded
        Cancelled,    // the user ended the wait
    };
    // Waits for the adapter told to restart (watched by watch since just
    // before the command) and logs in again and again, spaced, until it
    // answers or the attempts are used up; on Seen and NotRestarted the
    // connection is open.
    Restart AwaitRestart(CRestartWatch& watch, CAdapterFtpConnection& connection);
    // Reads the versions after a restart into m_check and closes.
    void CheckVersions(CAdapterFtpConnection& connection, Restart restart);

    SessionAccount m_account;
    IProgress& m_progress;
    IPrompts& m_prompts;
    std::string m_operation = "update";
    std::optional<CVersion> m_expectedBootRom;
    std::optional<CVersion> m_expectedFirmware;
    bool m_bBurned = false;
    bool m_bBurnUnsettled = false;
    bool m_bBusy = false;
    CAdapterLock m_lock;
    AdapterCheck m_check;
    std::string m_setupCopy;
};
