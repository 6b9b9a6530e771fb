#include "procedures/BackupProcedure.h"

#include "files/BackupArchive.h"
#include "files/WorkFolder.h"
#include "procedures/AdapterConnection.h"
#include "procedures/IProgress.h"
#include "procedures/ProcedureRun.h"
#include "procedures/ProgressSteps.h"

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
    CDownloadFolder() : m_made(CreateWorkFolder()) {}
    ~CDownloadFolder() { RemoveWorkFolder(Path()); }
    CDownloadFolder(const CDownloadFolder&) = delete;
    CDownloadFolder& operator=(const CDownloadFolder&) = delete;

    std::string Path() const { return m_made.value_or(std::string()); }
    // Why no folder was made, if none was.
    const Result<std::string>& Made() const { return m_made; }

private:
    Result<std::string> m_made;
};
} // namespace

Result<> CBackupProcedure::Run(const std::string& archive)
{
    IProgress& progress = m_run.progress;
    // The login, the listing, the downloads, the archive.
    CProgressSteps steps(progress, {2, 8, 70, 20});
    progress.SetMessage("Downloading files from the adapter.");
    progress.KeepAlive(true);
    CAdapterConnection connection(m_run.prompts);
    // The window stays alive, and Escape stops the backup, while a listing
    // or a file is on its way: a slow or endless server must not freeze it.
    connection.Session().SetKeepAlive([&progress] {
        progress.KeepAlive(true);
        return !progress.IsCancelled();
    });
    if (Result<> login = m_run.LogIn(connection); !login)
        return login;
    steps.Next();

    const RemoteFileList list = connection.Tree().Walk();
    steps.Next();
    IProgress& downloads = steps.Child();
    downloads.SetRange(0, static_cast<int>(list.files.size()), 1);

    // The first thing that went wrong, for the message.
    Result<> copied;
    if (!list.Complete())
        copied = MakeFailure(connection.Session().IsOpen() ? FailureKind::Refused : FailureKind::LineLost,
                             DescribeFtpError(list.problem));
    {
        const CDownloadFolder folder;
        if (copied && !folder.Made())
            copied = folder.Made().error();
        // Folders first, so that one without files is kept as well.
        for (const std::string& remoteFolder : list.folders)
        {
            if (copied)
                CreateFolderForFile(folder.Path() + remoteFolder + "/");
        }
        // A list that is not the whole adapter makes no backup: nothing more
        // is fetched for it.
        for (const CRemoteWalk::File& file : list.files)
        {
            if (!copied || progress.IsCancelled())
                break;
            downloads.Advance();
            progress.KeepAlive(true);
            const std::string local = folder.Path() + file.path;
            CreateFoldersForFile(folder.Path(), file.path);
            CreateFolderForFile(local);
            copied = connection.Tree().FetchFile(file.path, local, file.size);
        }
        connection.Close();
        if (progress.IsCancelled())
            return m_run.Stop(MakeFailure(FailureKind::Cancelled, {}, IDS_BACKUP_CANCELLED));

        steps.Next();
        progress.SetMessage("Creating the backup archive.");
        // An archive made from an incomplete download would pass for a whole
        // backup: none is written then, and an archive already at that path
        // stays as it was.
        if (copied)
        {
            if (Result<> packed = CreateBackupArchive(archive, folder.Path()); !packed)
                copied = std::move(packed).error().Within(archive);
        }
    }

    if (!copied)
        return m_run.Stop(std::move(copied).error().As(IDS_BACKUP_FAILED));
    steps.Finish();
    return {};
}
