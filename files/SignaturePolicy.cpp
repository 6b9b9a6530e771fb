/*
 * Turns a signature's outcome into a yes or no for the package and into its word for --json, with
 * the requirement taken from a flag or the environment.
 */
#include "files/SignaturePolicy.h"

#include <cstdlib>
#include <cstring>

bool SignatureRequired(bool requiredByFlag)
{
    const char* value = std::getenv(kRequireSignatureVariable);
    // Only the exact value "1" requires a signature; "yes", "true" or an empty value do not.
    return requiredByFlag || (value && std::strcmp(value, "1") == 0);
}

bool SignatureAllowsPackage(SignatureOutcome outcome, bool required)
{
    switch (outcome)
    {
    case SignatureOutcome::Good:
        return true;
    case SignatureOutcome::Unsigned:
        return !required;
    case SignatureOutcome::Bad:
    case SignatureOutcome::UnknownKey:
    case SignatureOutcome::Expired:
    case SignatureOutcome::Revoked:
    // Every outcome but Good and Unsigned falls through to refusal.
    case SignatureOutcome::Unverifiable:
        break;
    }
    return false;
}

const char* SignatureStatusWord(SignatureOutcome outcome)
{
    switch (outcome)
    {
    case SignatureOutcome::Good:
        return "good";
    case SignatureOutcome::UnknownKey:
        return "unknown-key";
    case SignatureOutcome::Expired:
        return "expired";
    case SignatureOutcome::Revoked:
        return "revoked";
    case SignatureOutcome::Unsigned:
        return "unsigned";
    case SignatureOutcome::Bad:
    case SignatureOutcome::Unverifiable:
        break;
    }
    return "bad";
}
