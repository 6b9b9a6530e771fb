#pragma once
#include "cli/CliCommand.h"

#include <string>
#include <string_view>
#include <vector>

// Every option of rq880, once: the parser reads the command line by this
// table, and --help and the man page are written from it.
enum class CliOption
{
    Adapter,
    Adapters,
    Jobs,
    Canary,
    MaxFailures,
    Timeout,
    LogFolder,
    PasswordFile,
    BootRom,
    Firmware,
    Backup,
    Package,
    RequireSignature,
    Yes,
    Quiet,
    Verbose,
    Json,
    Help,
};

// How the usage lines show an option, for the commands that take it.
enum class InSynopsis { No, Required, Optional };

struct CliOptionSpec
{
    CliOption option;
    std::string name;       // "--adapter"
    std::string alias;      // another spelling the parser takes ("-h"), shown nowhere; empty for none
    std::string argument;   // "NAME[:PORT]"; empty for a switch
    CliCommandSet commands; // the commands that take it
    InSynopsis synopsis;
    std::string help;       // --help's text; each line break starts a line of its own in the column
    std::string manual;     // the man page's paragraph, in roff
    // Commands whose usage shows a Required option as optional instead
    // (history takes --adapter to pick one adapter's records).
    CliCommandSet optionalFor = 0;
};

// The options in the order --help and the man page list them.
const std::vector<CliOptionSpec>& CliOptionTable();

// The option spelled name (or its alias), or null.
const CliOptionSpec* FindCliOption(std::string_view name);

// The limits of the options that take a number.
inline constexpr long kMaxJobs = 64;
// --canary and --max-failures count adapters of a fleet file.
inline constexpr long kMaxFleetCount = 100000;
inline constexpr long kMaxTimeoutSeconds = 86400; // a day: no operation on an adapter needs more
