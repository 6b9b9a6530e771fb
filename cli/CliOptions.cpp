#include "cli/CliOptions.h"

#include "cli/ExitStatus.h"

#include <cstdlib>

namespace
{
// A day: no operation on an adapter needs more, and the limit stays a limit.
constexpr long kMaxTimeoutSeconds = 86400;

struct CommandWord
{
    CliCommand command;
    const char* word;
};
constexpr CommandWord kCommands[] = {
    {CliCommand::Verify, "verify"},   {CliCommand::Versions, "versions"}, {CliCommand::Backup, "backup"},
    {CliCommand::Update, "update"},   {CliCommand::Restore, "restore"},
};

// Options that take a value: where each value goes.
std::string* ValueOption(CliOptions& options, const std::string& name)
{
    if (name == "--adapter")
        return &options.adapter;
    if (name == "--adapters")
        return &options.adaptersFile;
    if (name == "--log-dir")
        return &options.logFolder;
    if (name == "--password-file")
        return &options.passwordFile;
    if (name == "--package")
        return &options.package;
    if (name == "--backup")
        return &options.backupFile;
    return nullptr;
}

bool* FlagOption(CliOptions& options, const std::string& name)
{
    if (name == "--boot-rom")
        return &options.bootRom;
    if (name == "--firmware")
        return &options.firmware;
    if (name == "--yes")
        return &options.yes;
    if (name == "--quiet")
        return &options.quiet;
    if (name == "--verbose")
        return &options.verbose;
    if (name == "--json")
        return &options.json;
    if (name == "--help" || name == "-h")
        return &options.help;
    return nullptr;
}

bool Check(bool condition, std::string& problem, const std::string& text)
{
    if (!condition && problem.empty())
        problem = text;
    return condition;
}
} // namespace

const char* CommandName(CliCommand command)
{
    for (const CommandWord& entry : kCommands)
    {
        if (entry.command == command)
            return entry.word;
    }
    return "";
}

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& problem)
{
    CliOptions options;
    std::vector<std::string> positional;
    std::string jobs;
    std::string timeout;
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        if (name.rfind("--", 0) == 0)
        {
            if (const auto equals = name.find('='); equals != std::string::npos)
            {
                inlineValue = name.substr(equals + 1);
                name.resize(equals);
            }
        }
        if (name == "--password")
        {
            problem = "the password is never taken from the command line: set RQ880_PASSWORD, give "
                      "--password-file FILE, or answer the prompt on a terminal";
            return std::nullopt;
        }
        std::string* value = name == "--jobs" ? &jobs : name == "--timeout" ? &timeout : ValueOption(options, name);
        if (value)
        {
            if (inlineValue)
                *value = *inlineValue;
            else if (i + 1 < args.size())
                *value = args[++i];
            else
            {
                problem = name + " needs a value";
                return std::nullopt;
            }
            if (value->empty())
            {
                problem = name + " needs a value";
                return std::nullopt;
            }
            continue;
        }
        if (bool* flag = FlagOption(options, name))
        {
            if (inlineValue)
            {
                problem = name + " takes no value";
                return std::nullopt;
            }
            *flag = true;
            continue;
        }
        if (name.size() > 1 && name[0] == '-')
        {
            problem = "unknown option " + name;
            return std::nullopt;
        }
        positional.push_back(args[i]);
    }
    if (options.help)
        return options;

    if (positional.empty())
    {
        problem = "no command given";
        return std::nullopt;
    }
    for (const CommandWord& entry : kCommands)
    {
        if (positional.front() == entry.word)
            options.command = entry.command;
    }
    if (options.command == CliCommand::None)
    {
        problem = "unknown command " + positional.front();
        return std::nullopt;
    }
    positional.erase(positional.begin());

    const CliCommand command = options.command;
    const bool takesArchive = command == CliCommand::Backup || command == CliCommand::Restore;
    if (takesArchive && positional.size() == 1)
        options.archive = positional.front();
    Check(takesArchive ? positional.size() == 1 : positional.empty(), problem,
          takesArchive ? std::string(CommandName(command)) + " needs exactly one FILE.zip"
                       : "unexpected argument " + (positional.empty() ? std::string() : positional.front()));
    if (command == CliCommand::Versions)
        Check(options.adapter.empty() && options.adaptersFile.empty(), problem, "versions talks to no adapter");
    else
    {
        Check(!options.adapter.empty() || !options.adaptersFile.empty(), problem,
              std::string(CommandName(command)) + " needs --adapter NAME[:PORT] or --adapters FILE");
        Check(options.adapter.empty() || options.adaptersFile.empty(), problem,
              "--adapter and --adapters exclude each other");
    }
    if (!jobs.empty())
    {
        char* end = nullptr;
        const long count = std::strtol(jobs.c_str(), &end, 10);
        Check(end && *end == '\0' && count >= 1 && count <= 64, problem, "--jobs takes a number from 1 to 64");
        options.jobs = static_cast<int>(count);
        Check(options.Fleet(), problem, "--jobs goes with --adapters");
    }
    if (!timeout.empty())
    {
        char* end = nullptr;
        const long seconds = std::strtol(timeout.c_str(), &end, 10);
        Check(end && *end == '\0' && seconds >= 1 && seconds <= kMaxTimeoutSeconds, problem,
              "--timeout takes a number of seconds from 1 to " + std::to_string(kMaxTimeoutSeconds));
        options.timeoutSeconds = seconds;
        Check(command != CliCommand::Versions, problem, "versions talks to no adapter: --timeout goes with the others");
    }
    Check(command == CliCommand::Update || (!options.bootRom && !options.firmware && options.backupFile.empty()),
          problem, "--boot-rom, --firmware and --backup go with update");
    Check(command == CliCommand::Update || command == CliCommand::Versions || options.package.empty(), problem,
          "--package goes with update and versions");
    Check(!(options.quiet && options.verbose), problem, "--quiet and --verbose exclude each other");
    if (!problem.empty())
        return std::nullopt;
    return options;
}

std::string CliHelpText()
{
    std::string text =
        "Usage:\n"
        "  rq880 verify   --adapter NAME[:PORT]\n"
        "  rq880 versions [--package FILE]\n"
        "  rq880 backup   --adapter NAME[:PORT] FILE.zip\n"
        "  rq880 update   --adapter NAME[:PORT] [--boot-rom] [--firmware] [--backup FILE.zip] [--package FILE]\n"
        "  rq880 restore  --adapter NAME[:PORT] FILE.zip\n"
        "  (each with --adapters FILE in place of --adapter for a fleet)\n"
        "\n"
        "Maintains the system software of RQ880 GPIB-LAN adapters over FTP, with the same procedures as the\n"
        "update wizard. The administrator's password comes from the environment variable RQ880_PASSWORD,\n"
        "from --password-file, or from a prompt without echo when standard input is a terminal.\n"
        "\n"
        "Options:\n"
        "  --adapter NAME[:PORT]   the adapter's network name or address (port 21 unless given)\n"
        "  --adapters FILE         a fleet: one NAME[:PORT] a line, optionally a password file as second\n"
        "                          column; '#' starts a comment\n"
        "  --jobs N                adapters of a fleet worked on at once (default 4)\n"
        "  --timeout SECONDS       the most one adapter's command may take as a whole, its logins,\n"
        "                          listings, transfers and waits together (default " +
        std::to_string(kDefaultOperationTime.count()) +
        ", as in the wizard);\n"
        "                          a listing or a transfer also fails when it averages less than 4 KiB\n"
        "                          a second over a minute\n"
        "  --log-dir DIR           where each adapter of a fleet gets its log, DIR/ADAPTER.log\n"
        "                          (default ./rq880-logs)\n"
        "  --password-file FILE    read the administrator's password from FILE: a regular file of at most\n"
        "                          1024 bytes holding the password alone on one line, best readable by\n"
        "                          you only (a warning otherwise)\n"
        "  --package FILE          the update package; without it, v*.zip beside the program\n"
        "                          (installed: in ~/.local/share/rq880/)\n"
        "  --boot-rom              update the boot ROM\n"
        "  --firmware              update the run-time firmware\n"
        "                          (update without either installs what is newer in the package)\n"
        "  --backup FILE.zip       back the adapter up into FILE.zip before the update\n"
        "  --yes                   answer yes to the confirmation of an update or a restore\n"
        "  --quiet                 no progress and no result lines; errors only\n"
        "  --verbose               also show the FTP commands as sent (the password masked)\n"
        "  --json                  one JSON object on standard output at the end (for a fleet, one JSON\n"
        "                          array with an object per adapter), nothing else on standard output\n"
        "  --help                  this text\n"
        "\n"
        "In FILE.zip, {adapter} stands for the adapter's name (':' as '_') and {date} for today's date\n"
        "(UTC, YYYY-MM-DD).\n"
        "\n"
        "Exit status:\n";
    for (const ExitStatusInfo& info : ExitStatuses())
    {
        std::string number = std::to_string(static_cast<int>(info.status));
        text += "  " + number + std::string(5 - number.size(), ' ') + info.description + "\n";
    }
    text += "  A fleet ends with the status of the first adapter in FILE that failed.\n";
    return text;
}
