#include "files/SignaturePolicy.h"

#include <cstdlib>
#include <cstring>

namespace
{
// "Name <mail> (fingerprint F)", or the fingerprint alone for a key without
// a user id.
std::string Signer(const SignatureCheck& check)
{
    if (check.userId.empty())
        return "key " + check.fingerprint;
    return check.userId + " (fingerprint " + check.fingerprint + ")";
}
} // namespace

bool SignatureRequired(bool requiredByFlag)
{
    const char* value = std::getenv(kRequireSignatureVariable);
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

std::string DescribeSignature(const SignatureCheck& check, bool required)
{
    switch (check.outcome)
    {
    case SignatureOutcome::Good:
        return "Signed by " + Signer(check);
    case SignatureOutcome::Bad:
        return "Refused: the signature does not match the package";
    case SignatureOutcome::UnknownKey:
        return "Refused: signed by an unknown key " + check.fingerprint;
    case SignatureOutcome::Expired:
        return "Refused: the signature or the key has expired, signed by " + Signer(check);
    case SignatureOutcome::Revoked:
        return "Refused: the key has been revoked, signed by " + Signer(check);
    case SignatureOutcome::Unsigned:
        return required ? "Refused: the package is not signed, and a signature is required" : "Not signed";
    case SignatureOutcome::Unverifiable:
        break;
    }
    return "Refused: the signature cannot be checked: " + check.problem;
}
