#pragma once
#include "cli/AdapterReport.h"
#include "cli/CliOptions.h"
#include "files/FileDescriptor.h"
#include "res/Failure.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One adapter of a fleet file: "NAME[:PORT] [PASSWORD-FILE]".
struct FleetEntry
{
    std::string adapter;
    std::string passwordFile;
};

// Reads a fleet file: one adapter a line, an optional second column naming
// its password file, "#" to the end of a line a comment, blank lines
// skipped. A failure (BadInput) saying why for a file that cannot be read,
// a line of more than two columns, an adapter listed twice, or no adapter at
// all.
Result<std::vector<FleetEntry>> ReadFleetFile(const std::string& file);

// Runs one command on every adapter of a fleet, --jobs at a time, each in a
// thread of its own with a log of its own (LOG-DIR/ADAPTER.log). A failure
// on one adapter touches none of the others. At the end a table (or, with
// --json, a JSON array of one object per adapter) on standard output.
class FleetRun
{
public:
    // password: for the adapters without a password file of their own.
    FleetRun(const CliOptions& options, std::vector<FleetEntry> entries, std::string password);

    // Checks what needs no adapter (every password file, the log folder,
    // which must be the user's own and no link); a failure (BadInput) saying
    // why, with nothing started.
    Result<> Prepare();
    // Stopped when a staged roll-out (--canary, --max-failures) left
    // adapters not started; else the status of the first adapter (in the
    // file's order) that failed, or Ok.
    ExitStatus Run();

    const std::vector<AdapterReport>& Reports() const { return m_reports; }
    // The table of adapters, outcomes and versions.
    std::string Table() const;

    // Why a staged roll-out stopped ("canary failed", "3 failures"); empty
    // when every adapter was started.
    const std::string& StopReason() const { return m_stopReason; }

private:
    void RunOne(std::size_t index);
    // Works on the adapters from first to end, --jobs at a time; none is
    // started once --max-failures of the fleet have failed.
    void RunStage(std::size_t first, std::size_t end);
    // The adapter was not started, for reason.
    void LeaveOut(std::size_t index, const std::string& reason);

    const CliOptions& m_options;
    std::vector<FleetEntry> m_entries;
    std::vector<std::string> m_passwords;
    std::string m_password;
    std::string m_date;
    std::vector<AdapterReport> m_reports;
    // What the stages share: the failures so far and why the roll-out
    // stopped.
    std::mutex m_stageLock;
    int m_failures = 0;
    std::string m_stopReason;
    // The log folder, opened once it was found to be the user's own: every
    // log is made through it.
    CFileDescriptor m_logFolder;
};
