#pragma once
#include "procedures/AdapterCheck.h"
#include "procedures/SessionAccount.h"
#include "procedures/StepResult.h"
#include "res/Failure.h"

#include <optional>

#include <string>
#include <vector>

class IProgress;
class IPrompts;

// What the user chose on the update page (or on the command line).
struct UpdateChoice
{
    bool backup = false;
    std::string archive; // the backup archive to write first
    bool bootRom = false;
    bool firmware = false;
    // "update" from the package, "restore" from a backup: how the run is
    // named in the adapter's lock and in the record of an unfinished update.
    std::string operation = "update";
    // The update package (update) or the backup archive (restore) the
    // working folder was unpacked from, for the update history.
    std::string source;
    // The package's SHA-256 as its check before the unpacking read it
    // (update), for the update history.
    std::string packageSha256;
};

// Which procedures ran to their end, which did not, and what the adapter
// reported after its last restart.
struct UpdateOutcome
{
    bool backedUp = false;
    StepResult bootRom = StepResult::NotDone;
    StepResult firmware = StepResult::NotDone;
    bool bootRomUpdated() const { return bootRom == StepResult::Done; }
    bool firmwareUpdated() const { return firmware == StepResult::Done; }
    // The string ids of the lines for the chosen steps that did not finish
    // (134 to 136), in the order the steps run. A step whose outcome could
    // not be seen (Unverified) has none: the check's line tells.
    std::vector<unsigned> notDone;
    AdapterCheck check;
    // Where a firmware update left a copy of the adapter's setup file.
    std::string setupCopy;
    // The first failure that stopped a step (already shown to the user).
    std::optional<Failure> failure;
    // Another run held the adapter: nothing was sent.
    bool AdapterBusy() const { return failure && failure->kind == FailureKind::Busy; }
    // How the run ended as a whole (OperationOutcome's words): "ok" only
    // when every chosen step was done and the adapter, if it restarted, was
    // seen back with what was installed; else "busy", "interrupted",
    // "no-return", "timeout" or "failed".
    std::string ended = "ok";
};

// Whether the unpacked archive holds a boot ROM image: the boot ROM box
// counts only then, ticked or not.
bool HasBootRomImage(const std::string& folder);

// Runs the chosen procedures in the fixed order backup, boot ROM, run-time
// firmware, from the unpacked archive in workFolder. Nothing is installed
// from an archive that did not unpack whole (message 127), no step that
// changes the adapter starts once the user has asked to stop
// (IProgress::IsCancelled), and the firmware is not written while a boot ROM
// burn may still be going on (a burn whose restart was not seen): such steps
// are reported as not done. A run that updates or restores appends its
// record to the update history (OperationHistory), with the SHA-256 of the
// package it installed.
UpdateOutcome RunUpdate(const SessionAccount& account, const UpdateChoice& choice, const std::string& workFolder,
                        bool unpackedWhole, IProgress& progress, IPrompts& prompts);
