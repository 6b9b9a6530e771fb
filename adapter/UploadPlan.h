#pragma once
#include "res/Failure.h"

#include <cstdint>
#include <string>
#include <vector>

// What a tree upload will send, decided before anything is sent: every
// folder to make and every file to store, depth first, each folder's entries
// in name order. A firmware update makes the plan before it formats the
// adapter, so a tree that cannot be uploaded whole is found out while the
// adapter still has its old firmware.
struct UploadPlan
{
    struct Step
    {
        bool folder = false;   // make the remote folder (no trailing "/"), else store the file
        std::string local;
        std::string remote;
        std::uintmax_t size = 0; // a file's size when the plan was made
    };

    std::vector<Step> steps;
};

// Plans the upload of everything below localFolder (no trailing separator)
// to remoteFolder (ending with "/"). Fails, with the local path that cannot
// be uploaded as the failure's detail, on a name that cannot go into an FTP
// command (see files/SafeName.h), on an entry that is neither a regular file
// nor a real folder (links are never followed), and on a folder that cannot
// be read.
Result<UploadPlan> PlanUpload(const std::string& localFolder, const std::string& remoteFolder);
