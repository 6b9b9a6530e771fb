#pragma once
#include "files/PackageSignature.h"

#include <string>

// Whether an update package may be used, by what its signature says
// (procedures/PackageCheck tells the user).

// The environment variable that requires a signature ("1" requires it).
inline constexpr char kRequireSignatureVariable[] = "RQ880_REQUIRE_SIGNATURE";

// Whether signatures are required: by the command line's flag
// (--require-signature) or by RQ880_REQUIRE_SIGNATURE=1. The one place that
// variable is read.
bool SignatureRequired(bool requiredByFlag);

// A good signature allows the package; no signature allows it unless
// signatures are required; anything else refuses it.
bool SignatureAllowsPackage(SignatureOutcome outcome, bool required);

// The outcome as one word of the --json output: "good", "bad", "unknown-key",
// "expired", "revoked" or "unsigned". A signature that could not be checked
// is "bad": it refuses the package as a bad one does.
const char* SignatureStatusWord(SignatureOutcome outcome);
