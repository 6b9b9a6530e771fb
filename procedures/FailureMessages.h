#pragma once
#include "res/Failure.h"

class IPrompts;

// The one way a failure reaches the user, for both faces: its message, with
// its context and detail below it. A failed login is told by its kind's own
// message alone (110 to 113, the wizard's texts as they always read): what
// libcurl said stays in the failure for whoever reports it further (the last
// login after a burn, --json).
void ShowFailure(IPrompts& prompts, const Failure& failure);

// The exception being handled (called in a catch block) as a failure that
// nobody foresaw, told by the message of the procedure it stopped: "out of
// memory", the exception's own words, or "an unexpected error".
Failure CaughtFailure(unsigned message);
