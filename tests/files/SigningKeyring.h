#pragma once
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <string>
#include <vector>

// A GnuPG home of the test's own in which keys are made and files signed, as
// whoever publishes update packages would do. Keys are made as of
// kKeysMadeAt, so that a signature may be dated in the past and still be
// younger than its key. Whatever GnuPG started for the home (its agent) is
// stopped when the object goes, before the folder goes.
class SigningKeyring
{
public:
    static constexpr char kKeysMadeAt[] = "20200101T000000";

    SigningKeyring();
    ~SigningKeyring();
    SigningKeyring(const SigningKeyring&) = delete;
    SigningKeyring& operator=(const SigningKeyring&) = delete;

    std::string Home() const { return (m_folder.Path() / "gnupg").string(); }

    // Makes an Ed25519 key for `usage` ("sign", or "cert" for a primary key
    // that only certifies its subkeys), valid for `validity` ("never", "1d")
    // from kKeysMadeAt on; its fingerprint.
    std::string MakeKey(const std::string& userId, const std::string& validity = "never",
                        const std::string& usage = "sign");

    // Gives the key a subkey that signs in its place.
    void AddSigningSubkey(const std::string& fingerprint);

    // The revocation certificate GnuPG made with the key, ready to import.
    std::string RevocationCertificate(const std::string& fingerprint) const;

    // Imports keys, or a revocation certificate, from a file.
    void Import(const std::filesystem::path& file);

    // Writes the public key into a file, binary or armoured.
    void Export(const std::string& fingerprint, const std::filesystem::path& file, bool armoured);

    // Writes a detached signature of `file`. With `madeAt` (GnuPG's time
    // format) the signature is dated then, and with `validity` it expires
    // that long after.
    void Sign(const std::string& fingerprint, const std::filesystem::path& file, const std::filesystem::path& signature,
              bool armoured, const std::string& madeAt = "", const std::string& validity = "");

    // Runs gpg on this home, without questions or passphrases; throws with
    // its output when gpg fails.
    std::string Gpg(const std::vector<std::string>& arguments);

private:
    TempFolder m_folder;
};
