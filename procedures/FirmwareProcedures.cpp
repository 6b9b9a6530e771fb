#include "procedures/FirmwareProcedures.h"

#include "adapter/AdapterFtpConnection.h"
#include "files/BackupArchive.h"
#include "files/FindFileNoCase.h"
#include "files/SetupCopies.h"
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
} // namespace

CFirmwareProcedures::CFirmwareProcedures(SessionAccount account, IProgress& progress, IPrompts& prompts)
    : m_account(std::move(account))
    , m_progress(progress)
    , m_prompts(prompts)
{
}

bool CFirmwareProcedures::BackupAdapter(const std::string& backupFile, bool rangeFromFileCount)
{
    if (backupFile.empty())
        return false;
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

    CAdapterFtpConnection connection;
    ReportThrough(connection, m_prompts);
    // The window stays alive, and Escape stops the backup, while a listing
    // or a file is on its way: a slow or endless server must not freeze it.
    connection.SetKeepAlive([this] {
        m_progress.KeepAlive(true);
        return !m_progress.IsCancelled();
    });
    if (const unsigned failure = ConnectAdapter(connection, m_account.adapter, m_account.user, m_account.password))
    {
        m_prompts.ShowError(failure);
        return false;
    }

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

CFirmwareProcedures::Return CFirmwareProcedures::WaitForAdapter(CAdapterFtpConnection& connection)
{
    m_progress.SetMessage("Waiting for adapter to come back from reboot.");
    if (!m_progress.Wait(kRestartWaitMs))
        return Return::Cancelled;
    for (int attempt = 0; attempt < kLoginAttempts; ++attempt)
    {
        const auto started = std::chrono::steady_clock::now();
        try
        {
            connection.Connect(m_account.adapter, m_account.user, m_account.password);
            return Return::Back;
        }
        catch (const CAdapterFtpConnectionException&)
        {
        }
        connection.Close();
        if (attempt + 1 < kLoginAttempts)
        {
            // A restarting adapter refuses a connection at once; without a
            // pause the attempts would be used up in a moment.
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            if (spent.count() < kLoginSpacingMs && !m_progress.Wait(kLoginSpacingMs - static_cast<int>(spent.count())))
                return Return::Cancelled;
        }
    }
    return Return::NotBack;
}

void CFirmwareProcedures::CheckVersions(CAdapterFtpConnection& connection, Return returned)
{
    m_check = {};
    m_check.installedBootRom = m_bBurned ? m_expectedBootRom : std::nullopt;
    if (returned == Return::NotBack)
        m_check.result = AdapterCheck::Result::NoReturn;
    else if (returned == Return::Cancelled)
        m_check.result = AdapterCheck::Result::Cancelled;
    else
    {
        // Read as the access page reads them: the firmware's version file,
        // then the boot ROM's version reply.
        m_check.firmware = connection.QueryFirmwareVersion();
        m_check.bootRom = connection.QueryBootRomVersion();
    }
    connection.Close();
}

bool CFirmwareProcedures::UpdateBootRom(const std::string& folder)
{
    try
    {
        m_progress.SetMessage("Uploading the new Boot ROM file.");
        CAdapterFtpConnection connection;
        ReportThrough(connection, m_prompts);
        try
        {
            connection.Connect(m_account.adapter, m_account.user, m_account.password);
        }
        catch (const CAdapterFtpConnectionException&)
        {
            return false;
        }
        m_progress.Advance();

        // The burn command burns whatever "/BURNROM" holds: it goes out only
        // after the whole image reached the adapter.
        const std::string image = FindFileNoCase(folder, "Burnrom");
        if (image.empty() || !connection.PutFile(image, "/BURNROM"))
        {
            const std::string problem =
                image.empty() ? "BURNROM: not among the files to install" : DescribeFtpError(connection.LastError());
            connection.Close();
            m_prompts.ShowError(IDS_BOOTROM_UPLOAD_FAILED, problem);
            return false;
        }
        connection.SyncFlashFileSystem();
        // A refused burn has been shown by the FTP layer; nothing restarts,
        // so there is nothing to wait for either.
        const bool burning = connection.BurnBootRom();
        connection.Close();
        if (!burning)
            return false;
        m_bBurned = true;

        const Return returned = WaitForAdapter(connection);
        if (returned == Return::NotBack)
        {
            m_prompts.ShowError(IDS_BOOTROM_NO_RETURN, "last login: " + DescribeFtpError(connection.LastError()));
            m_check = {};
            m_check.result = AdapterCheck::Result::NoReturn;
            return false;
        }
        // The burned version against the package's.
        CheckVersions(connection, returned);
        m_check.installedFirmware.reset();
        if (returned == Return::Back)
        {
            m_check.installedBootRom = m_expectedBootRom;
            m_check.Judge();
        }
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool CFirmwareProcedures::UpdateFirmware(const std::string& folder)
{
    m_setupCopy.clear();
    try
    {
        m_progress.SetMessage("Updating the Firmware.");
        CAdapterFtpConnection connection;
        ReportThrough(connection, m_prompts);
        connection.Connect(m_account.adapter, m_account.user, m_account.password);
        m_progress.Advance();

        // Nothing is formatted before it is certain that there is something
        // to install and that the adapter's own setup file is safe.
        if (FindFileNoCase(folder, "version.txt").empty())
        {
            connection.Close();
            m_prompts.ShowError(IDS_FILES_MISSING, "version.txt: not among the files to install");
            return false;
        }
        const std::string setupFile = FindFileNoCase(folder, "setup");
        const std::string localSetup = setupFile.empty() ? folder + "/setup" : setupFile;
        // An adapter without a setup file of its own gets the archive's.
        const FtpGetResult fetched = connection.FetchFile("/setup", localSetup);
        if (fetched == FtpGetResult::Failed)
        {
            const std::string problem = DescribeFtpError(connection.LastError());
            connection.Close();
            m_prompts.ShowError(IDS_SETUP_NOT_SAVED, problem);
            return false;
        }
        if (fetched == FtpGetResult::Ok)
        {
            // A second copy, outside the working folder, that outlives this
            // run: if the line is lost while the setup goes back up, this is
            // what is left of it.
            std::string problem;
            m_setupCopy = SaveSetupCopy(m_account.adapter, localSetup, problem);
            if (m_setupCopy.empty())
            {
                connection.Close();
                m_prompts.ShowError(IDS_SETUP_NOT_SAVED, "the copy on this PC: " + problem);
                return false;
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
        // Everything that will go up is known, and known to be sendable,
        // before the format: a name found unusable halfway through the upload
        // would leave the adapter formatted and half written.
        UploadPlan plan;
        if (!PlanUpload(folder, "/", plan))
        {
            connection.Close();
            m_prompts.ShowError(IDS_FILES_MISSING, plan.problem + ": cannot be sent to the adapter");
            return false;
        }

        connection.SyncFlashFileSystem();
        connection.SyncFlashFileSystem();
        connection.FormatFlashFileSystem();
        m_progress.Advance();

        // From here on a failure leaves the adapter half written: every
        // message names the copy of its setup.
        const auto copyNote = [this] {
            return m_setupCopy.empty() ? std::string() : "\n\n" + LoadString(IDS_SETUP_COPY_KEPT, {m_setupCopy});
        };

        // The adapter's own setup goes back first, and only once: a line lost
        // later in the upload then still leaves the adapter its settings,
        // which the next attempt saves again before it formats. Left to the
        // tree, it would come after the large files and be lost with them.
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

        connection.SyncFlashFileSystem();
        if (!written.Complete())
        {
            // Restarting from a half-written flash file system would leave
            // the adapter unable to start: it stays up for another attempt.
            connection.Close();
            m_prompts.ShowError(IDS_FIRMWARE_INCOMPLETE, DescribeFtpError(written.failures.front()) + copyNote());
            return false;
        }
        connection.RebootAdapter();
        m_progress.Advance();
        connection.Close();

        // Whether the adapter comes back, and with what.
        const Return returned = WaitForAdapter(connection);
        CheckVersions(connection, returned);
        if (returned == Return::Back)
        {
            m_check.installedFirmware = m_expectedFirmware;
            m_check.Judge();
        }
        return true;
    }
    catch (...)
    {
        m_prompts.ShowError(IDS_ERR_CONNECT);
        return false;
    }
}

bool CFirmwareProcedures::PutBackSetup(const std::string& setupCopy)
{
    try
    {
        m_progress.SetMessage("Updating the Firmware.");
        m_progress.Advance();
        CAdapterFtpConnection connection;
        ReportThrough(connection, m_prompts);
        if (const unsigned failure = ConnectAdapter(connection, m_account.adapter, m_account.user, m_account.password))
        {
            m_prompts.ShowError(failure);
            return false;
        }
        m_progress.Advance();
        if (!connection.PutFile(setupCopy, "/setup"))
        {
            const std::string problem = DescribeFtpError(connection.LastError());
            connection.Close();
            m_prompts.ShowError(IDS_SETUP_NOT_PUT_BACK, problem);
            return false;
        }
        connection.SyncFlashFileSystem();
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
