#pragma once
#include "files/Version.h"

#include <optional>
#include <string>

// What the adapter reported when it came back from the restart that ends an
// update or a restore, against what was installed. A restart counts only
// when the adapter was seen going away and then coming back; a version
// counts only when the adapter answered with it.
struct AdapterCheck
{
    enum class Result
    {
        NotChecked,   // no restart ended the run
        Expected,     // it restarted and reports what was installed
        Different,    // it restarted with other versions
        NoReturn,     // it did not come back in time
        Cancelled,    // the user ended the wait
        NotRestarted, // it went on answering: it never went away
        Unreadable,   // it restarted, but its versions could not be read
    };

    Result result = Result::NotChecked;
    CVersion bootRom;  // as reported (Expected, Different)
    CVersion firmware; // as reported (Expected, Different)
    std::optional<CVersion> installedBootRom;  // what this run burned, if it burned one
    std::optional<CVersion> installedFirmware; // what this run installed, if it installed one
    std::string problem; // Unreadable: what failed

    // Compares the reported versions with the installed ones.
    void Judge();
    // The adapter restarted and was looked at (Expected, Different, Unreadable).
    bool Restarted() const;
    // The restart was seen and the boot ROM or the run-time firmware reads
    // back as installed.
    bool BootRomAsInstalled() const;
    bool FirmwareAsInstalled() const;
};

// The line that says so, for the final page and the command line; empty
// when nothing was checked.
std::string DescribeAdapterCheck(const AdapterCheck& check);
