#include "procedures/RestoreArchive.h"

#include "files/WorkFolder.h"
#include "procedures/UnpackedArchive.h"
#include "res/StringTable.h"

#include <unistd.h>

bool RestoreArchiveReadable(const std::string& archive)
{
    return ::access(archive.c_str(), R_OK) == 0;
}

unsigned UnpackRestoreArchive(const std::string& archive, std::string& folder, std::string& problem)
{
    const UnpackedArchive unpacked = UnpackIntoNewWorkFolder(archive);
    if (!unpacked.problem.empty())
    {
        problem = unpacked.problem;
        return IDS_NO_WORK_FOLDER;
    }
    if (!unpacked.whole)
    {
        RemoveWorkFolder(unpacked.folder);
        return IDS_RESTORE_INVALID;
    }
    folder = unpacked.folder;
    return 0;
}
