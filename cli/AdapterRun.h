#pragma once
#include "cli/AdapterReport.h"
#include "cli/CliOptions.h"
#include "cli/ScopedWorkFolder.h"

#include <string>

class TerminalProgress;
class TerminalPrompts;

// One command on one adapter, through the wizard's procedures: the checks
// of the input that need no adapter first, then the verification (the
// administrator's login, the versions before), then the command itself
// under the manufacturing account. Used alike for one adapter and for each
// adapter of a fleet.
class AdapterRun
{
public:
    // options carries the command and its files ({adapter} and {date}
    // already replaced); password is the administrator's.
    AdapterRun(const CliOptions& options, std::string adapter, std::string password, TerminalProgress& progress,
               TerminalPrompts& prompts);

    AdapterReport Run();

private:
    bool Verify();
    void Backup();
    void Update();
    void Restore();
    void RunUpdateSteps(bool backup, bool bootRom, bool firmware, const char* operation);
    void Refuse(ExitStatus status, const std::string& text);
    // The status a procedure's result ends the command with.
    ExitStatus StatusOf(const Result<>& result) const;
    // The update package unpacked whole into the working folder and its
    // versions read; false (with the report's status set) when it cannot
    // serve. Nothing is sent to the adapter before.
    bool PreparePackage();
    // The package's signature checked (CheckUpdatePackage) and what it says
    // put into the report and shown; false (status 2) when the package is
    // refused, before it is unpacked.
    bool CheckPackage(const std::string& package);
    // The archive to restore checked and, unless it is a saved setup file,
    // unpacked whole into the working folder.
    bool PrepareRestore();
    bool FolderOfFileExists(const std::string& file);

    const CliOptions& m_options;
    std::string m_adapter;
    std::string m_password;
    TerminalProgress& m_progress;
    TerminalPrompts& m_prompts;
    AdapterReport m_report;
    ScopedWorkFolder m_work;
    bool m_bSetupCopy = false;
    // The verification found a record of an update of this adapter that did
    // not finish.
    bool m_bUnfinished = false;
};
