#include "procedures/UnpackedArchive.h"

#include "files/BackupArchive.h"
#include "files/FolderNames.h"
#include "files/WorkFolder.h"

Result<UnpackedArchive> UnpackIntoNewWorkFolder(const std::string& archive)
{
    std::string problem;
    UnpackedArchive unpacked;
    unpacked.folder = CreateWorkFolder(&problem);
    if (unpacked.folder.empty())
        return MakeFailure(FailureKind::LocalFile, std::move(problem), IDS_NO_WORK_FOLDER);
    unpacked.whole = ExtractArchive(archive, unpacked.folder) == 0;
    const auto names = FolderNames(unpacked.folder);
    if (!unpacked.whole && names && names->empty())
        RemoveWorkFolder(unpacked.folder);
    return unpacked;
}
