#pragma once
#include "procedures/ConnectAdapter.h"

#include <string>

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

    // How long the adapter gets to restart after a burn before the first
    // login, how many logins then, and their least spacing.
    static constexpr int kRestartWaitMs = 30000;
    static constexpr int kLoginAttempts = 6;
    // Six logins six seconds apart cover half a minute after the first.
    static constexpr int kLoginSpacingMs = 6000;

private:
    bool Backup(const std::string& backupFile, bool rangeFromFileCount);

    SessionAccount m_account;
    IProgress& m_progress;
    IPrompts& m_prompts;
};
