#pragma once
#include "files/Version.h"

#include <optional>
#include <string>

// What the adapter reported when it came back from the restart that ends an
// update or a restore, against what was installed.
struct AdapterCheck
{
    enum class Result
    {
        NotChecked, // no restart ended the run
        Expected,   // it reports what was installed
        Different,  // it came back with other versions
        NoReturn,   // it did not come back in time
        Cancelled,  // the user ended the wait
    };

    Result result = Result::NotChecked;
    CVersion bootRom;  // as reported
    CVersion firmware; // as reported
    std::optional<CVersion> installedBootRom;  // what this run burned, if it burned one
    std::optional<CVersion> installedFirmware; // what this run installed, if it installed one

    // Compares the reported versions with the installed ones.
    void Judge();
};

// The line that says so, for the final page and the command line; empty
// when nothing was checked.
std::string DescribeAdapterCheck(const AdapterCheck& check);
