#include "cli/ExitStatus.h"

namespace
{
const ExitStatusInfo kStatuses[11] = {
    {ExitStatus::Ok, "ok", "everything asked for was done"},
    {ExitStatus::OperationFailed, "failed",
     "a backup, update or restore did not finish, or the adapter was not seen restarting with the versions that were installed"},
    {ExitStatus::Usage, "usage", "bad command line or bad input; nothing was sent to the adapter"},
    {ExitStatus::Timeout, "timeout", "the adapter did not answer in time, or the command ran past --timeout"},
    {ExitStatus::NameNotResolved, "name-not-resolved", "the adapter's name could not be resolved"},
    {ExitStatus::BadPassword, "bad-password", "the adapter refused the password"},
    {ExitStatus::ConnectFailed, "connect-failed", "any other failure to connect to the adapter"},
    {ExitStatus::NoReturn, "no-return", "the adapter did not come back after its restart"},
    {ExitStatus::NotConfirmed, "not-confirmed",
     "an update or restore was not confirmed (no terminal and no --yes, or the answer was no)"},
    {ExitStatus::Busy, "busy", "another run of rq880 or of the wizard is working on the adapter; nothing was sent to it"},
    {ExitStatus::Interrupted, "interrupted", "stopped by Ctrl-C (SIGINT) or SIGTERM"},
};
} // namespace

const ExitStatusInfo (&ExitStatuses())[11]
{
    return kStatuses;
}

const ExitStatusInfo& Describe(ExitStatus status)
{
    for (const ExitStatusInfo& info : kStatuses)
    {
        if (info.status == status)
            return info;
    }
    return kStatuses[1];
}

ExitStatus ExitStatusFor(const Failure& failure)
{
    switch (failure.kind)
    {
    case FailureKind::Timeout:
        return ExitStatus::Timeout;
    case FailureKind::NameNotResolved:
        return ExitStatus::NameNotResolved;
    case FailureKind::BadPassword:
        return ExitStatus::BadPassword;
    case FailureKind::ConnectFailed:
        return ExitStatus::ConnectFailed;
    case FailureKind::BadInput:
        return ExitStatus::Usage;
    case FailureKind::Busy:
        return ExitStatus::Busy;
    case FailureKind::Cancelled:
        return ExitStatus::Interrupted;
    case FailureKind::NotConfirmed:
        return ExitStatus::NotConfirmed;
    case FailureKind::Refused:
    case FailureKind::NoSuchFile:
    case FailureKind::LineLost:
    case FailureKind::LocalFile:
    case FailureKind::Archive:
    case FailureKind::Unexpected:
        break;
    }
    return ExitStatus::OperationFailed;
}
