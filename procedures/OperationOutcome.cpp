/*
 * Turns a procedure's result into its one-word outcome: success is "ok", and a failure is named by
 * its kind. Once the user cancelled, the word becomes "interrupted". Once the operation's deadline
 * passed, it becomes "timeout", which is checked last and so wins over both.
 */
#include "procedures/OperationOutcome.h"

#include "adapter/OperationDeadline.h"
#include "procedures/IProgress.h"

const char* FailureOutcome(FailureKind kind)
{
    switch (kind)
    {
    case FailureKind::Timeout:
        return "timeout";
    case FailureKind::NameNotResolved:
        return "name-not-resolved";
    case FailureKind::BadPassword:
        return "bad-password";
    case FailureKind::ConnectFailed:
        return "connect-failed";
    case FailureKind::BadInput:
        return "usage";
    case FailureKind::Busy:
        return "busy";
    case FailureKind::Cancelled:
        return "interrupted";
    case FailureKind::NotConfirmed:
        return "not-confirmed";
    case FailureKind::Refused:
    case FailureKind::NoSuchFile:
    case FailureKind::LineLost:
    case FailureKind::LocalFile:
    case FailureKind::Archive:
    case FailureKind::Unexpected:
        break;
    }
    return "failed";
}

std::string OperationOutcome(const Result<>& result, const IProgress& progress)
{
    if (result)
        return "ok";
    // Ctrl-C ends whatever was on its way, with whatever failure that met.
    if (progress.IsCancelled() && result.error().kind != FailureKind::Busy)
        return WithinTime("interrupted");
    return WithinTime(FailureOutcome(result.error().kind));
}

std::string WithinTime(std::string word)
{
    // "ok" is never rewritten, so a procedure that succeeded after the deadline still reports
    // "ok".
    if (word != "ok" && COperationDeadline::Passed())
        return "timeout";
    return word;
}
