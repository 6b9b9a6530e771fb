#pragma once
#include "files/UnfinishedUpdate.h"
#include "files/Version.h"

#include <optional>
#include <string>

class IProgress;
class IPrompts;

struct InstalledVersions
{
    CVersion bootRom;
    CVersion firmware;
    // An update of this adapter that formatted it and was not seen to
    // finish, if this PC keeps a record of one.
    std::optional<UnfinishedUpdate> unfinished;
    // Why the verification failed, where more than its message can say.
    std::string problem;
};

// The administrator account, as the adapter knows it.
inline constexpr char kAdminUser[] = "rq880";

// Logs on as the administrator with password and reads the versions
// installed on the adapter: the firmware's from "version.txt", then the boot
// ROM's from the reply to "site version", in one login. A version the
// adapter refuses to give reads as its fallback (0.00v, Unknown); a line
// lost while they are read fails the verification (156), since the versions
// decide what an update does. Moves the progress four steps (after the
// login, each version, the close). A password that holds a control character
// is refused before anything is sent (159). The verification has the
// operation's time of COperationDeadline (its default, unless the caller set
// one). Returns 0 with the versions, or the id of the failure's message (110
// to 113, 156, 159), which is not shown: the caller decides how the user
// learns it.
unsigned VerifyAdapter(const std::string& adapter, const std::string& password, IProgress& progress, IPrompts& prompts,
                       InstalledVersions& versions);

// The text that tells of an unfinished update, for the faces to show beside
// their verification.
std::string DescribeUnfinishedUpdate(const UnfinishedUpdate& record);
