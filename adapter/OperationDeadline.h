#pragma once
#include <chrono>
#include <optional>
#include <string>

// The time one operation on an adapter may take as a whole: a verification,
// a backup, an update with everything it runs (backup, boot ROM, firmware,
// the waits for restarts), a restore, a setup copy put back. Every request
// of the FTP layer, the logins included, ends when the operation's time is
// up, and no request is sent after it: an adapter that answers each request
// just in time (a listing trickled above the least rate, thousands of
// folders) cannot hold the program for ever. What was on its way then is
// named in the failure.
//
// The limit belongs to the thread that runs the operation: the wizard's one
// thread, or each adapter's thread of a fleet. An object of this class sets
// it for its life; one made while another is alive on the thread changes
// nothing, so the procedures set the default for themselves and a caller
// that set its own (rq880 --timeout) keeps it for everything it runs.

// Generous: an adapter held at the least average rate of FtpLimits (4 KiB a
// second) moves some 14 MB in an hour, a backup and a whole rewrite of its
// flash file system (a few MB) with two restarts; a real adapter moves a few
// MB a second and needs minutes.
inline constexpr std::chrono::seconds kDefaultOperationTime{3600};

class COperationDeadline
{
public:
    using Clock = std::chrono::steady_clock;

    explicit COperationDeadline(std::chrono::seconds limit = kDefaultOperationTime);
    ~COperationDeadline();
    COperationDeadline(const COperationDeadline&) = delete;
    COperationDeadline& operator=(const COperationDeadline&) = delete;

    // This thread's operation: when its time is up, and how long it was given.
    static std::optional<Clock::time_point> End();
    static std::chrono::seconds Limit();
    // The time is up.
    static bool Passed();
    // What a failure says when the time ran out, e.g. "the operation's time
    // (3600 s) ran out".
    static std::string Describe();

private:
    bool m_bOwner = false;
};
