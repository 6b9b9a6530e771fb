/*
 * Walks a local folder depth first, checking each entry with lstat, and appends a folder's step
 * before the steps of its contents, so a remote folder is made before anything is stored in it.
 * The first entry that cannot be uploaded ends the walk and becomes the failure's detail.
 */
#include "adapter/UploadPlan.h"

#include "files/FolderNames.h"
#include "files/SafeName.h"

#include <sys/stat.h>

namespace
{
// The local path that cannot be uploaded, or empty when the folder was
// planned whole.
std::string PlanFolder(const std::string& localFolder, const std::string& remoteFolder, UploadPlan& plan)
{
    const auto names = FolderNames(localFolder);
    if (!names)
        return localFolder;
    for (const std::string& name : *names)
    {
        const std::string local = localFolder + "/" + name;
        const std::string remote = remoteFolder + name;
        struct stat info;
        // lstat does not follow links, so a link is neither S_ISREG nor S_ISDIR and stops the
        // plan, as do sockets, devices and pipes.
        if (!IsSafePathPart(name) || ::lstat(local.c_str(), &info) != 0 ||
            !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)))
            return local;
        if (S_ISDIR(info.st_mode))
        {
            plan.steps.push_back({true, local, remote, 0});
            // The recursion gets the remote path with a trailing "/": under "/fw/", folder "lib"
            // has step remote "/fw/lib" and its entries go below "/fw/lib/".
            if (std::string problem = PlanFolder(local, remote + "/", plan); !problem.empty())
                return problem;
        }
        else
        {
            plan.steps.push_back({false, local, remote, static_cast<std::uintmax_t>(info.st_size)});
        }
    }
    return {};
}
} // namespace

Result<UploadPlan> PlanUpload(const std::string& localFolder, const std::string& remoteFolder)
{
    if (!IsFreeOfControlCharacters(remoteFolder))
        return MakeFailure(FailureKind::BadInput, remoteFolder);
    UploadPlan plan;
    // On failure the partly filled plan is dropped; only the offending path goes back.
    if (std::string problem = PlanFolder(localFolder, remoteFolder, plan); !problem.empty())
        return MakeFailure(FailureKind::LocalFile, std::move(problem));
    return plan;
}
