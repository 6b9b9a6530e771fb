/*
 * Builds, on first use, the table of rq880's options and looks options up in it by name or alias.
 * Each entry carries its names, operand, the set of commands it applies to, its place in the
 * synopsis, a short usage text and a roff text. Defaults quoted in the texts (job count, time-out,
 * log folder) are read from a default-built CliOptions, so the texts follow those values.
 */
#include "cli/CliOptionTable.h"

#include "cli/CliOptions.h"

namespace
{
// Plain text in a roff page: a hyphen would be set as a hyphen, not as the
// minus that a command line has.
std::string Roff(std::string text)
{
    // Each '-' becomes "\-". The search then resumes two characters on, past the inserted
    // backslash and the hyphen, so a hyphen already replaced is not found again: "a-b-c" becomes
    // "a\-b\-c".
    for (std::size_t at = text.find('-'); at != std::string::npos; at = text.find('-', at + 2))
        text.replace(at, 1, "\\-");
    return text;
}

std::vector<CliOptionSpec> MakeTable()
{
    // A default-built CliOptions, so every default quoted below is the value CliOptions holds by
    // default.
    const CliOptions defaults;
    const std::string jobs = std::to_string(defaults.jobs);
    const std::string timeout = std::to_string(defaults.timeoutSeconds);
    const CliCommandSet all = AllCommands();
    const CliCommandSet adapter = AdapterCommands();
    const CliCommandSet update = CommandBit(CliCommand::Update);
    // The package options apply to versions as well as update; --boot-rom, --firmware and --backup
    // apply to update alone.
    const CliCommandSet package = update | CommandBit(CliCommand::Versions);
    // What a staged roll-out protects the rest of a fleet from: software
    // replaced on the adapter. A backup changes nothing there.
    const CliCommandSet history = CommandBit(CliCommand::History);
    const CliCommandSet staged = update | CommandBit(CliCommand::Restore);
    // Entries are built in the order listed, and FindCliOption returns the first match. --timeout
    // quotes kMaxTimeoutSeconds and the default. --log-dir passes its default folder through Roff
    // so a hyphen in it prints as a minus. The longer roff texts are raw strings so that their
    // request lines (.B, .IR, .BR) begin at a line's start.
    return {
        {CliOption::Adapter, "--adapter", "", "NAME[:PORT]", adapter | history, InSynopsis::Required,
         "the adapter's network name or address (port 21 unless given);\n"
         "for history, the adapter whose records are shown",
         "The adapter's network name or address; port 21 unless given. An IPv6 address goes in brackets.\n"
         "With\n.BR history ,\nthe adapter whose records are shown, as it was named (letter case aside).\n",
         history},
        {CliOption::Adapters, "--adapters", "", "FILE", adapter, InSynopsis::No,
         "a fleet: one NAME[:PORT] a line, optionally a password file as second\n"
         "column; '#' starts a comment",
         R"roff(A fleet: one adapter a line,
.IR NAME [: PORT ],
optionally followed by the name of a file that holds that adapter's password. A
.B #
starts a comment. Adapters without a password file use the password from
.BR \-\-password\-file ,
.B RQ880_PASSWORD
or the prompt.
)roff"},
        {CliOption::Jobs, "--jobs", "", "N", adapter, InSynopsis::No,
         "adapters of a fleet worked on at once (default " + jobs + ")",
         "How many adapters of a fleet are worked on at once (default " + jobs +
             "), each in a thread of its own.\n"},
        {CliOption::Canary, "--canary", "", "N", staged, InSynopsis::No,
         "a staged roll-out: the first N adapters of the fleet file alone, the\n"
         "rest only when all N ended well (exit status 0)",
         R"roff(A staged roll-out: the first
.I N
adapters of the fleet file are worked on alone (still
.B \-\-jobs
at a time), and the rest only when every one of them ended well (exit status 0: updated, and seen
back with the versions that were installed). Otherwise none of the rest is started: the table says
.B "not started: canary failed"
for each, and
.B rq880
ends with exit status 10.
)roff"},
        {CliOption::MaxFailures, "--max-failures", "", "M", staged, InSynopsis::No,
         "no adapter of the fleet is started once M have failed (those under\n"
         "way finish)",
         R"roff(No adapter of the fleet is started once
.I M
adapters have failed; those under way finish. The table says
.BI "not started: " M " failures"
for each adapter left, and
.B rq880
ends with exit status 10.
)roff"},
        {CliOption::Timeout, "--timeout", "", "SECONDS", adapter, InSynopsis::No,
         "the most one adapter's command may take as a whole, its logins,\n"
         "listings, transfers and waits together (default " +
             timeout +
             ", as in the wizard);\n"
             "a listing or a transfer also fails when it averages less than 4 KiB\n"
             "a second over a minute",
         "The most one adapter's command may take as a whole (1 to " + std::to_string(kMaxTimeoutSeconds) +
             "; default " + timeout +
             ", the wizard's): the\n"
             "verification and the operation, every login, listing, transfer and wait. For a fleet, each "
             "adapter's.\n"},
        {CliOption::LogFolder, "--log-dir", "", "DIR", all, InSynopsis::No,
         "where each adapter of a fleet gets its log, DIR/ADAPTER.log\n"
         "(default ./" +
             defaults.logFolder + ")",
         R"roff(Where each adapter of a fleet gets its log,
.IR DIR / ADAPTER .log
(':' in the name as '_'); default
.IR ./)roff" + Roff(defaults.logFolder) +
             R"roff( .
DIR must be a folder of the user's own (made owner-only when missing); a link in its place, or a
folder that belongs to another user, is refused before anything is sent. A log is never written
through a link, and a file of another user's at a log's name is left alone (that adapter fails).
)roff"},
        {CliOption::PasswordFile, "--password-file", "", "FILE", all, InSynopsis::No,
         "read the administrator's password from FILE: a regular file of at most\n"
         "1024 bytes holding the password alone on one line, best readable by\n"
         "you only (a warning otherwise)",
         R"roff(Read the administrator's password from
.IR FILE :
a regular file of at most 1024 bytes that holds the password alone, on one line (a line break at its
end is no part of it). A pipe, a device, a larger file or one of several lines is refused without
waiting on it. A file that others may read or write is used, with a warning (chmod 600 it). The same
holds for the password files of a fleet file.
)roff"},
        {CliOption::BootRom, "--boot-rom", "", "", update, InSynopsis::Optional, "update the boot ROM",
         "Update the boot ROM.\n"},
        {CliOption::Firmware, "--firmware", "", "", update, InSynopsis::Optional,
         "update the run-time firmware\n"
         "(update without either installs what is newer in the package)",
         "Update the run-time firmware.\n"},
        {CliOption::Backup, "--backup", "", "FILE.zip", update, InSynopsis::Optional,
         "back the adapter up into FILE.zip before the update",
         R"roff(Back the adapter up into
.I FILE.zip
before the update.
)roff"},
        {CliOption::Package, "--package", "", "FILE", package, InSynopsis::Optional,
         "the update package; without it, v*.zip beside the program\n"
         "(installed: in ~/.local/share/rq880/)",
         R"roff(The update package to use. Its signature is looked for beside it,
.IB FILE .sig
or
.IB FILE .asc
(see
.BR "THE PACKAGE'S SIGNATURE" ).
)roff"},
        {CliOption::RequireSignature, "--require-signature", "", "", package, InSynopsis::Optional,
         "refuse an update package that is not signed by a trusted key\n"
         "(as RQ880_REQUIRE_SIGNATURE=1 does)",
         R"roff(Refuse an update package without a signature, as
.B RQ880_REQUIRE_SIGNATURE=1
does. A package whose signature is bad, made by a key that is not trusted, expired or revoked is
refused in any case.
)roff"},
        {CliOption::Yes, "--yes", "", "", all, InSynopsis::No,
         "answer yes to the confirmation of an update or a restore",
         "Answer yes to the confirmation of an update or a restore.\n"},
        {CliOption::Quiet, "--quiet", "", "", all, InSynopsis::No, "no progress and no result lines; errors only",
         "No progress and no result lines; only errors (on standard error).\n"},
        {CliOption::Verbose, "--verbose", "", "", all, InSynopsis::No,
         "also show the FTP commands as sent (the password masked)",
         R"roff(Also show every line on the FTP control connection: the commands as sent
.RB ( > ,
the password as
.BR "PASS ****" )
and the replies
.RB ( < ).
)roff"},
        {CliOption::Json, "--json", "", "", all, InSynopsis::No,
         "one JSON object on standard output at the end (for a fleet, one JSON\n"
         "array with an object per adapter; for history, one JSON array of its\n"
         "records), nothing else on standard output",
         R"roff(One JSON object on standard output at the end, and nothing else there: operation, adapter, status
and outcome, versions_before, versions_after, package_versions, package, package_sha256, signature
(status: good, bad, unknown\-key, expired, revoked or unsigned; signer; fingerprint; or null when no
package was checked), steps (step, outcome,
message; a step's outcome is done, failed or unverified), check, archive, messages, log,
unfinished_update (operation, began, setup_copy, or null). For a fleet, one JSON array with one such object per
adapter, in the order of the fleet file; an adapter a staged roll-out left out has status 10, outcome
stopped and the reason as its message. For
.BR history ,
one JSON array of the history's records as the file holds them.
)roff"},
        {CliOption::Help, "--help", "-h", "", all, InSynopsis::No, "this text",
         "Prints the usage, the options and the exit statuses.\n"},
    };
}
} // namespace

const std::vector<CliOptionSpec>& CliOptionTable()
{
    // A function-local static: built on the first call, initialised only once even when first
    // reached from several threads, and the same vector afterwards. So the pointers that
    // FindCliOption returns stay valid.
    static const std::vector<CliOptionSpec> table = MakeTable();
    return table;
}

const CliOptionSpec* FindCliOption(std::string_view name)
{
    for (const CliOptionSpec& spec : CliOptionTable())
    {
        // An empty alias is skipped so that an empty name never matches; --help is the only entry
        // with an alias, -h.
        if (name == spec.name || (!spec.alias.empty() && name == spec.alias))
            return &spec;
    }
    // An unknown name gives null.
    return nullptr;
}
