/*
 * Holds each exit status with its --json word and its description in one table, and looks statuses
 * up by value or by word. A Failure reaches its status through the word that FailureOutcome gives
 * its kind, so a kind whose word names no status ends as OperationFailed.
 */
#include "cli/ExitStatus.h"

#include "procedures/OperationOutcome.h"

namespace
{
// Kept in the order of the statuses' numbers, as ExitStatuses promises; the size 12 must match the
// array type the header returns.
const ExitStatusInfo kStatuses[12] = {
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
    {ExitStatus::Stopped, "stopped",
     "a staged roll-out stopped (--canary, --max-failures): adapters of the fleet were not started; the table and "
     "--json give each adapter's own outcome"},
    {ExitStatus::Interrupted, "interrupted", "stopped by Ctrl-C (SIGINT) or SIGTERM"},
};
} // namespace

const ExitStatusInfo (&ExitStatuses())[12]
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
    // A value with no entry gets index 1, the OperationFailed entry.
    return kStatuses[1];
}

ExitStatus ExitStatusFor(const Failure& failure)
{
    return ExitStatusNamed(FailureOutcome(failure.kind));
}

ExitStatus ExitStatusNamed(std::string_view name)
{
    for (const ExitStatusInfo& info : kStatuses)
    {
        if (name == info.name)
            return info.status;
    }
    return ExitStatus::OperationFailed;
}
