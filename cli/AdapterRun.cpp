/*
 * Carries out one command of the command-line tool on one adapter and fills an AdapterReport with
 * what happened. Run picks the steps by command: the inputs (the backup archive's folder, the
 * update package, the restore archive) are judged first, then Verify logs in and reads the
 * installed versions, and only then do Backup, Update or Restore change anything, the last two
 * through RunUpdateSteps. Each step that fails sets the report's status itself and returns false,
 * so Run's chain of && stops there. m_work holds the unpacked package or archive between the
 * preparing step and the update, and m_bUnfinished and m_bSetupCopy carry what Verify and
 * PrepareRestore found to the later steps.
 */
#include "cli/AdapterRun.h"

#include "adapter/OperationDeadline.h"
#include "cli/Interrupts.h"
#include "cli/TerminalProgress.h"
#include "cli/TerminalPrompts.h"
#include "files/SetupCopies.h"
#include "files/SignaturePolicy.h"
#include "files/UpdatePackage.h"
#include "platform/AbsolutePath.h"
#include "procedures/AdapterVerification.h"
#include "procedures/FailureMessages.h"
#include "procedures/FirmwareProcedures.h"
#include "procedures/PackageCheck.h"
#include "procedures/OperationOutcome.h"
#include "procedures/PackageVersions.h"
#include "procedures/RestoreArchive.h"
#include "procedures/UnpackedArchive.h"
#include "procedures/UpdateRun.h"
#include "res/StringTable.h"

#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

// progress and prompts are kept as references, so both must outlive the run; the password is held
// only until Run clears it.
AdapterRun::AdapterRun(const CliOptions& options, std::string adapter, std::string password,
                       TerminalProgress& progress, TerminalPrompts& prompts)
    : m_options(options)
    , m_adapter(std::move(adapter))
    , m_password(std::move(password))
    , m_progress(progress)
    , m_prompts(prompts)
{
}

// Shows the text and sets the status but stops nothing; each caller returns right after.
void AdapterRun::Refuse(ExitStatus status, const std::string& text)
{
    m_prompts.ShowText(text);
    m_report.status = status;
}

AdapterReport AdapterRun::Run()
{
    m_report.operation = CommandName(m_options.command);
    m_report.adapter = m_adapter;
    // --timeout: the whole command on this adapter, verification included.
    const COperationDeadline deadline(std::chrono::seconds(m_options.timeoutSeconds));
    // Any exception from a step becomes OperationFailed with its text, so the clean-up below still
    // runs.
    try
    {
        switch (m_options.command)
        {
        case CliCommand::Versions:
            PreparePackage();
            break;
        case CliCommand::Verify:
            Verify();
            break;
        case CliCommand::Backup:
            // The archive's folder is checked before Verify, so a missing folder is refused
            // without logging in.
            if (FolderOfFileExists(m_options.backupArchive) && Verify())
                Backup();
            break;
        case CliCommand::Update:
            // An empty backupArchive means no backup is taken, so its folder is checked only when
            // one is named; the package is judged before the adapter is contacted.
            if ((m_options.backupArchive.empty() || FolderOfFileExists(m_options.backupArchive)) && PreparePackage() &&
                Verify())
                Update();
            break;
        case CliCommand::Restore:
            if (PrepareRestore() && Verify())
                Restore();
            break;
        case CliCommand::History: // talks to no adapter: CliMain lists the history
        case CliCommand::None:
            break;
        }
    }
    catch (const std::exception& error)
    {
        Refuse(ExitStatus::OperationFailed, std::string("An unexpected error: ") + error.what());
    }
    catch (...)
    {
        Refuse(ExitStatus::OperationFailed, "An unexpected error.");
    }
    // Only a failed run becomes Timeout: a run that ended Ok after the deadline keeps Ok.
    if (m_report.status != ExitStatus::Ok && COperationDeadline::Passed())
    {
        m_prompts.ShowText("rq880: the command did not finish within --timeout " +
                           std::to_string(m_options.timeoutSeconds) + " s; the message above names what was on its way.");
        m_report.status = ExitStatus::Timeout;
    }
    // Reached on every path, exceptions included: the work folder is let go, the password is
    // cleared with explicit_bzero, which the compiler does not drop as a dead store, and the
    // messages shown are copied into the report.
    m_work.Reset({});
    ::explicit_bzero(m_password.data(), m_password.size());
    m_report.messages = m_prompts.Messages();
    return m_report;
}

// The outcome is judged from the result and the progress together, then named as an exit status.
ExitStatus AdapterRun::StatusOf(const Result<>& result) const
{
    return ExitStatusNamed(OperationOutcome(result, m_progress));
}

bool AdapterRun::FolderOfFileExists(const std::string& file)
{
    const fs::path parent = fs::path(file).parent_path();
    std::error_code ec;
    // A name with no folder part, such as backup.zip, has an empty parent and is accepted: it goes
    // into the current folder.
    if (parent.empty() || fs::is_directory(parent, ec))
        return true;
    Refuse(ExitStatus::Usage, file + ": the folder " + parent.string() + " does not exist. Nothing was sent to the adapter.");
    return false;
}

bool AdapterRun::PreparePackage()
{
    // The one lookup the wizard uses: a package named with --package, else
    // v*.zip where the wizard looks (beside the program, or in the user's
    // data folder when the program is installed).
    std::string package = m_options.package;
    // When the lookup fails but a package was named, the run goes on so the readability check
    // below names that file; only an unnamed package that was not found is refused here.
    if (!FindUpdatePackage(package, m_options.package) && m_options.package.empty())
    {
        Refuse(ExitStatus::Usage, "There is no update package (v*.zip) in " + UpdatePackageFolder() +
                                      "; name one with --package FILE.");
        return false;
    }
    // Recorded before any check, so a refused package is still named in the report.
    m_report.packagePath = AbsolutePath(package);
    if (::access(package.c_str(), R_OK) != 0 || fs::is_directory(package))
    {
        Refuse(ExitStatus::Usage, package + ": the update package cannot be read.");
        return false;
    }
    // The signature is judged before anything is unpacked.
    if (!CheckPackage(package))
        return false;
    const Result<UnpackedArchive> unpacked = UnpackIntoNewWorkFolder(package);
    if (!unpacked)
    {
        ShowFailure(m_prompts, unpacked.error());
        m_report.status = ExitStatusFor(unpacked.error());
        return false;
    }
    // Kept before the whole-archive check, so even a refused package's work folder is let go at
    // the end of Run.
    m_work.Reset(unpacked->folder);
    if (!unpacked->whole)
    {
        Refuse(ExitStatus::Usage, package + ": the update package is not a zip archive that unpacks whole. "
                                            "Nothing was sent to the adapter.");
        return false;
    }
    const PackageVersions versions = ReadPackageVersions(m_work.Path(), unpacked->whole);
    if (!versions.Offered())
    {
        Refuse(ExitStatus::Usage, package + ": the update package holds no \"bootrom.txt\" and \"version.txt\" to "
                                            "compare. Nothing was sent to the adapter.");
        return false;
    }
    m_report.package = AdapterReport::Versions{*versions.bootRom, *versions.firmware};
    return true;
}

bool AdapterRun::CheckPackage(const std::string& package)
{
    const PackageCheck check = CheckUpdatePackage(package, m_options.requireSignature);
    const SignatureCheck& signature = check.signature;
    // The user id is there only where the key is known (good, expired,
    // revoked); the fingerprint also where it is not (unknown key).
    m_report.signature = AdapterReport::Signature{SignatureStatusWord(signature.outcome), signature.userId,
                                                  signature.fingerprint, check.SignatureLine()};
    // Both the signature and the hash are in the report before the verdict below, so a refused
    // package still shows them.
    m_report.packageSha256 = signature.sha256;
    // Written where the progress goes (a fleet's log too); versions prints
    // them with its result lines.
    if (m_options.command != CliCommand::Versions)
    {
        m_progress.Note("Update package: " + m_report.packagePath);
        m_progress.Note("Signature: " + check.SignatureLine());
        if (!check.Sha256Line().empty())
            m_progress.Note(check.Sha256Line());
    }
    // A refused package ends the run with the status its failure names; the adapter has not been
    // contacted yet.
    if (const Result<> verdict = check.Verdict(); !verdict)
    {
        ShowFailure(m_prompts, verdict.error());
        m_report.status = ExitStatusFor(verdict.error());
        return false;
    }
    // An unsigned package that the check allows brings only a warning; the run goes on.
    if (check.AllowedUnsigned())
        m_prompts.ShowText(LoadString(IDS_PACKAGE_UNSIGNED_WARNING));
    return true;
}

bool AdapterRun::PrepareRestore()
{
    const std::string& archive = m_options.restoreFile;
    // The archive is named in the report even when refused; ResultLines does not print it as a
    // backup for a restore.
    m_report.archive = AbsolutePath(archive);
    std::error_code ec;
    if (!RestoreArchiveReadable(archive) || fs::is_directory(archive, ec))
    {
        m_prompts.ShowError(IDS_RESTORE_NO_ACCESS, archive);
        m_report.status = ExitStatus::Usage;
        return false;
    }
    // A setup copy is not unpacked; Restore hands the file itself to PutBackSetup.
    if (IsSetupCopyName(archive))
    {
        // Judged before the verification logs in: what cannot be a setup
        // file is refused with nothing sent.
        if (const Result<> checked = CheckSetupCopyToPutBack(archive); !checked)
        {
            ShowFailure(m_prompts, checked.error());
            m_report.status = ExitStatusFor(checked.error());
            return false;
        }
        m_bSetupCopy = true;
        return true;
    }
    Result<std::string> folder = UnpackRestoreArchive(archive);
    if (!folder)
    {
        // The terminal names the archive that was refused.
        const Failure& refused = folder.error();
        // When the failure carries no text of its own, the archive's name is shown in its place.
        m_prompts.ShowError(refused.id, refused.Text().empty() ? archive : refused.Text());
        m_report.status = ExitStatusFor(refused);
        return false;
    }
    m_work.Reset(*folder);
    return true;
}

bool AdapterRun::Verify()
{
    m_progress.SetMessage("Establishing Connection.");
    // Verification logs in with the user's password; the later steps connect with kSessionUser and
    // kSessionPassword.
    const Result<InstalledVersions> verified = VerifyAdapter(m_adapter, m_password, m_progress, m_prompts);
    if (!verified)
    {
        ShowFailure(m_prompts, verified.error());
        // A failed verification still gets a step, with the text of its failure, so --json shows
        // where the run stopped.
        m_report.AddStep("verify", false, LoadString(verified.error().id));
        m_report.status = ExitStatusFor(verified.error());
        return false;
    }
    const InstalledVersions& installed = *verified;
    m_report.before = AdapterReport::Versions{installed.bootRom, installed.firmware};
    m_report.AddStep("verify", true, LoadString(IDS_VERIFIED));
    // Remembered for Update, which then installs the run-time firmware again whatever the versions
    // say.
    m_bUnfinished = installed.unfinished.has_value();
    m_report.unfinished = installed.unfinished;
    // An update or a restore says so itself when it finishes the earlier one.
    if (installed.unfinished && !m_options.ChangesAdapter())
        m_prompts.ShowText(DescribeUnfinishedUpdate(*installed.unfinished));
    // A cancel during verification stops the run as Interrupted before anything is changed.
    if (m_progress.IsCancelled())
    {
        m_report.status = ExitStatus::Interrupted;
        return false;
    }
    return true;
}

void AdapterRun::Backup()
{
    CFirmwareProcedures procedures({m_adapter, kSessionUser, kSessionPassword}, m_progress, m_prompts);
    procedures.SetOperation("backup");
    const Result<> done = procedures.BackupAdapter(m_options.backupArchive);
    // The archive is named in the report only once the backup succeeded.
    m_report.AddStep("backup", done.has_value(), LoadString(done ? IDS_RESULT_BACKUP : IDS_NOT_DONE_BACKUP));
    if (done)
        m_report.archive = AbsolutePath(m_options.backupArchive);
    m_report.status = StatusOf(done);
}

void AdapterRun::Update()
{
    const AdapterReport::Versions& before = *m_report.before;
    const AdapterReport::Versions& package = *m_report.package;
    // versions below names all four numbers, for whichever message or note the chosen case writes.
    const NewerParts newer = CompareWithInstalled(package.bootRom, package.firmware, before.bootRom, before.firmware);
    const std::string versions = "boot ROM " + AdapterReport::Shown(package.bootRom) + " and run-time firmware " +
                                 AdapterReport::Shown(package.firmware) + " in the package, boot ROM " +
                                 AdapterReport::Shown(before.bootRom) + " and run-time firmware " +
                                 AdapterReport::Shown(before.firmware) + " on the adapter";
    const bool imageThere = HasBootRomImage(m_work.Path());
    bool bootRom = m_options.bootRom;
    bool firmware = m_options.firmware;
    // Without --boot-rom, an unfinished update forces the firmware on and skips the newer-than
    // check; with it, the explicit-options branch below applies.
    if (m_bUnfinished && !bootRom)
    {
        // The adapter's versions say little while an update is unfinished
        // (its version file may be the new one already): the run-time
        // firmware is installed again, whatever they say.
        firmware = true;
        m_prompts.ShowText("Updating the run-time firmware to finish the earlier update (" + versions + ").");
    }
    else if (bootRom || firmware)
    {
        // As in the wizard: no update is offered from a package that holds
        // nothing newer.
        if (!newer.Any())
        {
            // With explicit options the whole package is judged, not the chosen part: --firmware
            // alone still runs when only the boot ROM is newer.
            Refuse(ExitStatus::Usage, "The update package holds nothing newer than the adapter (" + versions +
                                          "): no update is offered from it. Nothing was changed.");
            return;
        }
        if (bootRom && !imageThere)
        {
            Refuse(ExitStatus::Usage, "The update package holds no boot ROM image (BURNROM). Nothing was changed.");
            return;
        }
    }
    else
    {
        // Example: if newer has only bootRom set and the package has no BURNROM image, bootRom and
        // firmware both end false, and only the note is written.
        bootRom = newer.bootRom && imageThere;
        firmware = newer.firmware;
        if (!bootRom && !firmware)
        {
            m_report.note = "Nothing in the update package is newer than what the adapter has (" + versions +
                            "): nothing to do.";
            return;
        }
        std::string what = bootRom && firmware ? "the boot ROM and the run-time firmware"
                           : bootRom           ? "the boot ROM"
                                               : "the run-time firmware";
        m_prompts.ShowText("Newer in the update package: " + what + " (" + versions + "). Updating " + what + ".");
    }
    // Every path that reaches here asks once; a no given after a cancel counts as Interrupted,
    // otherwise NotConfirmed.
    if (!m_prompts.AskYesNo(IDS_CONFIRM_UPDATE))
    {
        m_report.status = m_progress.IsCancelled() ? ExitStatus::Interrupted : ExitStatus::NotConfirmed;
        return;
    }
    // A backup is taken only when an archive was named.
    RunUpdateSteps(!m_options.backupArchive.empty(), bootRom, firmware, "update");
}

void AdapterRun::Restore()
{
    if (m_bSetupCopy)
    {
        // A setup copy has its own question and procedure and never reaches RunUpdateSteps.
        if (!m_prompts.AskYesNoText(LoadString(IDS_CONFIRM_PUT_BACK_SETUP, {m_options.restoreFile})))
        {
            m_report.status = ExitStatus::NotConfirmed;
            return;
        }
        CFirmwareProcedures procedures({m_adapter, kSessionUser, kSessionPassword}, m_progress, m_prompts);
        procedures.SetOperation("put-back");
        const Result<> putBack = procedures.PutBackSetup(m_options.restoreFile);
        m_report.AddStep("setup", putBack.has_value(),
                         LoadString(putBack ? IDS_RESULT_SETUP_PUT_BACK : IDS_NOT_DONE_SETUP));
        m_report.status = StatusOf(putBack);
        return;
    }
    if (!m_prompts.AskYesNo(IDS_CONFIRM_UPDATE))
    {
        m_report.status = m_progress.IsCancelled() ? ExitStatus::Interrupted : ExitStatus::NotConfirmed;
        return;
    }
    // A backup restores the run-time firmware, and the boot ROM too when it
    // holds an image of one.
    RunUpdateSteps(false, HasBootRomImage(m_work.Path()), true, "restore");
}

void AdapterRun::RunUpdateSteps(bool backup, bool bootRom, bool firmware, const char* operation)
{
    // The choice records where the files came from: the restore file for a restore, else the
    // package path, with the package's hash either way.
    const UpdateChoice choice{backup, m_options.backupArchive, bootRom, firmware, operation,
                              std::string(operation) == "restore" ? m_options.restoreFile : m_report.packagePath,
                              m_report.packageSha256};
    // true is passed for whole; for an update, PreparePackage has already refused a package that
    // did not unpack whole.
    const UpdateOutcome outcome = RunUpdate({m_adapter, kSessionUser, kSessionPassword}, choice, m_work.Path(), true,
                                            m_progress, m_prompts);
    if (backup)
    {
        m_report.AddStep("backup", outcome.backedUp, LoadString(outcome.backedUp ? IDS_RESULT_BACKUP : IDS_NOT_DONE_BACKUP));
        if (outcome.backedUp)
            m_report.archive = AbsolutePath(m_options.backupArchive);
    }
    // A step whose outcome was not seen gets no line of its own: the
    // check's line says what is known.
    const auto addStep = [this](const char* name, StepResult result, unsigned doneId, unsigned notDoneId) {
        m_report.AddStep(name, result, result == StepResult::Done      ? LoadString(doneId)
                                       : result == StepResult::NotDone ? LoadString(notDoneId)
                                                                       : std::string());
    };
    if (bootRom)
        addStep("boot-rom", outcome.bootRom, IDS_RESULT_BOOTROM, IDS_NOT_DONE_BOOTROM);
    if (firmware)
        addStep("firmware", outcome.firmware, IDS_RESULT_FIRMWARE, IDS_NOT_DONE_FIRMWARE);
    // The check is always described; versions after the restart are kept only when the adapter
    // reported some, expected or different.
    m_report.check = DescribeAdapterCheck(outcome.check);
    if (outcome.check.result == AdapterCheck::Result::Expected || outcome.check.result == AdapterCheck::Result::Different)
        m_report.after = AdapterReport::Versions{outcome.check.bootRom, outcome.check.firmware};
    // Once: a message that stopped the update named the copy already.
    if (!outcome.setupCopy.empty() && outcome.firmwareUpdated())
        m_progress.Note(LoadString(IDS_SETUP_COPY_KEPT, {outcome.setupCopy}));
    // The exit status comes from how the update ended, not from the steps one by one.
    m_report.status = ExitStatusNamed(outcome.ended);
}
