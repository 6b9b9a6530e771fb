#pragma once
#include "res/Failure.h"

#include <string>
#include <string_view>

// What rq880 ends with. Each failure kind has a status of its own, so that
// a script can tell them apart; --help and the man page list them.
enum class ExitStatus : int
{
    Ok = 0,              // everything asked for was done
    OperationFailed = 1, // a backup, update or restore did not finish, or the adapter came back different
    Usage = 2,           // bad command line or bad input; nothing was sent to the adapter
    Timeout = 3,         // the adapter did not answer in time
    NameNotResolved = 4, // the adapter's name could not be resolved
    BadPassword = 5,     // the adapter refused the password
    ConnectFailed = 6,   // any other failure to connect
    NoReturn = 7,        // the adapter did not come back after its restart
    NotConfirmed = 8,    // an update or restore was not confirmed (no terminal and no --yes, or the answer was no)
    Busy = 9,            // another run of rq880 or of the wizard is working on the adapter; nothing was sent
    Stopped = 10,        // a staged roll-out stopped (--canary, --max-failures): adapters of the fleet not started
    Interrupted = 130,   // stopped by Ctrl-C (SIGINT) or SIGTERM
};

struct ExitStatusInfo
{
    ExitStatus status;
    const char* name;        // for --json
    const char* description; // for --help and the man page
};

// Every status, in the order of their numbers.
const ExitStatusInfo (&ExitStatuses())[12];

const ExitStatusInfo& Describe(ExitStatus status);

// The status a failure ends rq880 with: the one its word
// (FailureOutcome) names.
ExitStatus ExitStatusFor(const Failure& failure);

// The status whose --json word is name (ok, failed, no-return, ...);
// OperationFailed for a word of no status.
ExitStatus ExitStatusNamed(std::string_view name);
