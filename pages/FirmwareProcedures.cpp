#include "pages/FirmwareProcedures.h"

#include "adapter/AdapterFtpConnection.h"
#include "app/ProgressWindow.h"
#include "pages/ConnectAdapter.h"
#include "app/MessageBoxes.h"
#include "files/BackupArchive.h"
#include "files/WorkFolder.h"
#include "platform/BlockingSleep.h"
#include "res/StringTable.h"

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{
// Files of an unpacked archive are matched without regard to letter case:
// the package may name the boot ROM image "BURNROM" or "Burnrom".
std::string FindInFolder(const std::string& folder, const std::string& name)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        const std::string entry = it->path().filename().string();
        if (entry.size() == name.size() &&
            std::equal(entry.begin(), entry.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
        {
            std::error_code typeError;
            if (it->is_regular_file(typeError))
                return it->path().string();
        }
    }
    return {};
}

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

    const std::string downloads = CreateWorkFolder();
    bool complete = true;
    std::string remote;
    while (connection.GetNextRemoteFile(remote))
    {
        m_pProgress->Advance();
        m_pProgress->ProcessPendingMessages(true);
        const std::string local = downloads + remote;
        CreateFoldersForFile(downloads, remote);
        CreateFolderForFile(local);
        complete = connection.GetFile(remote, local) && complete;
    }
    complete = complete && connection.RemoteFileListComplete();
    connection.Close();

    m_pProgress->SetMessage("Creating the backup archive.");
    m_pProgress->Advance();
    // An archive made from an incomplete download would pass for a whole
    // backup: none is written then, and an archive already at that path stays.
    if (complete)
        complete = CreateBackupArchive(backupFile, downloads) == 0;
    m_pProgress->Advance();
    RemoveWorkFolder(downloads);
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

    // The burn command burns whatever "/BURNROM" holds: it is sent only after
    // the whole image reached the adapter.
    const std::string image = FindInFolder(folder, "Burnrom");
    if (image.empty() || !connection.PutFile(image, "/BURNROM"))
    {
        connection.Close();
        ShowErrorMessage(IDS_BOOTROM_UPLOAD_FAILED);
        return false;
    }
    connection.SyncFlashFileSystem();
    connection.BurnBootRom();
    connection.Close();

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

bool CFirmwareProcedures::UpdateFirmware(const std::string& folder)
{
    m_pProgress->SetMessage("Updating the Firmware.");
    CAdapterFtpConnection connection;
    try
    {
        connection.Connect(m_account.adapter, m_account.user, m_account.password);
    }
    catch (...)
    {
        ShowErrorMessage(IDS_ERR_CONNECT);
        return false;
    }
    m_pProgress->Advance();

    // Nothing is formatted before it is certain that there is something to
    // install and that the adapter's own setup file is safe.
    if (FindInFolder(folder, "version.txt").empty())
    {
        connection.Close();
        ShowErrorMessage(IDS_FILES_MISSING);
        return false;
    }
    const std::string setupFile = FindInFolder(folder, "setup");
    const std::string localSetup = setupFile.empty() ? folder + "/setup" : setupFile;
    if (connection.FetchFile("/setup", localSetup) == FtpGetResult::Failed)
    {
        connection.Close();
        ShowErrorMessage(IDS_SETUP_NOT_SAVED);
        return false;
    }
    m_pProgress->Advance();

    connection.SyncFlashFileSystem();
    connection.SyncFlashFileSystem();
    connection.FormatFlashFileSystem();
    m_pProgress->Advance();

    std::error_code ec;
    for (const char* name : {"BURNROM", "bootrom.txt"})
    {
        const std::string path = FindInFolder(folder, name);
        if (!path.empty())
            fs::remove(path, ec);
    }
    const bool written = connection.PutTree(folder, "/");
    m_pProgress->Advance();

    connection.SyncFlashFileSystem();
    if (!written)
    {
        // Restarting from a half-written flash file system would leave the
        // adapter unable to start: it stays up for another attempt.
        connection.Close();
        ShowErrorMessage(IDS_FIRMWARE_INCOMPLETE);
        return false;
    }
    connection.RebootAdapter();
    m_pProgress->Advance();
    connection.Close();
    return true;
}
