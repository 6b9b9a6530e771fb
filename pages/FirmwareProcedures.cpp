#include "pages/FirmwareProcedures.h"

#include "adapter/AdapterFtpConnection.h"
#include "app/MessageBoxes.h"
#include "app/ProgressWindow.h"
#include "files/BackupArchive.h"
#include "files/WorkFolder.h"
#include "pages/ConnectAdapter.h"
#include "pages/FindFileNoCase.h"
#include "platform/BlockingSleep.h"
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
    CDownloadFolder() : m_path(CreateWorkFolder()) {}
    ~CDownloadFolder() { RemoveWorkFolder(m_path); }
    CDownloadFolder(const CDownloadFolder&) = delete;
    CDownloadFolder& operator=(const CDownloadFolder&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};
} // namespace

CFirmwareProcedures::CFirmwareProcedures(SessionAccount account, CProgressWindow* progress)
    : m_account(std::move(account))
    , m_pProgress(progress)
{
}

bool CFirmwareProcedures::BackupAdapter(const std::string& backupFile, bool rangeFromFileCount)
{
    if (backupFile.empty())
        return false;

    m_pProgress->SetMessage("Downloading files from the adapter.");
    m_pProgress->Advance();
    m_pProgress->ProcessPendingMessages(true);

    CAdapterFtpConnection connection;
    if (const unsigned failure = ConnectAdapter(connection, m_account.adapter, m_account.user, m_account.password))
    {
        ShowErrorMessage(failure);
        return false;
    }

    if (rangeFromFileCount)
        m_pProgress->SetProgressRange(0, connection.GetRemoteFileCount() + 4, 1);

    bool complete = true;
    {
        const CDownloadFolder downloads;
        std::string remote;
        while (connection.GetNextRemoteFile(remote))
        {
            m_pProgress->Advance();
            m_pProgress->ProcessPendingMessages(true);
            const std::string local = downloads.Path() + remote;
            CreateFoldersForFile(downloads.Path(), remote);
            CreateFolderForFile(local);
            complete = connection.GetFile(remote, local) && complete;
        }
        complete = complete && connection.RemoteFileListComplete();
        connection.Close();

        m_pProgress->SetMessage("Creating the backup archive.");
        m_pProgress->Advance();
        // An archive made from an incomplete download would pass for a whole
        // backup: none is written then, and an archive already at that path
        // stays as it was.
        if (complete)
            complete = CreateBackupArchive(backupFile, downloads.Path()) == 0;
        m_pProgress->Advance();
    }
    m_pProgress->Advance();

    if (!complete)
    {
        ShowErrorMessage(IDS_BACKUP_FAILED);
        return false;
    }
    return true;
}

bool CFirmwareProcedures::UpdateBootRom(const std::string& folder)
{
    try
    {
        m_pProgress->SetMessage("Uploading the new Boot ROM file.");
        CAdapterFtpConnection connection;
        try
        {
            connection.Connect(m_account.adapter, m_account.user, m_account.password);
        }
        catch (const CAdapterFtpConnectionException&)
        {
            return false;
        }
        m_pProgress->Advance();

        // The burn command burns whatever "/BURNROM" holds: it goes out only
        // after the whole image reached the adapter.
        const std::string image = FindFileNoCase(folder, "Burnrom");
        if (image.empty() || !connection.PutFile(image, "/BURNROM"))
        {
            connection.Close();
            ShowErrorMessage(IDS_BOOTROM_UPLOAD_FAILED);
            return false;
        }
        connection.SyncFlashFileSystem();
        // A refused burn has been shown by the FTP layer; nothing restarts,
        // so there is nothing to wait for either.
        const bool burning = connection.BurnBootRom();
        connection.Close();
        if (!burning)
            return false;

        m_pProgress->SetMessage("Waiting for adapter to come back from reboot.");
        BlockingSleep(kRestartWaitMs);

        bool back = false;
        for (int attempt = 0; attempt < kLoginAttempts && !back; ++attempt)
        {
            const auto started = std::chrono::steady_clock::now();
            try
            {
                connection.Connect(m_account.adapter, m_account.user, m_account.password);
                back = true;
            }
            catch (const CAdapterFtpConnectionException&)
            {
            }
            connection.Close();
            if (!back && attempt + 1 < kLoginAttempts)
            {
                // A restarting adapter refuses a connection at once; without a
                // pause the attempts would be used up in a moment.
                const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - started);
                if (spent.count() < kLoginSpacingMs)
                    BlockingSleep(kLoginSpacingMs - static_cast<int>(spent.count()));
            }
        }
        if (!back)
        {
            ShowErrorMessage(IDS_BOOTROM_NO_RETURN);
            return false;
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
    try
    {
        m_pProgress->SetMessage("Updating the Firmware.");
        CAdapterFtpConnection connection;
        connection.Connect(m_account.adapter, m_account.user, m_account.password);
        m_pProgress->Advance();

        // Nothing is formatted before it is certain that there is something
        // to install and that the adapter's own setup file is safe.
        if (FindFileNoCase(folder, "version.txt").empty())
        {
            connection.Close();
            ShowErrorMessage(IDS_FILES_MISSING);
            return false;
        }
        const std::string setupFile = FindFileNoCase(folder, "setup");
        const std::string localSetup = setupFile.empty() ? folder + "/setup" : setupFile;
        // An adapter without a setup file of its own gets the archive's.
        if (connection.FetchFile("/setup", localSetup) == FtpGetResult::Failed)
        {
            connection.Close();
            ShowErrorMessage(IDS_SETUP_NOT_SAVED);
            return false;
        }
        m_pProgress->Advance();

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
            ShowErrorMessage(IDS_FILES_MISSING);
            return false;
        }

        connection.SyncFlashFileSystem();
        connection.SyncFlashFileSystem();
        connection.FormatFlashFileSystem();
        m_pProgress->Advance();

        // The adapter's own setup goes back first, and only once: a line lost
        // later in the upload then still leaves the adapter its settings,
        // which the next attempt saves again before it formats. Left to the
        // tree, it would come after the large files and be lost with them.
        bool written = true;
        if (fs::exists(localSetup, ec))
        {
            // Kept for the tree when it did not go up: one more try.
            written = connection.PutFile(localSetup, "/setup");
            if (written)
            {
                fs::remove(localSetup, ec);
                std::erase_if(plan.steps, [&](const UploadPlan::Step& step) { return step.local == localSetup; });
            }
        }

        written = connection.PutTree(plan) && written;
        m_pProgress->Advance();

        connection.SyncFlashFileSystem();
        if (!written)
        {
            // Restarting from a half-written flash file system would leave
            // the adapter unable to start: it stays up for another attempt.
            connection.Close();
            ShowErrorMessage(IDS_FIRMWARE_INCOMPLETE);
            return false;
        }
        connection.RebootAdapter();
        m_pProgress->Advance();
        connection.Close();
        return true;
    }
    catch (...)
    {
        ShowErrorMessage(IDS_ERR_CONNECT);
        return false;
    }
}
