#include "procedures/FirmwareProcedures.h"

#include "adapter/OperationDeadline.h"
#include "files/SetupCopies.h"
#include "files/UnfinishedUpdate.h"
#include "procedures/AdapterConnection.h"
#include "procedures/BackupProcedure.h"
#include "procedures/BootRomUpdate.h"
#include "procedures/FailureMessages.h"
#include "procedures/FirmwareUpdate.h"
#include "procedures/IProgress.h"
#include "procedures/IPrompts.h"
#include "procedures/ProgressSteps.h"
#include "procedures/OperationHistory.h"
#include "procedures/OperationOutcome.h"

namespace
{
// The history's record of a backup or a put-back that ended with result;
// file is what it wrote or put back, kept only when it did.
void Record(ProcedureRun& run, const char* operation, const Result<>& result, const std::string& archive,
            const std::string& setupCopy)
{
    UpdateRecord record;
    record.adapter = run.account.adapter;
    record.operation = operation;
    record.outcome = OperationOutcome(result, run.progress);
    if (result)
    {
        record.archive = archive;
        record.setupCopy = setupCopy;
    }
    RecordOperation(std::move(record), run.prompts);
}
} // namespace

CFirmwareProcedures::CFirmwareProcedures(SessionAccount account, IProgress& progress, IPrompts& prompts)
    : m_run(std::move(account), progress, prompts)
{
}

void CFirmwareProcedures::ExpectVersions(std::optional<CVersion> bootRom, std::optional<CVersion> firmware)
{
    m_run.expectedBootRom = bootRom;
    m_run.expectedFirmware = firmware;
}

// An exception from below (out of memory, ...) ends each procedure as any
// other failure does: told by the procedure's own message.

Result<> CFirmwareProcedures::BackupAdapter(const std::string& archive)
{
    if (archive.empty())
        return MakeFailure(FailureKind::BadInput, "no archive named", IDS_BACKUP_FAILED);
    const COperationDeadline deadline;
    const Result<> done = [&]() -> Result<> {
        try
        {
            return CBackupProcedure(m_run).Run(archive);
        }
        catch (...)
        {
            return m_run.Stop(CaughtFailure(IDS_BACKUP_FAILED));
        }
    }();
    Record(m_run, "backup", done, archive, {});
    return done;
}

Result<StepResult> CFirmwareProcedures::UpdateBootRom(const std::string& folder)
{
    try
    {
        return CBootRomUpdate(m_run).Run(folder);
    }
    catch (...)
    {
        return m_run.Stop(CaughtFailure(IDS_ERR_CONNECT));
    }
}

Result<StepResult> CFirmwareProcedures::UpdateFirmware(const std::string& folder)
{
    m_run.setupCopy.clear();
    try
    {
        return CFirmwareUpdate(m_run).Run(folder);
    }
    catch (...)
    {
        return m_run.Stop(CaughtFailure(IDS_ERR_CONNECT));
    }
}

Result<> CFirmwareProcedures::PutBackSetup(const std::string& setupCopy)
{
    const COperationDeadline deadline;
    const Result<> putBack = PutBack(setupCopy);
    Record(m_run, "put-back", putBack, {}, setupCopy);
    return putBack;
}

Result<> CFirmwareProcedures::PutBack(const std::string& setupCopy)
{
    try
    {
        // The login, the copy put back, the synchronisation.
        CProgressSteps steps(m_run.progress, {1, 2, 1});
        m_run.progress.SetMessage("Updating the Firmware.");
        // Only what can be a setup file goes up as one.
        if (Result<> checked = CheckSetupCopy(setupCopy); !checked)
            return m_run.Stop(std::move(checked).error().As(IDS_SETUP_NOT_PUT_BACK));
        CAdapterConnection connection(m_run.prompts);
        if (Result<> login = m_run.LogIn(connection); !login)
            return login;
        // A record that cannot be read stops nothing here: the copy goes up
        // whatever the record says.
        const auto unfinished = FindUnfinishedUpdate(connection.Session().AdapterKey());
        if (unfinished && *unfinished)
            m_run.prompts.ShowInformation(IDS_UNFINISHED_NOTE, DescribeUnfinishedRecord(**unfinished));
        steps.Next();
        Result<> putBack = connection.Tree().PutFile(setupCopy, "/setup");
        if (putBack)
            steps.Next();
        if (putBack && connection.Commands().SyncFlashFileSystem() != CommandOutcome::Accepted)
            putBack = connection.LastFailure();
        if (!putBack)
        {
            connection.Close();
            return m_run.Stop(std::move(putBack).error().As(IDS_SETUP_NOT_PUT_BACK));
        }
        connection.Close();
        steps.Finish();
        return {};
    }
    catch (...)
    {
        return m_run.Stop(CaughtFailure(IDS_SETUP_NOT_PUT_BACK));
    }
}
