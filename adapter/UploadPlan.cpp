#include "adapter/UploadPlan.h"

#include "files/FolderNames.h"
#include "files/SafeName.h"

#include <sys/stat.h>

namespace
{
bool PlanFolder(const std::string& localFolder, const std::string& remoteFolder, UploadPlan& plan)
{
    const auto names = FolderNames(localFolder);
    if (!names)
    {
        plan.problem = localFolder;
        return false;
    }
    for (const std::string& name : *names)
    {
        const std::string local = localFolder + "/" + name;
        const std::string remote = remoteFolder + name;
        struct stat info;
        if (!IsSafePathPart(name) || ::lstat(local.c_str(), &info) != 0 ||
            !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)))
        {
            plan.problem = local;
            return false;
        }
        if (S_ISDIR(info.st_mode))
        {
            plan.steps.push_back({true, local, remote, 0});
            if (!PlanFolder(local, remote + "/", plan))
                return false;
        }
        else
        {
            plan.steps.push_back({false, local, remote, static_cast<std::uintmax_t>(info.st_size)});
        }
    }
    return true;
}
} // namespace

bool PlanUpload(const std::string& localFolder, const std::string& remoteFolder, UploadPlan& plan)
{
    plan = {};
    if (!IsFreeOfControlCharacters(remoteFolder))
    {
        plan.problem = remoteFolder;
        return false;
    }
    if (PlanFolder(localFolder, remoteFolder, plan))
        return true;
    plan.steps.clear();
    return false;
}
