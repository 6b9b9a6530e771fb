#include "procedures/FirmwareProcedures.h"

#include "adapter/AdapterFtpConnection.h"
#include "adapter/AdapterProbe.h"
#include "adapter/OperationDeadline.h"
#include "adapter/RestartWatch.h"
#include "files/BackupArchive.h"
#include "files/FindFileNoCase.h"
#include "files/SetupCopies.h"
#include "files/UnfinishedUpdate.h"
#include "files/WorkFolder.h"
#include "procedures/IProgress.h"
#include "procedures/IPrompts.h"
#include "res/StringTable.h"

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{
// CreateFolderForFile makes one level; a file deep in a folder that holds no
// files of its own needs every level on its way made first.
void CreateFoldersForFile(const std::string& root, const std::string& remotePath)
{
    std::size_t slash = remotePath.find('/', 1);
    while (slash != std::string::npos)
    {
        CreateFolderForFile(root + remotePath.substr(0, slash) + "/");
        slash = remotePath.find('/', slash + 1);
    }
}

// The download folder of a backup goes on every way out, an exception from
// below included.
class CDownloadFolder
{
public:
    CDownloadFolder() : m_path(CreateWorkFolder(&m_problem)) {}
    ~CDownloadFolder() { RemoveWorkFolder(m_path); }
    CDownloadFolder(const CDownloadFolder&) = delete;
    CDownloadFolder& operator=(const CDownloadFolder&) = delete;

    const std::string& Path() const { return m_path; }
    bool Made() const { return !m_path.empty(); }
    const std::string& Problem() const { return m_problem; }

private:
    std::string m_problem;
    std::string m_path;
};

// What went wrong with the command the connection sent last: the command,
// and the adapter's reply or what became of the line.
std::string LastProblem(const CAdapterFtpConnection& connection)
{
    return DescribeFtpError(connection.LastError());
}

// The note that ends every message once the adapter may be half written.
std::string CopyNote(const std::string& setupCopy)
{
    return setupCopy.empty() ? std::string() : "\n\n" + LoadString(IDS_SETUP_COPY_KEPT, {setupCopy});
}

// What a record of an unfinished update says, for a message's detail.
std::string DescribeUnfinished(const UnfinishedUpdate& record)
{
    const std::string copy = record.setupCopy.empty() ? "the adapter had no setup file of its own" : record.setupCopy;
    return copy + " (" + record.operation + " begun " + record.began + ")";
}
} // namespace

const char* StepResultName(StepResult result)
{
    switch (result)
    {
    case StepResult::Done:
        return "done";
    case StepResult::NotDone:
        return "failed";
    case StepResult::Unverified:
        return "unverified";
    }
    return "failed";
}

CFirmwareProcedures::CFirmwareProcedures(SessionAccount account, IProgress& progress, IPrompts& prompts)
    : m_account(std::move(account))
    , m_progress(progress)
    , m_prompts(prompts)
{
}

CFirmwareProcedures::~CFirmwareProcedures() = default;

bool CFirmwareProcedures::LockAdapter()
{
    m_bBusy = false;
    if (m_lock.Held())
        return true;
    // A name that does not resolve gets no login either: nothing to keep
    // anybody off.
    const std::vector<std::string> keys = ResolveAdapter(m_account.adapter);
    if (keys.empty())
        return true;
    AdapterLockHolder holder;
    std::string problem;
    switch (m_lock.Take(keys, CAdapterLock::ProgramName(), m_operation, holder, problem))
    {
    case CAdapterLock::Result::Taken:
        return true;
    case CAdapterLock::Result::Busy:
    {
        m_bBusy = true;
        std::string who = holder.program.empty() ? std::string("another run") : holder.program;
        if (holder.pid > 0)
            who += ", process " + std::to_string(holder.pid);
        if (!holder.operation.empty())
            who += ", " + holder.operation;
        m_prompts.ShowError(IDS_ADAPTER_BUSY, who);
        return false;
    }
    case CAdapterLock::Result::Failed:
        m_prompts.ShowError(IDS_NO_LOCK, problem);
        return false;
    }
    return false;
}

bool CFirmwareProcedures::Login(CAdapterFtpConnection& connection)
{
    ReportThrough(connection, m_prompts);
    if (const unsigned failure = ConnectAdapter(connection, m_account.adapter, m_account.user, m_account.password))
    {
        m_prompts.ShowError(failure);
        return false;
    }
    return true;
}

bool CFirmwareProcedures::BackupAdapter(const std::string& backupFile, bool rangeFromFileCount)
{
    if (backupFile.empty())
        return false;
    const COperationDeadline deadline;
    try
    {
        return Backup(backupFile, rangeFromFileCount);
    }
    catch (const std::bad_alloc&)
    {
        m_prompts.ShowError(IDS_BACKUP_FAILED, "out of memory");
    }
    catch (const std::exception& error)
    {
        m_prompts.ShowError(IDS_BACKUP_FAILED, error.what());
    }
    catch (...)
    {
        m_prompts.ShowError(IDS_BACKUP_FAILED, "an unexpected error");
    }
    return false;
}

bool CFirmwareProcedures::Backup(const std::string& backupFile, bool rangeFromFileCount)
{
    m_progress.SetMessage("Downloading files from the adapter.");
    m_progress.Advance();
    m_progress.KeepAlive(true);
    if (!LockAdapter())
        return false;

    CAdapterFtpConnection connection;
    // The window stays alive, and Escape stops the backup, while a listing
    // or a file is on its way: a slow or endless server must not freeze it.
    connection.SetKeepAlive([this] {
        m_progress.KeepAlive(true);
        return !m_progress.IsCancelled();
    });
    if (!Login(connection))
        return false;

    const int fileCount = connection.GetRemoteFileCount();
    if (rangeFromFileCount)
        m_progress.SetRange(0, fileCount + 4, 1);

    // The first thing that went wrong, for the message.
    std::string problem;
    if (!connection.RemoteFileListComplete())
        problem = DescribeFtpError(connection.RemoteFileListProblem());
    {
        const CDownloadFolder downloads;
        if (problem.empty() && !downloads.Made())
            problem = downloads.Problem();
        // Folders first, so that one without files is kept as well.
        for (const std::string& folder : connection.RemoteFolders())
        {
            if (problem.empty())
                CreateFolderForFile(downloads.Path() + folder + "/");
        }
        std::string remote;
        // A list that is not the whole adapter makes no backup: nothing more
        // is fetched for it.
        while (problem.empty() && !m_progress.IsCancelled() && connection.GetNextRemoteFile(remote))
        {
            m_progress.Advance();
            m_progress.KeepAlive(true);
            const std::string local = downloads.Path() + remote;
            CreateFoldersForFile(downloads.Path(), remote);
            CreateFolderForFile(local);
            if (!connection.GetFile(remote, local))
                problem = DescribeFtpError(connection.LastError());
        }
        connection.Close();
        if (m_progress.IsCancelled())
        {
            m_prompts.ShowError(IDS_BACKUP_CANCELLED);
            return false;
        }

        m_progress.SetMessage("Creating the backup archive.");
        m_progress.Advance();
        // An archive made from an incomplete download would pass for a whole
        // backup: none is written then, and an archive already at that path
        // stays as it was.
        if (problem.empty())
        {
            if (const int result = CreateBackupArchive(backupFile, downloads.Path()); result != 0)
                problem = backupFile + ": " + DescribeBackupArchiveError(result);
        }
        m_progress.Advance();
    }
    m_progress.Advance();

    if (!problem.empty())
    {
        m_prompts.ShowError(IDS_BACKUP_FAILED, problem);
        return false;
    }
    return true;
}

void CFirmwareProcedures::ExpectVersions(std::optional<CVersion> bootRom, std::optional<CVersion> firmware)
{
    m_expectedBootRom = bootRom;
    m_expectedFirmware = firmware;
}

CFirmwareProcedures::Restart CFirmwareProcedures::AwaitRestart(CRestartWatch& watch,
                                                               CAdapterFtpConnection& connection)
{
    m_progress.SetMessage("Waiting for adapter to come back from reboot.");
    if (!m_progress.Wait(kRestartWaitMs))
        return Restart::Cancelled;
    // Everything the watch saw comes before the first login.
    watch.Stop();
    bool away = watch.SeenAway();
    for (int attempt = 0; attempt < kLoginAttempts; ++attempt)
    {
        const auto started = std::chrono::steady_clock::now();
        const unsigned failure = ConnectAdapter(connection, m_account.adapter, m_account.user, m_account.password);
        if (failure == 0)
            return away ? Restart::Seen : Restart::NotRestarted;
        // Refused or unanswered is an adapter that is away; a refused
        // password is one that is there.
        if (failure == IDS_ERR_TIMEOUT || failure == IDS_ERR_CONNECT)
            away = true;
        connection.Close();
        if (attempt + 1 < kLoginAttempts)
        {
            // A restarting adapter refuses a connection at once; without a
            // pause the attempts would be used up in a moment.
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            if (spent.count() < kLoginSpacingMs && !m_progress.Wait(kLoginSpacingMs - static_cast<int>(spent.count())))
                return Restart::Cancelled;
        }
    }
    return Restart::NotBack;
}

void CFirmwareProcedures::CheckVersions(CAdapterFtpConnection& connection, Restart restart)
{
    const std::optional<CVersion> installedBootRom = m_check.installedBootRom;
    const std::optional<CVersion> installedFirmware = m_check.installedFirmware;
    m_check = {};
    m_check.installedBootRom = installedBootRom;
    m_check.installedFirmware = installedFirmware;
    switch (restart)
    {
    case Restart::NotBack:
        m_check.result = AdapterCheck::Result::NoReturn;
        break;
    case Restart::Cancelled:
        m_check.result = AdapterCheck::Result::Cancelled;
        break;
    case Restart::NotRestarted:
        m_check.result = AdapterCheck::Result::NotRestarted;
        break;
    case Restart::Seen:
    {
        // Read as the access page reads them: the firmware's version file,
        // then the boot ROM's version reply. Only what the adapter answered
        // counts.
        const std::optional<CVersion> firmware = connection.ReadFirmwareVersion();
        const std::optional<CVersion> bootRom = firmware ? connection.ReadBootRomVersion() : std::nullopt;
        if (!firmware || !bootRom)
        {
            m_check.result = AdapterCheck::Result::Unreadable;
            m_check.problem = LastProblem(connection);
            break;
        }
        m_check.firmware = *firmware;
        m_check.bootRom = *bootRom;
        m_check.Judge();
        break;
    }
    }
    connection.Close();
}

StepResult CFirmwareProcedures::UpdateBootRom(const std::string& folder)
{
    m_bBurnUnsettled = false;
    try
    {
        m_progress.SetMessage("Uploading the new Boot ROM file.");
        if (!LockAdapter())
            return StepResult::NotDone;
        CAdapterFtpConnection connection;
        if (!Login(connection))
            return StepResult::NotDone;
        m_progress.Advance();

        const std::string image = FindFileNoCase(folder, "Burnrom");
        if (image.empty())
        {
            connection.Close();
            m_prompts.ShowError(IDS_BOOTROM_UPLOAD_FAILED, "BURNROM: not among the files to install");
            return StepResult::NotDone;
        }
        // An adapter that does not take its own commands gets no image: the
        // flash is synchronised before anything is written.
        if (connection.SyncFlashFileSystem() != CommandOutcome::Accepted)
        {
            const std::string problem = LastProblem(connection);
            connection.Close();
            m_prompts.ShowError(IDS_BOOTROM_NOT_STARTED, problem);
            return StepResult::NotDone;
        }
        // The burn command burns whatever "/BURNROM" holds: it goes out only
        // after the whole image reached the adapter and was synchronised.
        if (!connection.PutFile(image, "/BURNROM"))
        {
            const std::string problem = LastProblem(connection);
            connection.Close();
            m_prompts.ShowError(IDS_BOOTROM_UPLOAD_FAILED, problem);
            return StepResult::NotDone;
        }
        if (connection.SyncFlashFileSystem() != CommandOutcome::Accepted)
        {
            const std::string problem = LastProblem(connection);
            connection.Close();
            m_prompts.ShowError(IDS_BOOTROM_NOT_STARTED, problem);
            return StepResult::NotDone;
        }

        CRestartWatch watch(m_account.adapter);
        const CommandOutcome burn = connection.BurnBootRom();
        const std::string burnProblem = LastProblem(connection);
        connection.Close();
        if (!WentOut(burn) || burn == CommandOutcome::Refused)
        {
            // Refused, or never sent: nothing burns, nothing restarts.
            watch.Stop();
            m_prompts.ShowError(IDS_BURN_REFUSED, burnProblem);
            return StepResult::NotDone;
        }
        // Accepted, or sent and no answer: the burn may have begun, and what
        // the adapter does next tells.
        m_bBurned = true;
        m_bBurnUnsettled = true;
        m_check = {};
        m_check.installedBootRom = m_expectedBootRom;
        const Restart restart = AwaitRestart(watch, connection);
        if (restart == Restart::NotBack)
            m_prompts.ShowError(IDS_BOOTROM_NO_RETURN, "last login: " + LastProblem(connection));
        CheckVersions(connection, restart);
        if (m_check.Restarted())
            m_bBurnUnsettled = false;
        if (m_check.BootRomAsInstalled())
            return StepResult::Done;
        // Back with another boot ROM, or never gone: not updated. Gone and
        // not seen back, or back but not read: not known.
        const bool notUpdated = m_check.result == AdapterCheck::Result::Different ||
                                m_check.result == AdapterCheck::Result::NotRestarted;
        return notUpdated ? StepResult::NotDone : StepResult::Unverified;
    }
    catch (...)
    {
        return StepResult::NotDone;
    }
}

StepResult CFirmwareProcedures::UpdateFirmware(const std::string& folder)
{
    m_setupCopy.clear();
    try
    {
        return Firmware(folder);
    }
    catch (...)
    {
        m_prompts.ShowError(IDS_ERR_CONNECT);
        return StepResult::NotDone;
    }
}

StepResult CFirmwareProcedures::Firmware(const std::string& folder)
{
    m_progress.SetMessage("Updating the Firmware.");
    if (!LockAdapter())
        return StepResult::NotDone;
    CAdapterFtpConnection connection;
    if (!Login(connection))
        return StepResult::NotDone;
    m_progress.Advance();

    // Nothing is formatted before it is certain that there is something to
    // install and that the adapter's own setup file is safe.
    if (FindFileNoCase(folder, "version.txt").empty())
    {
        connection.Close();
        m_prompts.ShowError(IDS_FILES_MISSING, "version.txt: not among the files to install");
        return StepResult::NotDone;
    }
    const std::string key = connection.AdapterKey();
    std::string problem;
    const std::optional<UnfinishedUpdate> unfinished = FindUnfinishedUpdate(key, problem);
    if (!problem.empty())
    {
        connection.Close();
        m_prompts.ShowError(IDS_UNFINISHED_UNREADABLE, problem);
        return StepResult::NotDone;
    }
    const std::string setupFile = FindFileNoCase(folder, "setup");
    const std::string localSetup = setupFile.empty() ? folder + "/setup" : setupFile;
    if (unfinished)
    {
        // An earlier run formatted the adapter and did not see it restart:
        // the "/setup" it holds now is what that run left of it (nothing, or
        // a part). Its own setup comes from the copy that run kept.
        if (!unfinished->setupCopy.empty())
        {
            std::error_code ec;
            if (!CheckSetupCopy(unfinished->setupCopy, problem, SetupCopyContent::AnyBytes) ||
                !fs::copy_file(unfinished->setupCopy, localSetup, fs::copy_options::overwrite_existing, ec))
            {
                connection.Close();
                m_prompts.ShowError(IDS_UNFINISHED_UNREADABLE,
                                    problem.empty() ? unfinished->setupCopy + ": " + ec.message() : problem);
                return StepResult::NotDone;
            }
            m_setupCopy = unfinished->setupCopy;
        }
        m_prompts.ShowInformation(IDS_UNFINISHED_RESUMED, DescribeUnfinished(*unfinished));
    }
    else
    {
        // An adapter without a setup file of its own gets the archive's.
        const FtpGetResult fetched = connection.FetchFile("/setup", localSetup);
        if (fetched == FtpGetResult::Failed)
        {
            problem = LastProblem(connection);
            connection.Close();
            m_prompts.ShowError(IDS_SETUP_NOT_SAVED, problem);
            return StepResult::NotDone;
        }
        if (fetched == FtpGetResult::Ok)
        {
            // A second copy, outside the working folder, that outlives this
            // run: if the line is lost while the setup goes back up, this is
            // what is left of it.
            m_setupCopy = SaveSetupCopy(m_account.adapter, localSetup, problem);
            if (m_setupCopy.empty())
            {
                connection.Close();
                m_prompts.ShowError(IDS_SETUP_NOT_SAVED, "the copy on this PC: " + problem);
                return StepResult::NotDone;
            }
        }
    }
    m_progress.Advance();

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
    UploadPlan plan;
    if (!PlanUpload(folder, "/", plan))
    {
        connection.Close();
        m_prompts.ShowError(IDS_FILES_MISSING, plan.problem + ": cannot be sent to the adapter");
        return StepResult::NotDone;
    }

    // Before anything changes on the adapter, this PC notes that an update
    // begins and where the adapter's setup is kept: a run that ends before
    // the adapter is seen restarting leaves the note for the next one.
    const bool newRecord = !unfinished;
    if (newRecord && !RecordUnfinishedUpdate({m_account.adapter, key, m_operation, UtcTimestamp(), m_setupCopy},
                                             problem))
    {
        connection.Close();
        m_prompts.ShowError(IDS_NO_RECORD, problem);
        return StepResult::NotDone;
    }
    // Until the format has gone out, the adapter is as it was.
    const auto stopUnchanged = [&](const std::string& why) {
        connection.Close();
        if (newRecord)
            ForgetUnfinishedUpdate(key);
        m_prompts.ShowError(IDS_FIRMWARE_NOT_STARTED, why + (newRecord ? std::string() : CopyNote(m_setupCopy)));
        return StepResult::NotDone;
    };
    for (int sync = 0; sync < 2; ++sync)
    {
        if (connection.SyncFlashFileSystem() != CommandOutcome::Accepted)
            return stopUnchanged(LastProblem(connection));
    }
    const CommandOutcome format = connection.FormatFlashFileSystem();
    if (format == CommandOutcome::Refused || format == CommandOutcome::LostBeforeSending)
        return stopUnchanged(LastProblem(connection));
    if (format == CommandOutcome::LostAfterSending)
    {
        problem = LastProblem(connection);
        connection.Close();
        m_prompts.ShowError(IDS_FORMAT_UNCERTAIN, problem + CopyNote(m_setupCopy));
        return StepResult::NotDone;
    }
    m_progress.Advance();

    // The adapter's own setup goes back first, and only once: a line lost
    // later in the upload then still leaves the adapter its settings. Left to
    // the tree, it would come after the large files and be lost with them.
    TransferReport written;
    UploadPlan rest = plan;
    if (fs::exists(localSetup, ec))
    {
        if (connection.PutFile(localSetup, "/setup"))
            std::erase_if(rest.steps, [&](const UploadPlan::Step& step) { return step.local == localSetup; });
        else
            written.Add(connection.LastError()); // it stays in the tree: one more try
    }
    for (FtpError& failure : connection.PutTree(rest).failures)
        written.Add(std::move(failure));
    m_progress.Advance();

    // What arrived is what was sent, or the adapter is not restarted: a
    // server that shortened a file without a word would otherwise start
    // broken firmware.
    if (written.Complete())
        written = connection.CheckTree(plan);
    if (!written.Complete())
    {
        // Restarting from a half-written flash file system would leave the
        // adapter unable to start: it stays up for another attempt, with what
        // did arrive saved.
        connection.SyncFlashFileSystem();
        connection.Close();
        m_prompts.ShowError(IDS_FIRMWARE_INCOMPLETE, DescribeFtpError(written.failures.front()) + CopyNote(m_setupCopy));
        return StepResult::NotDone;
    }
    if (connection.SyncFlashFileSystem() != CommandOutcome::Accepted)
    {
        problem = LastProblem(connection);
        connection.Close();
        m_prompts.ShowError(IDS_NOT_SYNCED, problem + CopyNote(m_setupCopy));
        return StepResult::NotDone;
    }

    CRestartWatch watch(m_account.adapter);
    const CommandOutcome reboot = connection.RebootAdapter();
    problem = LastProblem(connection);
    connection.Close();
    if (reboot == CommandOutcome::Refused || reboot == CommandOutcome::LostBeforeSending)
    {
        watch.Stop();
        m_prompts.ShowError(IDS_NOT_RESTARTED, problem + CopyNote(m_setupCopy));
        return StepResult::NotDone;
    }
    m_progress.Advance();

    // Whether the adapter restarts, and with what.
    m_check = {};
    m_check.installedBootRom = m_bBurned ? m_expectedBootRom : std::nullopt;
    m_check.installedFirmware = m_expectedFirmware;
    const Restart restart = AwaitRestart(watch, connection);
    CheckVersions(connection, restart);
    // Every file was checked on the adapter before the restart: once it is
    // seen restarting, its own setup is back for good.
    if (m_check.Restarted())
        ForgetUnfinishedUpdate(key);
    if (m_check.FirmwareAsInstalled())
        return StepResult::Done;
    const bool notUpdated = m_check.result == AdapterCheck::Result::Different ||
                            m_check.result == AdapterCheck::Result::NotRestarted;
    return notUpdated ? StepResult::NotDone : StepResult::Unverified;
}

bool CFirmwareProcedures::PutBackSetup(const std::string& setupCopy)
{
    const COperationDeadline deadline;
    try
    {
        m_progress.SetMessage("Updating the Firmware.");
        m_progress.Advance();
        std::string problem;
        // Only what can be a setup file goes up as one.
        if (!CheckSetupCopy(setupCopy, problem))
        {
            m_prompts.ShowError(IDS_SETUP_NOT_PUT_BACK, problem);
            return false;
        }
        if (!LockAdapter())
            return false;
        CAdapterFtpConnection connection;
        if (!Login(connection))
            return false;
        if (const auto unfinished = FindUnfinishedUpdate(connection.AdapterKey(), problem))
            m_prompts.ShowInformation(IDS_UNFINISHED_NOTE, DescribeUnfinished(*unfinished));
        m_progress.Advance();
        if (!connection.PutFile(setupCopy, "/setup"))
        {
            problem = LastProblem(connection);
            connection.Close();
            m_prompts.ShowError(IDS_SETUP_NOT_PUT_BACK, problem);
            return false;
        }
        if (connection.SyncFlashFileSystem() != CommandOutcome::Accepted)
        {
            problem = LastProblem(connection);
            connection.Close();
            m_prompts.ShowError(IDS_SETUP_NOT_PUT_BACK, problem);
            return false;
        }
        m_progress.Advance();
        connection.Close();
        return true;
    }
    catch (...)
    {
        m_prompts.ShowError(IDS_SETUP_NOT_PUT_BACK, "an unexpected error");
        return false;
    }
}
