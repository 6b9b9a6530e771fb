#pragma once
#include "files/Version.h"

#include <string>

class IProgress;
class IPrompts;

struct InstalledVersions
{
    CVersion bootRom;
    CVersion firmware;
};

// The administrator account, as the adapter knows it.
inline constexpr char kAdminUser[] = "rq880";

// Logs on as the administrator with password and reads the versions
// installed on the adapter: the firmware's from "version.txt", then the boot
// ROM's from the reply to "site version", in one login. Moves the progress
// four steps (after the login, each version, the close). Returns 0 with the
// versions, or the id of the failed login's message (110 to 113), which is
// not shown: the caller decides how the user learns it.
unsigned VerifyAdapter(const std::string& adapter, const std::string& password, IProgress& progress, IPrompts& prompts,
                       InstalledVersions& versions);
