#pragma once
#include "adapter/FtpError.h"

#include <vector>

// What a transfer of many files left undone: one failure per file or folder
// that did not make it, each naming its path.
struct TransferReport
{
    std::vector<FtpError> failures;

    bool Complete() const { return failures.empty(); }
    void Add(FtpError failure) { failures.push_back(std::move(failure)); }
};
