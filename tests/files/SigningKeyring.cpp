/*
 * Drives the gpg command line on a private home inside a temporary folder. The constructor makes
 * the home, and every operation goes through Gpg, which puts the batch options first and throws on
 * a non-zero exit status. The destructor stops GnuPG's processes for that home. MakeKey reads the
 * new key's fingerprint from gpg's status lines, and the other calls take that fingerprint back to
 * add a subkey, export, sign or fetch the revocation certificate.
 */
#include "tests/files/SigningKeyring.h"

#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

SigningKeyring::SigningKeyring()
{
    // Only the gnupg subfolder is made here, inside m_folder, which is built before this body
    // runs; mode 0700 keeps the home the owner's alone, as GnuPG expects of a home.
    if (::mkdir(Home().c_str(), 0700) != 0)
        throw std::runtime_error("cannot make " + Home());
}

SigningKeyring::~SigningKeyring()
{
    // This runs before m_folder is destroyed, so the home still exists while its processes are
    // stopped; the exit status is not checked.
    RunProgram({"gpgconf", "--homedir", Home(), "--kill", "all"});
}

std::string SigningKeyring::Gpg(const std::vector<std::string>& arguments)
{
    // --status-fd 1 puts gpg's machine-readable status lines into the output MakeKey searches;
    // loopback pinentry takes the passphrase from the command line instead of asking for it.
    std::vector<std::string> command = {"gpg",           "--homedir", Home(), "--batch", "--no-tty",
                                        "--pinentry-mode", "loopback", "--passphrase", "",  "--status-fd",
                                        "1"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const ProgramRun run = RunProgram(command);
    if (run.status != 0)
    {
        std::string text;
        for (const std::string& part : command)
            text += part + " ";
        throw std::runtime_error(text + "failed:\n" + run.output);
    }
    return run.output;
}

std::string SigningKeyring::MakeKey(const std::string& userId, const std::string& validity, const std::string& usage)
{
    const std::string output =
        Gpg({"--faked-system-time", kKeysMadeAt, "--quick-gen-key", userId, "ed25519", usage, validity});
    std::istringstream lines(output);
    // [GNUPG:] KEY_CREATED P <fingerprint>
    for (std::string line; std::getline(lines, line);)
    {
        const std::string mark = "[GNUPG:] KEY_CREATED P ";
        // Only the status line for a primary key (type P) counts, and the fingerprint is the rest
        // of that line.
        if (line.starts_with(mark))
            return line.substr(mark.size());
    }
    throw std::runtime_error("no fingerprint for " + userId + " in:\n" + output);
}

void SigningKeyring::AddSigningSubkey(const std::string& fingerprint)
{
    Gpg({"--faked-system-time", kKeysMadeAt, "--quick-add-key", fingerprint, "ed25519", "sign", "never"});
}

std::string SigningKeyring::RevocationCertificate(const std::string& fingerprint) const
{
    // GnuPG keeps the certificate with a colon before its armour line, so
    // that it is not imported by mistake.
    const std::filesystem::path file = std::filesystem::path(Home()) / "openpgp-revocs.d" / (fingerprint + ".rev");
    std::string certificate = ReadWholeFile(file);
    const std::string guarded = ":-----BEGIN PGP PUBLIC KEY BLOCK-----";
    const std::size_t at = certificate.find(guarded);
    if (at == std::string::npos)
        throw std::runtime_error("no revocation certificate for " + fingerprint);
    // Removing that one colon turns ":-----BEGIN" into a plain armour line, so gpg will import the
    // certificate.
    return certificate.erase(at, 1);
}

void SigningKeyring::Import(const std::filesystem::path& file)
{
    Gpg({"--import", file.string()});
}

void SigningKeyring::Export(const std::string& fingerprint, const std::filesystem::path& file, bool armoured)
{
    std::vector<std::string> arguments = {"--yes", "--output", file.string()};
    if (armoured)
        arguments.push_back("--armor");
    // Options go before the --export command and its fingerprint; --yes lets an existing output
    // file be overwritten.
    arguments.insert(arguments.end(), {"--export", fingerprint});
    Gpg(arguments);
}

void SigningKeyring::Sign(const std::string& fingerprint, const std::filesystem::path& file,
                          const std::filesystem::path& signature, bool armoured, const std::string& madeAt,
                          const std::string& validity)
{
    std::vector<std::string> arguments = {"--yes", "--local-user", fingerprint, "--output", signature.string()};
    if (armoured)
        arguments.push_back("--armor");
    if (!madeAt.empty())
        arguments.insert(arguments.end(), {"--faked-system-time", madeAt});
    if (!validity.empty())
        arguments.insert(arguments.end(), {"--default-sig-expire", validity});
    arguments.insert(arguments.end(), {"--detach-sign", file.string()});
    Gpg(arguments);
}
