#include "procedures/UpdateRun.h"

#include "adapter/OperationDeadline.h"
#include "files/FindFileNoCase.h"
#include "procedures/FailureMessages.h"
#include "procedures/FirmwareProcedures.h"
#include "procedures/IProgress.h"
#include "procedures/IPrompts.h"
#include "procedures/OperationHistory.h"
#include "procedures/OperationOutcome.h"
#include "procedures/PackageVersions.h"
#include "procedures/ProgressSteps.h"
#include "res/StringTable.h"

bool HasBootRomImage(const std::string& folder)
{
    return !FindFileNoCase(folder, "Burnrom").empty();
}

UpdateOutcome RunUpdate(const SessionAccount& account, const UpdateChoice& choice, const std::string& workFolder,
                        bool unpackedWhole, IProgress& progress, IPrompts& prompts)
{
    // One time for the whole run: backup, boot ROM, firmware and the waits.
    const COperationDeadline deadline;
    const bool bootRom = choice.bootRom && HasBootRomImage(workFolder);
    // The chosen procedures, each declaring its own steps within its share.
    CProgressSteps steps(progress, {choice.backup ? 30 : 0, bootRom ? 35 : 0, choice.firmware ? 35 : 0});
    CFirmwareProcedures procedures(account, steps.Child(), prompts);
    procedures.SetOperation(choice.operation);
    UpdateOutcome outcome;
    // The first failure is the one that counts for the run.
    const auto note = [&outcome](const Failure& failure) {
        if (!outcome.failure)
            outcome.failure = failure;
    };
    const auto stepResult = [&note](const Result<StepResult>& result) {
        if (!result)
            note(result.error());
        return result.value_or(StepResult::NotDone);
    };
    const bool restarted = bootRom || choice.firmware;
    if (choice.backup)
    {
        const Result<> backedUp = procedures.BackupAdapter(choice.archive);
        outcome.backedUp = backedUp.has_value();
        if (!backedUp)
        {
            note(backedUp.error());
            outcome.notDone.push_back(IDS_NOT_DONE_BACKUP);
        }
    }
    steps.Next();
    if (outcome.AdapterBusy())
    {
        // Another run works on the adapter: nothing more is sent to it.
    }
    else if ((bootRom || choice.firmware) && (progress.IsCancelled() || COperationDeadline::Passed()))
    {
        // The user asked to stop during the backup, or the run's time ran
        // out in it: nothing that changes the adapter starts after that.
    }
    else if ((bootRom || choice.firmware) && !unpackedWhole)
    {
        // Part of the archive is missing from the working folder: installing
        // from it would leave the adapter with an incomplete system.
        const Failure failure = MakeFailure(FailureKind::BadInput, "the archive did not unpack whole", IDS_FILES_MISSING);
        ShowFailure(prompts, failure);
        note(failure);
    }
    else if (bootRom || choice.firmware)
    {
        // What the adapter should report afterwards, read before the firmware
        // update removes the boot ROM's version file from the folder.
        const PackageVersions expected = ReadPackageVersions(workFolder, unpackedWhole);
        procedures.ExpectVersions(expected.bootRom, expected.firmware);
        progress.SetMessage("Updating the Firmware.");
        if (bootRom)
            outcome.bootRom = stepResult(procedures.UpdateBootRom(workFolder));
        steps.Next();
        if (choice.firmware && !progress.IsCancelled() && !COperationDeadline::Passed() && !outcome.AdapterBusy())
        {
            if (procedures.BurnUnsettled())
            {
                const Failure failure = MakeFailure(FailureKind::LineLost, DescribeAdapterCheck(procedures.LastCheck()),
                                                    IDS_FIRMWARE_NOT_AFTER_BURN);
                ShowFailure(prompts, failure);
                note(failure);
            }
            else
            {
                outcome.firmware = stepResult(procedures.UpdateFirmware(workFolder));
            }
        }
        outcome.check = procedures.LastCheck();
        outcome.setupCopy = procedures.SetupCopy();
    }
    // The run is over, whatever each step came to.
    steps.Finish();
    if (bootRom && outcome.bootRom == StepResult::NotDone)
        outcome.notDone.push_back(IDS_NOT_DONE_BOOTROM);
    if (choice.firmware && outcome.firmware == StepResult::NotDone)
        outcome.notDone.push_back(IDS_NOT_DONE_FIRMWARE);

    // A step whose outcome was not seen (Unverified) is no success.
    const bool allDone = outcome.notDone.empty() && (!bootRom || outcome.bootRomUpdated()) &&
                         (!choice.firmware || outcome.firmwareUpdated()) &&
                         (!restarted || outcome.check.result == AdapterCheck::Result::Expected);
    if (outcome.AdapterBusy())
        outcome.ended = "busy";
    else if (progress.IsCancelled())
        outcome.ended = "interrupted";
    else if (outcome.check.result == AdapterCheck::Result::NoReturn)
        outcome.ended = "no-return";
    else if (!allDone)
        outcome.ended = "failed";
    outcome.ended = WithinTime(outcome.ended);

    // A run that only backed up has the backup's record alone.
    if (restarted)
    {
        UpdateRecord record;
        record.adapter = account.adapter;
        record.operation = choice.operation;
        if (outcome.check.result == AdapterCheck::Result::Expected ||
            outcome.check.result == AdapterCheck::Result::Different)
            record.after = {outcome.check.bootRom, outcome.check.firmware};
        record.outcome = outcome.ended;
        if (choice.operation != "update")
            record.archive = choice.source;
        record.setupCopy = outcome.setupCopy;
        if (choice.operation == "update")
            record.packageSha256 = choice.packageSha256;
        RecordOperation(std::move(record), prompts);
    }
    return outcome;
}
