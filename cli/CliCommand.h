#pragma once
#include <span>
#include <string>
#include <string_view>

enum class CliCommand { None, Verify, Versions, Backup, Update, Restore, History };

// A set of commands: CommandBit(command) for each.
using CliCommandSet = unsigned;

constexpr CliCommandSet CommandBit(CliCommand command)
{
    return 1u << static_cast<unsigned>(command);
}

// A command of rq880, as the command line names it and the usage shows it.
struct CliCommandSpec
{
    CliCommand command;
    const char* word;    // "backup"
    const char* operand; // what follows the options ("FILE.zip"); empty for nothing
    bool talksToAdapter; // needs --adapter NAME[:PORT] or --adapters FILE
};

// Every command, in the order the usage lists them.
std::span<const CliCommandSpec> CliCommands();

// The command named word, or null.
const CliCommandSpec* FindCliCommand(std::string_view word);

// The commands that talk to an adapter, and every command.
CliCommandSet AdapterCommands();
CliCommandSet AllCommands();

// "update", "update and versions", "verify, backup, update and restore", in
// the order of CliCommands().
std::string DescribeCommands(CliCommandSet commands);

const char* CommandName(CliCommand command);
