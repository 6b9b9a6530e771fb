#pragma once
#include "files/Version.h"
#include "procedures/AdapterCheck.h"
#include "procedures/ConnectAdapter.h"

#include <optional>
#include <string>

class CAdapterFtpConnection;
class IProgress;
class IPrompts;

// The three procedures that change the adapter or save it: a backup into a
// zip archive, a boot ROM update and a run-time firmware update (which also
// serves a restore). Each opens its own login, reports through the progress
// and the prompts it is given, and tells whether it ran to its end: a
// procedure that could not do its whole work says so and returns false.
class CFirmwareProcedures
{
public:
    CFirmwareProcedures(SessionAccount account, IProgress& progress, IPrompts& prompts);

    // With rangeFromFileCount the bar's range becomes the adapter's file
    // count plus four once the file list is known.
    bool BackupAdapter(const std::string& backupFile, bool rangeFromFileCount = false);
    bool UpdateBootRom(const std::string& folder);
    bool UpdateFirmware(const std::string& folder);
    // Uploads a saved copy of the adapter's setup file as "/setup" and
    // synchronises the flash file system.
    bool PutBackSetup(const std::string& setupCopy);

    // The versions the adapter should report once the procedures are done:
    // those of the package or backup in the working folder. A boot ROM
    // update checks the first, a firmware update both (the boot ROM only when
    // this run burned one).
    void ExpectVersions(std::optional<CVersion> bootRom, std::optional<CVersion> firmware);
    // What the adapter reported after the last restart a procedure waited for.
    const AdapterCheck& LastCheck() const { return m_check; }
    // The copy of the adapter's setup file that the last firmware update
    // saved on this PC; empty when none was saved.
    const std::string& SetupCopy() const { return m_setupCopy; }

    // How long the adapter gets to restart after a burn before the first
    // login, how many logins then, and their least spacing.
    static constexpr int kRestartWaitMs = 30000;
    static constexpr int kLoginAttempts = 6;
    // Six logins six seconds apart cover half a minute after the first.
    static constexpr int kLoginSpacingMs = 6000;

private:
    bool Backup(const std::string& backupFile, bool rangeFromFileCount);
    // Logs in again and again, spaced, until the restarting adapter answers
    // or the attempts are used up; on its return the connection is open.
    enum class Return { Back, NotBack, Cancelled };
    Return WaitForAdapter(CAdapterFtpConnection& connection);
    void CheckVersions(CAdapterFtpConnection& connection, Return returned);

    SessionAccount m_account;
    IProgress& m_progress;
    IPrompts& m_prompts;
    std::optional<CVersion> m_expectedBootRom;
    std::optional<CVersion> m_expectedFirmware;
    bool m_bBurned = false;
    AdapterCheck m_check;
    std::string m_setupCopy;
};
