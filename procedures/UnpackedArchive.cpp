/*
 * Makes a working folder and unpacks an archive into it, noting whether every member came out; a
 * folder that an incomplete unpacking left empty is removed.
 */
#include "procedures/UnpackedArchive.h"

#include "files/BackupArchive.h"
#include "files/FolderNames.h"
#include "files/WorkFolder.h"

Result<UnpackedArchive> UnpackIntoNewWorkFolder(const std::string& archive)
{
    Result<std::string> folder = CreateWorkFolder();
    if (!folder)
        return std::move(folder).error().As(IDS_NO_WORK_FOLDER);
    UnpackedArchive unpacked;
    unpacked.folder = std::move(*folder);
    unpacked.whole = ExtractArchive(archive, unpacked.folder).has_value();
    const auto names = FolderNames(unpacked.folder);
    // A folder that cannot be listed is kept.
    if (!unpacked.whole && names && names->empty())
        RemoveWorkFolder(unpacked.folder);
    return unpacked;
}
