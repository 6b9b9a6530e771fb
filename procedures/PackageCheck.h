#pragma once
#include "files/PackageSignature.h"
#include "res/Failure.h"

#include <string>

// What is known of an update package before anything is done with it: what
// its signature says, whether it may be used, and its SHA-256. Both faces
// make this check, and only this one, before the package is unpacked and
// before anything is sent to an adapter; both show what it found.
struct PackageCheck
{
    std::string package;      // the package as checked
    SignatureCheck signature; // the signature's outcome, signer, fingerprint, the SHA-256
    bool required = false;    // a signature was required (flag or environment)

    // Whether the package may be used: a good signature, or none while none
    // is required.
    bool Allowed() const;
    // Nothing when it may be used; else the failure that refuses it
    // (BadInput, message 190, within the package's path, detail the
    // signature's line), which ends rq880 with status 2.
    Result<> Verdict() const;
    // Unsigned and allowed: the user is warned (message 191).
    bool AllowedUnsigned() const;
    // The signature's line as both faces show it (messages 182 to 189).
    std::string SignatureLine() const;
    // "SHA-256 of the update package: ..." (message 192); empty when the
    // package could not be read whole.
    std::string Sha256Line() const;
};

// Checks the package's signature against the trusted keys (CPackageSignature,
// the system's folder and the user's) and decides by the policy
// (SignatureAllowsPackage) whether it may be used; required is the command
// line's flag, to which RQ880_REQUIRE_SIGNATURE=1 is added here
// (SignatureRequired).
PackageCheck CheckUpdatePackage(const std::string& package, bool requiredByFlag);

// The same against trusted keys of another system folder (the tests').
PackageCheck CheckUpdatePackage(const CPackageSignature& checker, const std::string& package, bool requiredByFlag);

// One line for the user, from the string table: who signed the package
// ("Signed by Name <mail>, fingerprint ..."), that it is not signed, or why
// it is refused ("Refused: ...").
std::string DescribeSignature(const SignatureCheck& check, bool required);
