#include "files/PackageSignature.h"

#include "files/FileDescriptor.h"
#include "files/GpgmeHandles.h"
#include "files/Sha256.h"
#include "files/TemporaryGnupgHome.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// The binary signature first: of two, it is the one whose signer is shown.
constexpr const char* kSignatureSuffixes[] = {".sig", ".asc"};

// What the check's GnuPG is told: the keys marked trusted below are all that
// count, no key is looked for anywhere else, and no agent is started (a
// signature is checked without one).
constexpr char kConfiguration[] = "trust-model pgp\n"
                                  "no-autostart\n"
                                  "no-auto-key-retrieve\n"
                                  "auto-key-locate local\n";

// Whether something is at the path (a dangling link or a file that cannot be
// read counts: it is there, and checking it fails).
bool IsThere(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

bool IsKeyFileName(const std::string& name)
{
    return name.size() > 4 && name.front() != '.' &&
           (name.ends_with(".asc") || name.ends_with(".gpg"));
}

// A fingerprint as GnuPG prints it; anything else never reaches gpg.conf.
bool IsFingerprint(const char* text)
{
    const std::size_t length = std::strlen(text);
    return length >= 32 && length <= 64 &&
           std::all_of(text, text + length, [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

std::string BaseName(const std::string& path)
{
    return fs::path(path).filename().string();
}

SignatureCheck Unverifiable(const std::string& signatureFile, std::string problem)
{
    SignatureCheck check;
    check.outcome = SignatureOutcome::Unverifiable;
    check.signatureFile = signatureFile;
    check.problem = std::move(problem);
    return check;
}

// Opens a file to be read whole by GnuPG: a regular file, or a link to one.
Result<CFileDescriptor> OpenRegularFile(const std::string& path)
{
    CFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen())
        return MakeFailure(FailureKind::LocalFile, std::strerror(errno)).Within("Cannot read " + path);
    struct stat info;
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return MakeFailure(FailureKind::LocalFile, path + " is not a file");
    return file;
}

OwnedGpgmeData DataFrom(const CFileDescriptor& file)
{
    gpgme_data_t data = nullptr;
    if (gpgme_data_new_from_fd(&data, file.Get()) != 0)
        return AdoptGpgmeData();
    return AdoptGpgmeData(data);
}

// Imports the keys of one file; the fingerprints of those imported.
void ImportKeyFile(gpgme_ctx_t context, const std::string& path, std::vector<std::string>& fingerprints)
{
    const Result<CFileDescriptor> file = OpenRegularFile(path);
    if (!file)
        return;
    const OwnedGpgmeData keys = DataFrom(*file);
    if (!keys || gpgme_op_import(context, keys.get()) != 0)
        return;
    const gpgme_import_result_t result = gpgme_op_import_result(context);
    for (gpgme_import_status_t key = result ? result->imports : nullptr; key; key = key->next)
    {
        if (key->result == 0 && key->fpr && IsFingerprint(key->fpr) &&
            std::find(fingerprints.begin(), fingerprints.end(), key->fpr) == fingerprints.end())
            fingerprints.emplace_back(key->fpr);
    }
}

// One signature, as GnuPG judged it. Only a fully valid signature is good,
// and in the check's own home only the imported keys are valid.
SignatureCheck Classify(gpgme_signature_t signature)
{
    SignatureCheck check;
    const gpgme_err_code_t status = gpgme_err_code(signature->status);
    const unsigned summary = signature->summary;
    check.fingerprint = signature->fpr ? signature->fpr : "";
    if (status == GPG_ERR_BAD_SIGNATURE)
        check.outcome = SignatureOutcome::Bad;
    else if ((summary & GPGME_SIGSUM_KEY_REVOKED) || status == GPG_ERR_CERT_REVOKED)
        check.outcome = SignatureOutcome::Revoked;
    else if ((summary & GPGME_SIGSUM_KEY_MISSING) || status == GPG_ERR_NO_PUBKEY)
        check.outcome = SignatureOutcome::UnknownKey;
    else if ((summary & (GPGME_SIGSUM_KEY_EXPIRED | GPGME_SIGSUM_SIG_EXPIRED)) || status == GPG_ERR_KEY_EXPIRED ||
             status == GPG_ERR_SIG_EXPIRED)
        check.outcome = SignatureOutcome::Expired;
    else if (status == GPG_ERR_NO_ERROR && (summary & GPGME_SIGSUM_VALID))
        check.outcome = SignatureOutcome::Good;
    else if (status == GPG_ERR_NO_ERROR)
        // A sound signature by a key that is not trusted: no such key is in
        // the check's home, but should one ever be, it is still not trusted.
        check.outcome = SignatureOutcome::UnknownKey;
    else
    {
        check.outcome = SignatureOutcome::Unverifiable;
        check.problem = gpgme_strerror(signature->status);
    }
    return check;
}

// The key that made a signature, for its fingerprint and user id.
void NameSigner(gpgme_ctx_t context, SignatureCheck& check)
{
    if (check.fingerprint.empty())
        return;
    gpgme_key_t found = nullptr;
    if (gpgme_get_key(context, check.fingerprint.c_str(), &found, 0) != 0)
        return;
    const OwnedGpgmeKey key = AdoptGpgmeKey(found);
    if (key->fpr)
        check.fingerprint = key->fpr;
    if (key->uids && key->uids->uid)
        check.userId = key->uids->uid;
}

// The outcome of a file with several signatures (see the header).
SignatureCheck Combine(std::vector<SignatureCheck> signatures)
{
    for (const SignatureOutcome refusing : {SignatureOutcome::Bad, SignatureOutcome::Revoked})
    {
        const auto found = std::find_if(signatures.begin(), signatures.end(),
                                        [refusing](const SignatureCheck& one) { return one.outcome == refusing; });
        if (found != signatures.end())
            return *found;
    }
    const auto good = std::find_if(signatures.begin(), signatures.end(),
                                   [](const SignatureCheck& one) { return one.outcome == SignatureOutcome::Good; });
    return good != signatures.end() ? *good : signatures.front();
}

SignatureCheck VerifyFile(gpgme_ctx_t context, const std::string& package, const std::string& signatureFile)
{
    const Result<CFileDescriptor> signatureData = OpenRegularFile(signatureFile);
    if (!signatureData)
        return Unverifiable(signatureFile, signatureData.error().Text());
    const Result<CFileDescriptor> packageData = OpenRegularFile(package);
    if (!packageData)
        return Unverifiable(signatureFile, packageData.error().Text());
    const OwnedGpgmeData signature = DataFrom(*signatureData);
    const OwnedGpgmeData signedText = DataFrom(*packageData);
    if (!signature || !signedText)
        return Unverifiable(signatureFile, "Out of memory");

    const gpgme_error_t error = gpgme_op_verify(context, signature.get(), signedText.get(), nullptr);
    const gpgme_verify_result_t result = gpgme_op_verify_result(context);
    std::vector<SignatureCheck> signatures;
    for (gpgme_signature_t one = result ? result->signatures : nullptr; one; one = one->next)
        signatures.push_back(Classify(one));
    if (signatures.empty())
        return Unverifiable(signatureFile, BaseName(signatureFile) + " holds no signature" +
                                               (error ? std::string(" (") + gpgme_strerror(error) + ")" : ""));

    SignatureCheck check = Combine(std::move(signatures));
    check.signatureFile = signatureFile;
    switch (check.outcome)
    {
    case SignatureOutcome::Good:
        if (error)
            return Unverifiable(signatureFile, BaseName(signatureFile) + ": " + gpgme_strerror(error));
        NameSigner(context, check);
        break;
    case SignatureOutcome::Expired:
    case SignatureOutcome::Revoked:
        NameSigner(context, check);
        break;
    case SignatureOutcome::UnknownKey:
        break;
    case SignatureOutcome::Unverifiable:
        check.problem = BaseName(signatureFile) + ": " + check.problem;
        check.fingerprint.clear();
        break;
    case SignatureOutcome::Bad:
    case SignatureOutcome::Unsigned:
        // Whose key a signature that does not match names says nothing.
        check.fingerprint.clear();
        break;
    }
    return check;
}

// Every signature file of the package checked in one home of its own.
SignatureCheck VerifyFiles(const std::string& package, const std::vector<std::string>& signatureFiles,
                           const std::vector<std::string>& keyFiles)
{
    const std::string& first = signatureFiles.front();
    if (!GpgmeReady())
        return Unverifiable(first, "GPGME is older than the program needs");
    if (const gpgme_error_t error = gpgme_engine_check_version(GPGME_PROTOCOL_OpenPGP))
        return Unverifiable(first, std::string("GnuPG (gpg) cannot be used: ") + gpgme_strerror(error));

    // Declared before the context, so that the context goes first.
    const CTemporaryGnupgHome home;
    if (!home.Made())
        return Unverifiable(first, "Cannot make " + home.Made().error().Text());
    if (const Result<> written = home.WriteFile("gpg.conf", kConfiguration); !written)
        return Unverifiable(first, "Cannot write " + written.error().Text());

    gpgme_ctx_t made = nullptr;
    if (const gpgme_error_t error = gpgme_new(&made))
        return Unverifiable(first, gpgme_strerror(error));
    const OwnedGpgmeContext context = AdoptGpgmeContext(made);
    if (const gpgme_error_t error = gpgme_set_protocol(context.get(), GPGME_PROTOCOL_OpenPGP))
        return Unverifiable(first, gpgme_strerror(error));
    if (const gpgme_error_t error =
            gpgme_ctx_set_engine_info(context.get(), GPGME_PROTOCOL_OpenPGP, nullptr, home.Path().c_str()))
        return Unverifiable(first, gpgme_strerror(error));
    gpgme_set_offline(context.get(), 1);
    gpgme_set_keylist_mode(context.get(), GPGME_KEYLIST_MODE_LOCAL);

    std::vector<std::string> trusted;
    for (const std::string& keyFile : keyFiles)
        ImportKeyFile(context.get(), keyFile, trusted);
    // Every key imported is trusted as one's own, so that GnuPG calls its
    // signatures fully valid; there are no others.
    std::string configuration = kConfiguration;
    for (const std::string& fingerprint : trusted)
        configuration += "trusted-key " + fingerprint + "\n";
    if (const Result<> written = home.WriteFile("gpg.conf", configuration); !written)
        return Unverifiable(first, "Cannot write " + written.error().Text());

    SignatureCheck outcome;
    for (const std::string& signatureFile : signatureFiles)
    {
        SignatureCheck check = VerifyFile(context.get(), package, signatureFile);
        if (check.outcome != SignatureOutcome::Good)
            return check;
        if (outcome.signatureFile.empty())
            outcome = std::move(check);
    }
    return outcome;
}

std::vector<std::string> KeyFilesIn(const std::string& folder)
{
    std::vector<std::string> files;
    if (folder.empty())
        return files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        std::error_code ignored;
        if (IsKeyFileName(it->path().filename().string()) && it->is_regular_file(ignored))
            files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}
} // namespace

std::string CPackageSignature::UserKeysFolder()
{
    const std::string data = ProgramDataFolder();
    return data.empty() ? std::string() : data + "/keys";
}

std::vector<std::string> CPackageSignature::TrustedKeyFiles() const
{
    std::vector<std::string> files = KeyFilesIn(m_systemKeysFolder);
    const std::vector<std::string> users = KeyFilesIn(UserKeysFolder());
    files.insert(files.end(), users.begin(), users.end());
    return files;
}

SignatureCheck CPackageSignature::Check(const std::string& package) const
{
    std::vector<std::string> signatureFiles;
    for (const char* suffix : kSignatureSuffixes)
    {
        if (IsThere(package + suffix))
            signatureFiles.push_back(package + suffix);
    }
    SignatureCheck check;
    if (!signatureFiles.empty())
        check = VerifyFiles(package, signatureFiles, TrustedKeyFiles());
    check.sha256 = FileSha256(package).value_or("");
    return check;
}
