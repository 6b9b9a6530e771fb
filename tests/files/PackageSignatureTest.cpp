#include "files/PackageSignature.h"
#include "files/SignaturePolicy.h"
#include "procedures/PackageCheck.h"
#include "tests/files/SigningKeyring.h"
#include "tests/support/CaseName.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>

namespace
{
namespace fs = std::filesystem;

// The signers of the table. Where their keys are:
//   Signer, Expired, Revoked: the system's trusted folder (.gpg, binary)
//   SubkeySigner:             the system's folder (.asc, armoured); it signs
//                             with a subkey, its primary key only certifies
//   DataFolder:               the user's trusted folder (.asc, armoured)
//   Misfiled:                 the system's folder, but as "misfiled.txt"
//   Stranger:                 nowhere but the signing keyring
//   OwnKeyring:               the user's own GnuPG home ($GNUPGHOME), made
//                             there and so trusted there, and nowhere else
enum class Key
{
    Signer,
    SubkeySigner,
    DataFolder,
    Expired,
    Revoked,
    Misfiled,
    Stranger,
    OwnKeyring,
};

enum class Form
{
    Binary,
    Armoured,
};

// What is wrong with a signature file, if anything.
enum class Damage
{
    None,
    OtherFile,        // a good signature, of another file
    Truncated,        // its first half
    Garbage,          // bytes that are no signature
    ExpiredSignature, // made in 2020, valid for a day
    Folder,           // a folder where the signature file should be
};

struct SignatureFile
{
    Form form;
    Key key;
    Damage damage = Damage::None;
};

struct SignatureRow
{
    const char* name;
    std::vector<SignatureFile> files;
    bool packageChangedAfterSigning;
    bool required;
    SignatureOutcome outcome;
    const char* from; // the suffix of the signature file the outcome comes from
    // The key whose fingerprint (and, where it is known, user id) the check
    // names; none for no fingerprint.
    std::optional<Key> named;
    bool allowed;
    const char* word;

    friend std::ostream& operator<<(std::ostream& out, const SignatureRow& row) { return out << row.name; }
};

const std::vector<SignatureRow>& Rows()
{
    using O = SignatureOutcome;
    static const std::vector<SignatureRow> rows = {
        {"good binary", {{Form::Binary, Key::Signer}}, false, false, O::Good, ".sig", Key::Signer, true, "good"},
        {"good armoured", {{Form::Armoured, Key::Signer}}, false, false, O::Good, ".asc", Key::Signer, true, "good"},
        {"good, required", {{Form::Binary, Key::Signer}}, false, true, O::Good, ".sig", Key::Signer, true, "good"},
        {"good, by a signing subkey",
         {{Form::Binary, Key::SubkeySigner}}, false, false, O::Good, ".sig", Key::SubkeySigner, true, "good"},
        {"good, key in the user's folder",
         {{Form::Binary, Key::DataFolder}}, false, false, O::Good, ".sig", Key::DataFolder, true, "good"},
        {"both files good",
         {{Form::Binary, Key::Signer}, {Form::Armoured, Key::DataFolder}}, false, false, O::Good, ".sig",
         Key::Signer, true, "good"},
        {"both files, armoured one by an unknown key",
         {{Form::Binary, Key::Signer}, {Form::Armoured, Key::Stranger}}, false, false, O::UnknownKey, ".asc",
         Key::Stranger, false, "unknown-key"},
        {"both files, binary one garbage",
         {{Form::Binary, Key::Signer, Damage::Garbage}, {Form::Armoured, Key::Signer}}, false, false,
         O::Unverifiable, ".sig", std::nullopt, false, "bad"},
        {"package changed after signing",
         {{Form::Binary, Key::Signer}}, true, false, O::Bad, ".sig", std::nullopt, false, "bad"},
        {"package changed after signing, armoured",
         {{Form::Armoured, Key::Signer}}, true, false, O::Bad, ".asc", std::nullopt, false, "bad"},
        {"signature of another file",
         {{Form::Binary, Key::Signer, Damage::OtherFile}}, false, false, O::Bad, ".sig", std::nullopt, false,
         "bad"},
        {"unknown key", {{Form::Binary, Key::Stranger}}, false, false, O::UnknownKey, ".sig", Key::Stranger, false,
         "unknown-key"},
        {"key trusted only in the user's own keyring",
         {{Form::Binary, Key::OwnKeyring}}, false, false, O::UnknownKey, ".sig", Key::OwnKeyring, false,
         "unknown-key"},
        {"key in the trusted folder without a key file's name",
         {{Form::Binary, Key::Misfiled}}, false, false, O::UnknownKey, ".sig", Key::Misfiled, false, "unknown-key"},
        {"expired key", {{Form::Binary, Key::Expired}}, false, false, O::Expired, ".sig", Key::Expired, false,
         "expired"},
        {"expired signature",
         {{Form::Armoured, Key::Signer, Damage::ExpiredSignature}}, false, false, O::Expired, ".asc", Key::Signer,
         false, "expired"},
        {"revoked key", {{Form::Binary, Key::Revoked}}, false, false, O::Revoked, ".sig", Key::Revoked, false,
         "revoked"},
        {"truncated binary signature",
         {{Form::Binary, Key::Signer, Damage::Truncated}}, false, false, O::Unverifiable, ".sig", std::nullopt, false,
         "bad"},
        {"truncated armoured signature",
         {{Form::Armoured, Key::Signer, Damage::Truncated}}, false, false, O::Unverifiable, ".asc", std::nullopt,
         false, "bad"},
        {"garbage signature",
         {{Form::Binary, Key::Signer, Damage::Garbage}}, false, false, O::Unverifiable, ".sig", std::nullopt, false,
         "bad"},
        {"a folder in the signature's place",
         {{Form::Binary, Key::Signer, Damage::Folder}}, false, false, O::Unverifiable, ".sig", std::nullopt, false,
         "bad"},
        {"unsigned", {}, false, false, O::Unsigned, "", std::nullopt, true, "unsigned"},
        {"unsigned, required", {}, false, true, O::Unsigned, "", std::nullopt, false, "unsigned"},
    };
    return rows;
}

// 1,000,000 times "a", whose SHA-256 is a published test vector; more than
// one piece of any reading.
const std::string kPackageContent(1000000, 'a');
constexpr char kPackageSha256[] = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";

// The keys, made once for all the rows, and the folders that trust them.
struct Keys
{
    SigningKeyring publisher;
    SigningKeyring ownKeyring;
    TempFolder trusted;  // the system's folder
    TempFolder dataHome; // $XDG_DATA_HOME
    std::map<Key, std::string> fingerprints;
    std::map<Key, std::string> userIds;

    Keys()
    {
        const fs::path system = trusted.Path();
        const fs::path user = dataHome.Path() / "rq880" / "keys";
        fs::create_directories(user);
        Make(Key::Signer, "Package Signer <signer@example.org>");
        Make(Key::DataFolder, "Data Folder Signer <data@example.org>");
        Make(Key::Expired, "Expired Signer <expired@example.org>", "1d");
        Make(Key::Revoked, "Revoked Signer <revoked@example.org>");
        Make(Key::Misfiled, "Misfiled Signer <misfiled@example.org>");
        Make(Key::Stranger, "Stranger <stranger@example.org>");
        userIds[Key::SubkeySigner] = "Subkey Signer <subkey@example.org>";
        fingerprints[Key::SubkeySigner] = publisher.MakeKey(userIds[Key::SubkeySigner], "never", "cert");
        publisher.AddSigningSubkey(fingerprints[Key::SubkeySigner]);
        userIds[Key::OwnKeyring] = "Own Keyring <own@example.org>";
        fingerprints[Key::OwnKeyring] = ownKeyring.MakeKey(userIds[Key::OwnKeyring]);

        publisher.Export(fingerprints[Key::Signer], system / "signer.gpg", false);
        publisher.Export(fingerprints[Key::Expired], system / "expired.gpg", false);
        publisher.Export(fingerprints[Key::SubkeySigner], system / "subkey-signer.asc", true);
        // The revocation reaches the trusted folder, not the publisher's
        // keyring, which goes on signing with the key as a stolen copy would.
        {
            SigningKeyring revoking;
            const TempFolder scratch;
            publisher.Export(fingerprints[Key::Revoked], scratch.Path() / "revoked.gpg", false);
            revoking.Import(scratch.Path() / "revoked.gpg");
            const std::string certificate = publisher.RevocationCertificate(fingerprints[Key::Revoked]);
            revoking.Import(scratch.WriteFile("revocation.asc", certificate));
            revoking.Export(fingerprints[Key::Revoked], system / "revoked.gpg", false);
        }
        publisher.Export(fingerprints[Key::Misfiled], system / "misfiled.txt", true);
        publisher.Export(fingerprints[Key::DataFolder], user / "data.asc", true);
        // A key file that holds no key is passed over.
        trusted.WriteFile("broken.asc", "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nnot a key\n");
    }

    void Make(Key key, const std::string& userId, const std::string& validity = "never")
    {
        userIds[key] = userId;
        fingerprints[key] = publisher.MakeKey(userId, validity);
    }

    SigningKeyring& KeyringOf(Key key) { return key == Key::OwnKeyring ? ownKeyring : publisher; }
};

// Every process that names the folder on its command line.
std::vector<std::string> ProcessesNaming(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error))
    {
        std::string commandLine = ReadWholeFile(it->path() / "cmdline");
        for (char& c : commandLine)
            c = c == '\0' ? ' ' : c;
        if (commandLine.find(folder) != std::string::npos)
            found.push_back(commandLine);
    }
    return found;
}

class PackageSignatureTest : public testing::TestWithParam<SignatureRow>
{
public:
    static void SetUpTestSuite() { s_keys = std::make_unique<Keys>(); }
    static void TearDownTestSuite() { s_keys.reset(); }

protected:
    static std::unique_ptr<Keys> s_keys;

    // The user's data folder and own keyring are the suite's; the check's
    // temporary folders go into the case's own.
    ScopedEnvironment m_dataHome{"XDG_DATA_HOME", s_keys->dataHome.Str()};
    ScopedEnvironment m_gnupgHome{"GNUPGHOME", s_keys->ownKeyring.Home()};
    ScopedEnvironment m_required{kRequireSignatureVariable, std::nullopt};
    TempFolder m_case;
    fs::path m_temporary = m_case.Path() / "tmp";
    ScopedEnvironment m_temporaryRoot{"TMPDIR", m_temporary.string()};

    CPackageSignature Checker() const
    {
        CPackageSignature checker;
        checker.SetSystemKeysFolder(s_keys->trusted.Str());
        return checker;
    }

    void WriteSignature(const fs::path& package, const SignatureFile& file)
    {
        const fs::path path = package.string() + (file.form == Form::Binary ? ".sig" : ".asc");
        const bool armoured = file.form == Form::Armoured;
        SigningKeyring& keyring = s_keys->KeyringOf(file.key);
        const std::string& fingerprint = s_keys->fingerprints.at(file.key);
        switch (file.damage)
        {
        case Damage::None:
            // The expired key can only sign while it is valid.
            keyring.Sign(fingerprint, package, path, armoured, file.key == Key::Expired ? "20200101T010000" : "");
            break;
        case Damage::OtherFile:
            keyring.Sign(fingerprint, m_case.WriteFile("other.zip", "another file"), path, armoured);
            break;
        case Damage::Truncated:
        {
            keyring.Sign(fingerprint, package, path, armoured);
            const std::string whole = ReadWholeFile(path);
            fs::resize_file(path, whole.size() / 2);
            break;
        }
        case Damage::Garbage:
            m_case.WriteFile(path.filename().string(), std::string("\x89\x01\x33garbage\0\xff\xfe", 13) + "PK\x03\x04");
            break;
        case Damage::ExpiredSignature:
            keyring.Sign(fingerprint, package, path, armoured, "20200102T000000", "1d");
            break;
        case Damage::Folder:
            fs::create_directory(path);
            break;
        }
    }
};

std::unique_ptr<Keys> PackageSignatureTest::s_keys;

TEST_P(PackageSignatureTest, Outcome)
{
    const SignatureRow& row = GetParam();
    fs::create_directory(m_temporary);
    const fs::path package = m_case.WriteFile("v1.10.zip", kPackageContent);
    for (const SignatureFile& file : row.files)
        WriteSignature(package, file);
    if (row.packageChangedAfterSigning)
        m_case.WriteFile("v1.10.zip", kPackageContent + "a");

    const SignatureCheck check = Checker().Check(package.string());

    EXPECT_EQ(check.outcome, row.outcome) << check.problem;
    EXPECT_EQ(check.signatureFile, row.from[0] ? package.string() + row.from : "");
    const std::string fingerprint = row.named ? s_keys->fingerprints.at(*row.named) : "";
    const bool known = row.named && row.outcome != SignatureOutcome::UnknownKey;
    const std::string userId = known ? s_keys->userIds.at(*row.named) : "";
    EXPECT_EQ(check.fingerprint, fingerprint);
    EXPECT_EQ(check.userId, userId);
    const std::string text = DescribeSignature(check, row.required);
    EXPECT_NE(text.find(fingerprint), std::string::npos) << text;
    EXPECT_NE(text.find(userId), std::string::npos) << text;
    EXPECT_EQ(check.problem.empty(), row.outcome != SignatureOutcome::Unverifiable) << check.problem;
    if (!row.packageChangedAfterSigning)
    {
        EXPECT_EQ(check.sha256, kPackageSha256);
    }

    const bool required = SignatureRequired(row.required);
    EXPECT_EQ(SignatureAllowsPackage(check.outcome, required), row.allowed);
    EXPECT_EQ(DescribeSignature(check, required).starts_with("Refused: "), !row.allowed)
        << DescribeSignature(check, required);
    EXPECT_STREQ(SignatureStatusWord(check.outcome), row.word);

    // Nothing of the check's own GnuPG home is left: no folder, no agent.
    EXPECT_TRUE(fs::is_empty(m_temporary));
    EXPECT_EQ(ProcessesNaming(m_temporary.string()), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(PackageSignatureRows, PackageSignatureTest, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<SignatureRow>& info) { return CaseName(info.param.name); });

// RQ880_REQUIRE_SIGNATURE=1 requires a signature as the flag does; any other
// value, or none, leaves it to the flag.
TEST(PackageSignatureRequired, FromTheFlagOrTheEnvironment)
{
    struct Case
    {
        bool flag;
        std::optional<std::string> variable;
        bool required;
    };
    const Case cases[] = {
        {false, std::nullopt, false}, {true, std::nullopt, true}, {false, "1", true}, {true, "1", true},
        {false, "0", false},          {false, "", false},         {false, "yes", false},
    };
    for (const Case& one : cases)
    {
        const ScopedEnvironment variable(kRequireSignatureVariable, one.variable);
        EXPECT_EQ(SignatureRequired(one.flag), one.required)
            << "flag " << one.flag << ", variable " << one.variable.value_or("(unset)");
    }
}

// The trusted key files: *.asc and *.gpg of the system's folder, then of the
// user's, each in name order; nothing else.
TEST(PackageSignatureKeyFiles, TheSystemsThenTheUsers)
{
    const TempFolder system;
    const TempFolder dataHome;
    const ScopedEnvironment dataHomeScope("XDG_DATA_HOME", dataHome.Str());
    for (const char* name : {"b.gpg", "a.asc", "notes.txt", "key.asc.bak", ".hidden.asc"})
        system.WriteFile(name, "x");
    fs::create_directories(system.Path() / "folder.gpg");
    const fs::path user = dataHome.WriteFile("rq880/keys/c.asc", "x");

    CPackageSignature checker;
    EXPECT_EQ(checker.SystemKeysFolder(), "/usr/share/rq880/keys");
    EXPECT_EQ(CPackageSignature::UserKeysFolder(), (dataHome.Path() / "rq880" / "keys").string());
    checker.SetSystemKeysFolder(system.Str());
    const std::vector<std::string> expected = {(system.Path() / "a.asc").string(), (system.Path() / "b.gpg").string(),
                                               user.string()};
    EXPECT_EQ(checker.TrustedKeyFiles(), expected);
}
} // namespace
