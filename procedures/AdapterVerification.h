#pragma once
#include "files/UnfinishedUpdate.h"
#include "files/Version.h"
#include "res/Failure.h"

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
};

// The administrator account, as the adapter knows it.
inline constexpr char kAdminUser[] = "rq880";

// Logs on as the administrator with password and reads the versions
// installed on the adapter: the firmware's from "version.txt", then the boot
// ROM's from the reply to "site version", in one login. A version the
// adapter refuses to give reads as its fallback (0.00v, Unknown); a line
// lost while they are read fails the verification (156), since the versions
// decide what an update does. Declares its steps on the progress (the
// login, each version, the close). A password that holds a control character
// is refused before anything is sent (159). The verification has the
// operation's time of COperationDeadline (its default, unless the caller set
// one). Returns the versions, or the failure, which is not shown: the caller
// decides how the user learns it. A failed login is one of its four kinds
// (110 to 113); the versions not read after the login are ConnectFailed
// (156: the verification could not stay connected long enough); a password
// refused before anything is sent is BadInput (159), the only input the
// verification refuses.
Result<InstalledVersions> VerifyAdapter(const std::string& adapter, const std::string& password, IProgress& progress,
                                        IPrompts& prompts);

// The text that tells of an unfinished update, for the faces to show beside
// their verification.
std::string DescribeUnfinishedUpdate(const UnfinishedUpdate& record);
