#pragma once
#include "res/Failure.h"

#include <string>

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
    Interrupted = 130,   // stopped by Ctrl-C (SIGINT) or SIGTERM
};

struct ExitStatusInfo
{
    ExitStatus status;
    const char* name;        // for --json
    const char* description; // for --help and the man page
};

// Every status, in the order of their numbers.
const ExitStatusInfo (&ExitStatuses())[11];

const ExitStatusInfo& Describe(ExitStatus status);

// The status a failure ends rq880 with, by its kind: each way a login fails
// has its own, so has input refused before anything was sent, another run
// holding the adapter, a question not confirmed and a stop by the user;
// every other failure is a failed operation.
ExitStatus ExitStatusFor(const Failure& failure);
