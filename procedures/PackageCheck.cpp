/*
 * Builds and reads a package's signature check. CheckUpdatePackage records the package path,
 * whether a signature is required, and what the checker found. The PackageCheck methods then
 * decide by the signature policy and put the result into words from the string table. Allowed is
 * the one decision: Verdict and AllowedUnsigned both derive from it, so the policy is consulted in
 * one place.
 */
#include "procedures/PackageCheck.h"

#include "files/SignaturePolicy.h"
#include "res/StringTable.h"

namespace
{
// "Name <mail>, fingerprint F", or the fingerprint alone for a key without
// a user id.
std::string Signer(const SignatureCheck& check)
{
    // An empty user id means the key carried none, and only the fingerprint is shown.
    if (check.userId.empty())
        return LoadString(IDS_SIGNER_KEY_ONLY, {check.fingerprint});
    return LoadString(IDS_SIGNER, {check.userId, check.fingerprint});
}
} // namespace

bool PackageCheck::Allowed() const
{
    return SignatureAllowsPackage(signature.outcome, required);
}

Result<> PackageCheck::Verdict() const
{
    if (Allowed())
        return {};
    // The refusal's detail is the same signature line the faces show, so the error repeats what
    // the user already saw.
    return MakeFailure(FailureKind::BadInput, SignatureLine(), IDS_PACKAGE_REFUSED).Within(package);
}

bool PackageCheck::AllowedUnsigned() const
{
    // Both conditions are needed: an unsigned package while a signature is required is Unsigned
    // but not allowed, so it gets no warning here and Verdict refuses it instead.
    return signature.outcome == SignatureOutcome::Unsigned && Allowed();
}

std::string PackageCheck::SignatureLine() const
{
    return DescribeSignature(signature, required);
}

std::string PackageCheck::Sha256Line() const
{
    // An empty SHA-256 gives an empty line, which callers can leave out.
    return signature.sha256.empty() ? std::string() : LoadString(IDS_PACKAGE_SHA256, {signature.sha256});
}

PackageCheck CheckUpdatePackage(const CPackageSignature& checker, const std::string& package, bool requiredByFlag)
{
    PackageCheck check;
    check.package = package;
    // SignatureRequired adds the environment's setting to the command line's flag.
    check.required = SignatureRequired(requiredByFlag);
    check.signature = checker.Check(package);
    return check;
}

PackageCheck CheckUpdatePackage(const std::string& package, bool requiredByFlag)
{
    // A default-constructed checker reads the usual trusted keys.
    return CheckUpdatePackage(CPackageSignature(), package, requiredByFlag);
}

std::string DescribeSignature(const SignatureCheck& check, bool required)
{
    switch (check.outcome)
    {
    case SignatureOutcome::Good:
        return LoadString(IDS_SIGNATURE_GOOD, {Signer(check)});
    case SignatureOutcome::Bad:
        return LoadString(IDS_SIGNATURE_BAD);
    case SignatureOutcome::UnknownKey:
        return LoadString(IDS_SIGNATURE_UNKNOWN_KEY, {check.fingerprint});
    case SignatureOutcome::Expired:
        return LoadString(IDS_SIGNATURE_EXPIRED, {Signer(check)});
    case SignatureOutcome::Revoked:
        return LoadString(IDS_SIGNATURE_REVOKED, {Signer(check)});
    case SignatureOutcome::Unsigned:
        return LoadString(required ? IDS_SIGNATURE_UNSIGNED_REQUIRED : IDS_SIGNATURE_UNSIGNED);
    // Unverifiable, and any value outside the listed ones, falls to the last line, which shows the
    // checker's problem text.
    case SignatureOutcome::Unverifiable:
        break;
    }
    return LoadString(IDS_SIGNATURE_UNVERIFIABLE, {check.problem});
}
