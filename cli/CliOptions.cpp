/*
 * Turns the argument list into CliOptions in two passes. The first pass walks the arguments once,
 * looks each option up in CliOptionTable by name or alias, takes its value inline after '=' or
 * from the next argument, and files it with Store. Anything that is not an option is kept as a
 * positional word. The second pass starts once the first word has chosen the command: it checks
 * the operand, which options go with that command, the adapter choice and the number options,
 * whose texts NumberTexts held until then. Check keeps only the first problem, so the message
 * names the earliest fault in this order.
 */
#include "cli/CliOptions.h"

#include "cli/CliOptionTable.h"

#include <cstdlib>

namespace
{
// Returns condition unchanged so callers can test it; a false condition records text only when no
// problem is set yet, so later checks never overwrite the first message.
bool Check(bool condition, std::string& problem, const std::string& text)
{
    if (!condition && problem.empty())
        problem = text;
    return condition;
}

// A whole number from first to last, or nothing.
std::optional<long> Number(const std::string& text, long first, long last)
{
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    // strtol skips leading blanks and takes a sign, so " 7" and "+7" pass, while "7s" leaves end
    // on 's' and fails; empty text is refused first because strtol would read it as 0; "0" for
    // --jobs fails the bounds.
    if (text.empty() || !end || *end != '\0' || number < first || number > last)
        return std::nullopt;
    return number;
}

// The values of the options that take a number, checked once the command
// is known.
struct NumberTexts
{
    // An empty text means the option was not given.
    std::string jobs;
    std::string canary;
    std::string maxFailures;
    std::string timeout;
};

// Puts an option's value (empty for a switch) where it belongs.
void Store(CliOptions& options, NumberTexts& numbers, CliOption option, const std::string& value)
{
    // Switches set their flag and ignore value; a repeated option overwrites, so the last one
    // wins. The four number options keep only their text here, because their ranges and the need
    // for --adapters are checked after the command is known.
    switch (option)
    {
    case CliOption::Adapter:
        options.adapter = value;
        return;
    case CliOption::Adapters:
        options.adaptersFile = value;
        return;
    case CliOption::Jobs:
        numbers.jobs = value;
        return;
    case CliOption::Canary:
        numbers.canary = value;
        return;
    case CliOption::MaxFailures:
        numbers.maxFailures = value;
        return;
    case CliOption::Timeout:
        numbers.timeout = value;
        return;
    case CliOption::LogFolder:
        options.logFolder = value;
        return;
    case CliOption::PasswordFile:
        options.passwordFile = value;
        return;
    case CliOption::BootRom:
        options.bootRom = true;
        return;
    case CliOption::Firmware:
        options.firmware = true;
        return;
    case CliOption::Backup:
        options.backupArchive = value;
        return;
    case CliOption::Package:
        options.package = value;
        return;
    case CliOption::RequireSignature:
        options.requireSignature = true;
        return;
    case CliOption::Yes:
        options.yes = true;
        return;
    case CliOption::Quiet:
        options.quiet = true;
        return;
    case CliOption::Verbose:
        options.verbose = true;
        return;
    case CliOption::Json:
        options.json = true;
        return;
    case CliOption::Help:
        options.help = true;
        return;
    }
}
} // namespace

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& problem)
{
    CliOptions options;
    std::vector<std::string> positional;
    std::vector<const CliOptionSpec*> given;
    NumberTexts numbers;
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // Only a word starting with "--" is split, at its first '=': "--adapter=lab-7:21" gives
        // name "--adapter" and value "lab-7:21".
        if (name.rfind("--", 0) == 0)
        {
            if (const auto equals = name.find('='); equals != std::string::npos)
            {
                inlineValue = name.substr(equals + 1);
                name.resize(equals);
            }
        }
        // Refused before the table lookup, in its --password=... form as well.
        if (name == "--password")
        {
            problem = "the password is never taken from the command line: set RQ880_PASSWORD, give "
                      "--password-file FILE, or answer the prompt on a terminal";
            return std::nullopt;
        }
        const CliOptionSpec* spec = FindCliOption(name);
        if (!spec)
        {
            // A lone "-" and words not starting with '-' are positional; anything else missing
            // from the table is an unknown option.
            if (name.size() > 1 && name[0] == '-')
            {
                problem = "unknown option " + name;
                return std::nullopt;
            }
            positional.push_back(args[i]);
            continue;
        }
        given.push_back(spec);
        std::string value;
        if (spec->argument.empty())
        {
            if (inlineValue)
            {
                problem = name + " takes no value";
                return std::nullopt;
            }
        }
        else
        {
            // An inline value wins; otherwise the next argument is taken whatever it looks like.
            // An empty inline value ("--adapter=") and a missing next argument are both refused.
            if (inlineValue)
                value = *inlineValue;
            else if (i + 1 < args.size())
                value = args[++i];
            if (value.empty())
            {
                problem = name + " needs a value";
                return std::nullopt;
            }
        }
        Store(options, numbers, spec->option, value);
    }
    // --help skips the command and every later check, so positional words beside it are accepted.
    if (options.help)
        return options;

    if (positional.empty())
    {
        problem = "no command given";
        return std::nullopt;
    }
    const CliCommandSpec* command = FindCliCommand(positional.front());
    if (!command)
    {
        problem = "unknown command " + positional.front();
        return std::nullopt;
    }
    options.command = command->command;
    positional.erase(positional.begin());

    const std::string word = command->word;
    // A command takes an operand when its operand text is not empty; the one word left becomes the
    // restore file for restore and the archive for any other such command.
    const bool takesOperand = *command->operand != '\0';
    if (takesOperand && positional.size() == 1)
        (options.command == CliCommand::Restore ? options.restoreFile : options.backupArchive) = positional.front();
    // With an operand, zero or two words both give "WORD needs exactly one OPERAND"; without one,
    // the first extra word is named.
    Check(takesOperand ? positional.size() == 1 : positional.empty(), problem,
          takesOperand ? word + " needs exactly one " + command->operand
                       : "unexpected argument " + (positional.empty() ? std::string() : positional.front()));
    for (const CliOptionSpec* spec : given)
        Check(spec->commands & CommandBit(options.command), problem,
              spec->name + " goes with " + DescribeCommands(spec->commands) + ", not with " + word);
    if (command->talksToAdapter)
    {
        Check(!options.adapter.empty() || !options.adaptersFile.empty(), problem,
              word + " needs --adapter NAME[:PORT] or --adapters FILE");
        Check(options.adapter.empty() || options.adaptersFile.empty(), problem,
              "--adapter and --adapters exclude each other");
    }
    if (!numbers.jobs.empty())
    {
        const auto count = Number(numbers.jobs, 1, kMaxJobs);
        Check(count.has_value(), problem, "--jobs takes a number from 1 to " + std::to_string(kMaxJobs));
        // A bad value leaves jobs at its default of 4, but the problem is set, so the options are
        // not returned.
        options.jobs = static_cast<int>(count.value_or(options.jobs));
        Check(options.Fleet(), problem, "--jobs goes with --adapters");
    }
    // A staged roll-out counts adapters of the fleet file.
    const auto fleetCount = [&](const std::string& text, const char* name, int& out) {
        if (text.empty())
            return;
        const auto count = Number(text, 1, kMaxFleetCount);
        Check(count.has_value(), problem,
              std::string(name) + " takes a number from 1 to " + std::to_string(kMaxFleetCount));
        // A bad value stores 0, which reads as none or no limit, but the problem set above makes
        // the parse fail anyway.
        out = static_cast<int>(count.value_or(0));
        Check(options.Fleet(), problem, std::string(name) + " goes with --adapters");
    };
    fleetCount(numbers.canary, "--canary", options.canary);
    fleetCount(numbers.maxFailures, "--max-failures", options.maxFailures);
    if (!numbers.timeout.empty())
    {
        const auto seconds = Number(numbers.timeout, 1, kMaxTimeoutSeconds);
        Check(seconds.has_value(), problem,
              "--timeout takes a number of seconds from 1 to " + std::to_string(kMaxTimeoutSeconds));
        // Unlike the other number options, --timeout is allowed without a fleet.
        options.timeoutSeconds = seconds.value_or(options.timeoutSeconds);
    }
    Check(!(options.quiet && options.verbose), problem, "--quiet and --verbose exclude each other");
    if (!problem.empty())
        return std::nullopt;
    return options;
}
