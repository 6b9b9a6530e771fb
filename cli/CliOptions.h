#pragma once
#include "adapter/OperationDeadline.h"
#include "cli/CliCommand.h"

#include <optional>
#include <string>
#include <vector>

// The command line of rq880, as given. The options are those of
// CliOptionTable; each has one field here.
struct CliOptions
{
    CliCommand command = CliCommand::None;
    std::string adapter;      // --adapter NAME[:PORT]
    std::string adaptersFile; // --adapters FILE (a fleet)
    int jobs = 4;             // --jobs N
    int canary = 0;           // --canary N: the first N adapters of a fleet alone first; 0 for none
    int maxFailures = 0;      // --max-failures M: no adapter started once M failed; 0 for no limit
    std::string logFolder = "rq880-logs"; // --log-dir DIR
    std::string passwordFile; // --password-file FILE
    std::string package;      // --package FILE
    // The archive a backup writes: FILE.zip of backup, or --backup FILE.zip
    // of update (the backup made before it).
    std::string backupArchive;
    // What restore puts back, FILE.zip of restore: a backup archive, or a
    // copy of the adapter's setup file kept on this PC.
    std::string restoreFile;
    // --timeout SECONDS: the time one adapter's command may take as a whole.
    long timeoutSeconds = kDefaultOperationTime.count();
    bool bootRom = false;     // --boot-rom
    bool firmware = false;    // --firmware
    bool requireSignature = false; // --require-signature
    bool yes = false;
    bool quiet = false;
    bool verbose = false;
    bool json = false;
    bool help = false;

    bool Fleet() const { return !adaptersFile.empty(); }
    // A fleet that is rolled out in stages: it may stop before every adapter was started.
    bool Staged() const { return canary > 0 || maxFailures > 0; }
    // Commands that replace software on the adapter: they are confirmed.
    bool ChangesAdapter() const { return command == CliCommand::Update || command == CliCommand::Restore; }
};

// Reads the arguments (without the program's name). Returns the options,
// or nothing with problem set to what is wrong with them.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& problem);
