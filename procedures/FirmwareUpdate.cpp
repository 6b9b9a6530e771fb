#include "procedures/FirmwareUpdate.h"

#include "adapter/RestartWatch.h"
#include "files/FindFileNoCase.h"
#include "files/SetupCopies.h"
#include "files/UnfinishedUpdate.h"
#include "procedures/AdapterConnection.h"
#include "procedures/IProgress.h"
#include "procedures/IPrompts.h"
#include "procedures/ProcedureRun.h"
#include "procedures/ProgressSteps.h"
#include "procedures/RestartCheck.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace
{
// The note that ends every message once the adapter may be half written.
std::string CopyNote(const std::string& setupCopy)
{
    return setupCopy.empty() ? std::string() : "\n\n" + LoadString(IDS_SETUP_COPY_KEPT, {setupCopy});
}
} // namespace

Result<StepResult> CFirmwareUpdate::Run(const std::string& folder)
{
    // The login, the adapter's setup saved, the format, the upload, the
    // check and the reboot, the restart.
    CProgressSteps steps(m_run.progress, {1, 4, 2, 60, 5, 28});
    m_run.progress.SetMessage("Updating the Firmware.");
    CAdapterConnection connection(m_run.prompts);
    if (Result<> login = m_run.LogIn(connection); !login)
        return std::move(login).error();
    steps.Next();

    // Every way out before the restart: the line closed, the failure told.
    const auto stop = [&](Failure failure) {
        connection.Close();
        return m_run.Stop(std::move(failure));
    };
    if (FindFileNoCase(folder, "version.txt").empty())
        return stop(MakeFailure(FailureKind::LocalFile, "version.txt: not among the files to install", IDS_FILES_MISSING));
    const std::string key = connection.Session().AdapterKey();
    Result<std::optional<UnfinishedUpdate>> found = FindUnfinishedUpdate(key);
    if (!found)
        return stop(std::move(found).error().As(IDS_UNFINISHED_UNREADABLE));
    const std::optional<UnfinishedUpdate> unfinished = std::move(*found);
    const std::string setupFile = FindFileNoCase(folder, "setup");
    const std::string localSetup = setupFile.empty() ? folder + "/setup" : setupFile;
    if (unfinished)
    {
        // An earlier run formatted the adapter and did not see it restart:
        // the "/setup" it holds now is what that run left of it (nothing, or
        // a part). Its own setup comes from the copy that run kept.
        if (!unfinished->setupCopy.empty())
        {
            if (Result<> checked = CheckSetupCopy(unfinished->setupCopy, SetupCopyContent::AnyBytes); !checked)
                return stop(std::move(checked).error().As(IDS_UNFINISHED_UNREADABLE));
            std::error_code ec;
            if (!fs::copy_file(unfinished->setupCopy, localSetup, fs::copy_options::overwrite_existing, ec))
                return stop(MakeFailure(FailureKind::LocalFile, unfinished->setupCopy + ": " + ec.message(),
                                        IDS_UNFINISHED_UNREADABLE));
            m_run.setupCopy = unfinished->setupCopy;
        }
        m_run.prompts.ShowInformation(IDS_UNFINISHED_RESUMED, DescribeUnfinishedRecord(*unfinished));
    }
    else
    {
        // An adapter without a setup file of its own gets the archive's.
        Result<> fetched = connection.Tree().FetchFile("/setup", localSetup);
        if (!fetched && fetched.error().kind != FailureKind::NoSuchFile)
            return stop(std::move(fetched).error().As(IDS_SETUP_NOT_SAVED));
        if (fetched)
        {
            // A second copy, outside the working folder, that outlives this
            // run: if the line is lost while the setup goes back up, this is
            // what is left of it.
            Result<std::string> saved = SaveSetupCopy(m_run.account.adapter, localSetup);
            if (!saved)
                return stop(std::move(saved).error().Within("the copy on this PC").As(IDS_SETUP_NOT_SAVED));
            m_run.setupCopy = std::move(*saved);
        }
    }
    steps.Next();

    // The boot ROM image and its version text are no run-time files.
    std::error_code ec;
    for (const char* name : {"BURNROM", "bootrom.txt"})
    {
        if (const std::string path = FindFileNoCase(folder, name); !path.empty())
            fs::remove(path, ec);
    }
    // Everything that will go up is known, and known to be sendable, before
    // the format: a name found unusable halfway through the upload would
    // leave the adapter formatted and half written.
    Result<UploadPlan> plan = PlanUpload(folder, "/");
    if (!plan)
        return stop(MakeFailure(plan.error().kind, plan.error().detail + ": cannot be sent to the adapter", IDS_FILES_MISSING));

    // Before anything changes on the adapter, this PC notes that an update
    // begins and where the adapter's setup is kept: a run that ends before
    // the adapter is seen restarting leaves the note for the next one.
    const bool newRecord = !unfinished;
    if (newRecord)
    {
        if (Result<> recorded =
                RecordUnfinishedUpdate({m_run.account.adapter, key, m_run.operation, UtcTimestamp(), m_run.setupCopy});
            !recorded)
            return stop(std::move(recorded).error().As(IDS_NO_RECORD));
    }
    // Until the format has gone out, the adapter is as it was.
    const auto stopUnchanged = [&] {
        Failure failure = connection.LastFailure().As(IDS_FIRMWARE_NOT_STARTED);
        if (newRecord)
            ForgetUnfinishedUpdate(key);
        else
            failure.detail += CopyNote(m_run.setupCopy);
        return stop(std::move(failure));
    };
    // Once it has, every message names the copy of the adapter's setup.
    const auto stopChanged = [&](Failure failure) {
        failure.detail += CopyNote(m_run.setupCopy);
        return stop(std::move(failure));
    };
    for (int sync = 0; sync < 2; ++sync)
    {
        if (connection.Commands().SyncFlashFileSystem() != CommandOutcome::Accepted)
            return stopUnchanged();
    }
    const CommandOutcome format = connection.Commands().FormatFlashFileSystem();
    if (format == CommandOutcome::Refused || format == CommandOutcome::LostBeforeSending)
        return stopUnchanged();
    if (format == CommandOutcome::LostAfterSending)
        return stopChanged(connection.LastFailure().As(IDS_FORMAT_UNCERTAIN));
    steps.Next();

    // The adapter's own setup goes back first, and only once: a line lost
    // later in the upload then still leaves the adapter its settings. Left to
    // the tree, it would come after the large files and be lost with them.
    TransferReport written;
    UploadPlan rest = *plan;
    if (fs::exists(localSetup, ec))
    {
        if (connection.Tree().PutFile(localSetup, "/setup"))
            std::erase_if(rest.steps, [&](const UploadPlan::Step& step) { return step.local == localSetup; });
        else
            written.Add(connection.Session().LastError()); // it stays in the tree: one more try
    }
    for (FtpError& failure : connection.Tree().PutTree(rest).failures)
        written.Add(std::move(failure));
    steps.Next();

    // What arrived is what was sent, or the adapter is not restarted: a
    // server that shortened a file without a word would otherwise start
    // broken firmware.
    if (written.Complete())
        written = connection.Tree().CheckTree(*plan);
    if (!written.Complete())
    {
        // Restarting from a half-written flash file system would leave the
        // adapter unable to start: it stays up for another attempt, with what
        // did arrive saved.
        const Failure incomplete = MakeFailure(connection.Session().IsOpen() ? FailureKind::Refused : FailureKind::LineLost,
                                               DescribeFtpError(written.failures.front()), IDS_FIRMWARE_INCOMPLETE);
        (void)connection.Commands().SyncFlashFileSystem();
        return stopChanged(incomplete);
    }
    if (connection.Commands().SyncFlashFileSystem() != CommandOutcome::Accepted)
        return stopChanged(connection.LastFailure().As(IDS_NOT_SYNCED));

    CRestartWatch watch(m_run.account.adapter);
    const CommandOutcome reboot = connection.Commands().RebootAdapter();
    Failure rebootProblem = connection.LastFailure().As(IDS_NOT_RESTARTED);
    connection.Close();
    if (reboot == CommandOutcome::Refused || reboot == CommandOutcome::LostBeforeSending)
    {
        watch.Stop();
        return stopChanged(std::move(rebootProblem));
    }
    steps.Next();

    // Whether the adapter restarts, and with what.
    m_run.check = {};
    m_run.check.installedBootRom = m_run.burned ? m_run.expectedBootRom : std::nullopt;
    m_run.check.installedFirmware = m_run.expectedFirmware;
    CRestartCheck restartCheck(m_run.account, m_run.progress);
    CRestartCheck::Check(connection, restartCheck.Await(watch, connection), m_run.check);
    steps.Finish();
    // Every file was checked on the adapter before the restart: once it is
    // seen restarting, its own setup is back for good.
    if (m_run.check.Restarted())
        ForgetUnfinishedUpdate(key);
    if (m_run.check.FirmwareAsInstalled())
        return StepResult::Done;
    const bool notUpdated = m_run.check.result == AdapterCheck::Result::Different ||
                            m_run.check.result == AdapterCheck::Result::NotRestarted;
    return notUpdated ? StepResult::NotDone : StepResult::Unverified;
}
