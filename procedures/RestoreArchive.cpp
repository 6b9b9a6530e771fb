/*
 * The checks and preparation before a restore: whether the archive can be read, whether a named
 * setup copy may be put back, and unpacking the archive into its own working folder, which is
 * handed to the caller only when the archive unpacked whole.
 */
#include "procedures/RestoreArchive.h"

#include "files/SetupCopies.h"
#include "files/WorkFolder.h"
#include "procedures/UnpackedArchive.h"

#include <unistd.h>

bool RestoreArchiveReadable(const std::string& archive)
{
    // Only readability by the process's real user is tested; the file is not opened.
    return ::access(archive.c_str(), R_OK) == 0;
}

Result<> CheckSetupCopyToPutBack(const std::string& setupCopy)
{
    if (Result<> checked = CheckSetupCopy(setupCopy); !checked)
    {
        Failure refused = std::move(checked).error().As(IDS_SETUP_NOT_PUT_BACK);
        // The added sentence tells the user that the refusal came before anything was sent to the
        // adapter.
        refused.detail += ". Nothing was sent to the adapter.";
        return refused;
    }
    return {};
}

Result<std::string> UnpackRestoreArchive(const std::string& archive)
{
    Result<UnpackedArchive> unpacked = UnpackIntoNewWorkFolder(archive);
    if (!unpacked)
        return std::move(unpacked).error();
    if (!unpacked->whole)
    {
        // A partly unpacked archive is removed at once, so a refused archive leaves no folder for
        // the caller to clean up.
        RemoveWorkFolder(unpacked->folder);
        return MakeFailure(FailureKind::BadInput, {}, IDS_RESTORE_INVALID);
    }
    return unpacked->folder;
}
