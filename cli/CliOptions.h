#pragma once
#include "adapter/OperationDeadline.h"

#include <optional>
#include <string>
#include <vector>

enum class CliCommand { None, Verify, Versions, Backup, Update, Restore };

// The command line of rq880, as given.
struct CliOptions
{
    CliCommand command = CliCommand::None;
    std::string adapter;      // --adapter NAME[:PORT]
    std::string adaptersFile; // --adapters FILE (a fleet)
    int jobs = 4;             // --jobs N
    std::string logFolder = "rq880-logs"; // --log-dir DIR
    std::string passwordFile; // --password-file FILE
    std::string package;      // --package FILE
    std::string archive;      // FILE.zip of backup and restore
    std::string backupFile;   // --backup FILE.zip of update
    // --timeout SECONDS: the time one adapter's command may take as a whole.
    long timeoutSeconds = kDefaultOperationTime.count();
    bool bootRom = false;     // --boot-rom
    bool firmware = false;    // --firmware
    bool yes = false;
    bool quiet = false;
    bool verbose = false;
    bool json = false;
    bool help = false;

    bool Fleet() const { return !adaptersFile.empty(); }
    // Commands that replace software on the adapter: they are confirmed.
    bool ChangesAdapter() const { return command == CliCommand::Update || command == CliCommand::Restore; }
};

// Reads the arguments (without the program's name). Returns the options,
// or nothing with problem set to what is wrong with them.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& problem);

// The text of --help: usage, every option, the exit statuses.
std::string CliHelpText();

const char* CommandName(CliCommand command);
