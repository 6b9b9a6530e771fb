#include "procedures/UnpackedArchive.h"

#include "files/BackupArchive.h"
#include "files/FolderNames.h"
#include "files/WorkFolder.h"

UnpackedArchive UnpackIntoNewWorkFolder(const std::string& archive)
{
    UnpackedArchive unpacked;
    unpacked.folder = CreateWorkFolder(&unpacked.problem);
    if (unpacked.folder.empty())
        return unpacked;
    unpacked.whole = ExtractArchive(archive, unpacked.folder) == 0;
    const auto names = FolderNames(unpacked.folder);
    if (!unpacked.whole && names && names->empty())
        RemoveWorkFolder(unpacked.folder);
    return unpacked;
}
