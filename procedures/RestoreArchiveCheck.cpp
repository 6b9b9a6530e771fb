/*
 * Makes the same readability test, and adds a trial unpack whose folder is removed whatever the
 * result.
 */
#include "procedures/RestoreArchiveCheck.h"

#include "files/BackupArchive.h"
#include "files/WorkFolder.h"

#include <unistd.h>

bool RestoreArchiveReadable(const std::string& archive)
{
    return ::access(archive.c_str(), R_OK) == 0;
}

bool RestoreArchiveUnpacks(const std::string& archive, const std::string& workFolder)
{
    const int unpacked = ExtractArchive(archive, workFolder);
    RemoveWorkFolder(workFolder);
    // Only a return of 0 from ExtractArchive counts as unpacking whole.
    return unpacked == 0;
}
