#pragma once
#include "res/Failure.h"

#include <string>

class IProgress;

// How an operation on an adapter ended, in one word: the word rq880 gives as
// a run's "outcome" (and whose exit status it ends with), and the one the
// update history keeps. "ok", or what stopped it: "failed", "timeout",
// "name-not-resolved", "bad-password", "connect-failed", "no-return",
// "not-confirmed", "busy", "interrupted", "usage".

// The word of a failure, by its kind: each way a login fails has its own,
// so has input refused before anything was sent, another run holding the
// adapter, a question not confirmed and a stop by the user; every other
// failure is "failed".
const char* FailureOutcome(FailureKind kind);

// How a procedure that gave result ended: "ok", or the word of its failure;
// once the user asked to stop, whatever failure that met is "interrupted"
// (another run holding the adapter stays "busy"). A failure once the
// operation's time (COperationDeadline) ran out is "timeout", whatever was
// on its way then.
std::string OperationOutcome(const Result<>& result, const IProgress& progress);

// A word other than "ok" becomes "timeout" once the operation's time ran
// out: the failure then met is the time's doing.
std::string WithinTime(std::string word);
