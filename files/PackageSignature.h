#pragma once
#include <string>
#include <vector>

// What the detached OpenPGP signature beside an update package says of it.
enum class SignatureOutcome
{
    Good,         // signed by a trusted key, whose signature matches the package
    Bad,          // the signature does not match the package
    UnknownKey,   // signed by a key that is not among the trusted keys
    Expired,      // the signing key, or the signature itself, has expired
    Revoked,      // the signing key has been revoked
    Unsigned,     // there is no signature file beside the package
    Unverifiable, // a signature file is there but holds no signature that can
                  // be checked (unreadable, truncated, not a signature at all),
                  // or the check itself could not be made
};

// The outcome of one check, with what the user is shown of it.
struct SignatureCheck
{
    SignatureOutcome outcome = SignatureOutcome::Unsigned;
    // The signature file the outcome comes from; empty when unsigned.
    std::string signatureFile;
    // The signing key's (primary) fingerprint where the key is known: Good,
    // Expired, Revoked. For UnknownKey, the fingerprint or key id the
    // signature names.
    std::string fingerprint;
    // The key's first user id ("Name <mail>") where the key is known.
    std::string userId;
    // Unverifiable: what went wrong.
    std::string problem;
    // The package's SHA-256 in lower-case hexadecimal, as read during the
    // check; empty when the package could not be read.
    std::string sha256;
};

// Checks an update package against the detached signature beside it,
// "<package>.sig" (binary) or "<package>.asc" (armoured).
//
// Only the trusted keys count: the public keys in the files named *.asc or
// *.gpg (not hidden, binary or armoured either way) in the system's folder
// (SystemKeysFolder()) and in the user's (UserKeysFolder()). For each check they are imported into a GnuPG home of
// the check's own (CTemporaryGnupgHome), marked there as trusted, and the
// folder is removed afterwards; the user's own keyring ($GNUPGHOME, ~/.gnupg)
// plays no part and nothing is fetched from a key server. A key file that
// cannot be read or holds no key is passed over.
//
// When both signature files are there, both are checked and both must be
// good: the outcome is that of the first one that is not (.sig before .asc),
// else the good .sig's. A signature file that does not verify beside the
// package means something beside it was changed, and is never outweighed by
// another that does.
//
// One file may hold several signatures: one that does not match (Bad) or whose
// key was revoked refuses the package whatever the others say; otherwise one
// good signature by a trusted key makes it good, and signatures by unknown
// keys, that expired or that cannot be checked are passed over beside it.
// Without a good one the outcome is that of the first signature.
class CPackageSignature
{
public:
    static constexpr char kDefaultSystemKeysFolder[] = "/usr/share/rq880/keys";

    // The folder of the keys the installation trusts; the tests put one of
    // their own in its place.
    void SetSystemKeysFolder(const std::string& folder) { m_systemKeysFolder = folder; }
    const std::string& SystemKeysFolder() const { return m_systemKeysFolder; }

    // The user's trusted keys: $XDG_DATA_HOME/rq880/keys (by default
    // ~/.local/share/rq880/keys); empty when no home folder is known.
    static std::string UserKeysFolder();

    // The key files that are imported, the system's first, each folder's in
    // byte order of the names.
    std::vector<std::string> TrustedKeyFiles() const;

    // Checks the package as described above and computes its SHA-256.
    SignatureCheck Check(const std::string& package) const;

private:
    std::string m_systemKeysFolder = kDefaultSystemKeysFolder;
};
