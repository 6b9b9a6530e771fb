/*
 * Keeps one table of the commands and answers every lookup from it: by word, by command, as a bit
 * set of all commands or of those that talk to an adapter, and as an English list. The table's
 * order is the order the usage and the descriptions follow.
 */
#include "cli/CliCommand.h"

namespace
{
constexpr CliCommandSpec kCommands[] = {
    {CliCommand::Verify, "verify", "", true},
    {CliCommand::Versions, "versions", "", false},
    {CliCommand::Backup, "backup", "FILE.zip", true},
    {CliCommand::Update, "update", "", true},
    {CliCommand::Restore, "restore", "FILE.zip", true},
    {CliCommand::History, "history", "", false},
};
} // namespace

std::span<const CliCommandSpec> CliCommands()
{
    return kCommands;
}

const CliCommandSpec* FindCliCommand(std::string_view word)
{
    for (const CliCommandSpec& spec : kCommands)
    {
        if (word == spec.word)
            return &spec;
    }
    return nullptr;
}

CliCommandSet AdapterCommands()
{
    CliCommandSet commands = 0;
    for (const CliCommandSpec& spec : kCommands)
    {
        if (spec.talksToAdapter)
            commands |= CommandBit(spec.command);
    }
    return commands;
}

CliCommandSet AllCommands()
{
    CliCommandSet commands = 0;
    for (const CliCommandSpec& spec : kCommands)
        commands |= CommandBit(spec.command);
    return commands;
}

std::string DescribeCommands(CliCommandSet commands)
{
    std::string text;
    std::string last;
    for (const CliCommandSpec& spec : kCommands)
    {
        if (!(commands & CommandBit(spec.command)))
            continue;
        // A word is added only once a later one turns up, so the final one can be joined with
        // "and". For verify, backup and update, text becomes "verify", then "verify, backup", and
        // the return appends " and update".
        if (!last.empty())
            text += text.empty() ? last : ", " + last;
        last = spec.word;
    }
    // A set of one command leaves text empty and gives just that word; an empty set gives "".
    if (text.empty())
        return last;
    return text + " and " + last;
}

const char* CommandName(CliCommand command)
{
    for (const CliCommandSpec& spec : kCommands)
    {
        if (spec.command == command)
            return spec.word;
    }
    // A command missing from the table, None among them, gets an empty name.
    return "";
}
