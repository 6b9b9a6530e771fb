/*
 * Runs one invocation of rq880. It parses the arguments and answers with help or a usage error,
 * then installs the interrupt handlers and the test wait scale. versions and history go straight
 * to their runners. A command that changes an adapter is refused when nobody can confirm it. A
 * password is obtained unless every fleet entry names its own file, the command runs on one
 * adapter or a fleet, and the password is wiped before the exit status is returned.
 */
#include "cli/CliMain.h"

#include "adapter/FtpLimits.h"
#include "adapter/FtpTimeouts.h"
#include "cli/AdapterRun.h"
#include "cli/CliOptions.h"
#include "cli/ExitStatus.h"
#include "cli/FileNamePattern.h"
#include "cli/FleetRun.h"
#include "cli/HistoryListing.h"
#include "cli/Interrupts.h"
#include "cli/OptionTexts.h"
#include "files/JsonWriter.h"
#include "cli/PasswordSource.h"
#include "cli/TerminalProgress.h"
#include "cli/TerminalPrompts.h"
#include "files/PrintableText.h"
#include "files/UpdateHistory.h"
#include "procedures/OperationHistory.h"
#include "res/StringTable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
int Status(ExitStatus status)
{
    return static_cast<int>(status);
}

// A problem names files and adapters as they were given or found: shown
// printable.
int UsageError(const std::string& problem)
{
    // Line breaks are kept, so a problem of several lines still prints over several lines.
    std::fprintf(stderr, "rq880: %s\nTry 'rq880 --help'.\n", PrintableText(problem, LineBreaks::Kept).c_str());
    return Status(ExitStatus::Usage);
}

void Warn(const std::string& warning, const CliOptions& options)
{
    // An empty warning means nothing to say, and --quiet silences warnings as well.
    if (!warning.empty() && !options.quiet)
        std::fprintf(stderr, "rq880: warning: %s\n", PrintableText(warning, LineBreaks::Kept).c_str());
}

// RQ880_TEST_WAIT_SCALE, for tests only: the waits for a restarting
// adapter and the FTP time-outs are multiplied by it (the time-outs never
// below three seconds), so that a test need not sit through half a minute.
void ApplyTestWaitScale()
{
    const char* text = std::getenv("RQ880_TEST_WAIT_SCALE");
    if (!text || !*text)
        return;
    char* end = nullptr;
    const double scale = std::strtod(text, &end);
    // The whole string must be a number strictly between 0 and 1. Anything else leaves every wait
    // as it is, NaN included, since !(scale > 0.0) is true for it. So the scale can only shorten
    // waits.
    if (!end || *end || !(scale > 0.0) || scale >= 1.0)
        return;
    TerminalProgress::SetWaitScale(scale);
    FtpTimeouts& timeouts = CurrentFtpTimeouts();
    // Example: a 30000 ms time-out becomes 1500 ms at scale 0.05, which the floor raises to 3000
    // ms; at scale 0.5 it becomes 15000 ms.
    const auto scaled = [scale](long ms) { return std::max(3000L, static_cast<long>(ms * scale)); };
    timeouts.connectMs = scaled(timeouts.connectMs);
    timeouts.replyMs = scaled(timeouts.replyMs);
    timeouts.acceptMs = scaled(timeouts.acceptMs);
    // Values kept in seconds get the same three-second floor as the millisecond time-outs above.
    timeouts.stallSeconds = std::max(3L, static_cast<long>(timeouts.stallSeconds * scale));
    FtpLimits& limits = CurrentFtpLimits();
    limits.averageWindowSeconds = std::max(3L, static_cast<long>(limits.averageWindowSeconds * scale));
}

void PrintJson(const JsonWriter& json)
{
    std::fprintf(stdout, "%s\n", json.Text().c_str());
    std::fflush(stdout);
}

int RunSingle(const CliOptions& given, const std::string& password)
{
    // A copy, because the backup and restore names are expanded with the adapter and today's UTC
    // date. given still holds the names as typed, which MakePlaceholderFolders receives next to
    // the expanded backup name.
    CliOptions options = given;
    const std::string date = TodayUtc();
    options.backupArchive = ExpandFileName(options.backupArchive, options.adapter, date);
    options.restoreFile = ExpandFileName(options.restoreFile, options.adapter, date);
    // The result is kept for RemoveEmptyFolders below, which gets it only when the report names no
    // archive.
    const std::string madeForBackup = MakePlaceholderFolders(given.backupArchive, options.backupArchive);

    const bool terminal = ::isatty(STDERR_FILENO);
    // --quiet always wins. Otherwise a terminal on standard error gets a bar, and anything else (a
    // file, a pipe) gets plain lines.
    const auto style = options.quiet ? TerminalProgress::Style::Quiet
                       : terminal    ? TerminalProgress::Style::Bar
                                     : TerminalProgress::Style::Lines;
    TerminalProgress progress(stderr, style);
    // The prompts are told whether --yes was given, whether standard input is a terminal that
    // could answer, and whether to be verbose.
    TerminalPrompts prompts(stderr, progress, {options.yes, ::isatty(STDIN_FILENO) != 0, options.verbose});
    const AdapterReport report = AdapterRun(options, options.adapter, password, progress, prompts).Run();
    // Called before any result is written, so the result does not start on a progress line.
    progress.BreakLine();
    if (report.archive.empty())
        RemoveEmptyFolders(options.backupArchive, madeForBackup);
    if (options.json)
    {
        JsonWriter json;
        report.WriteJson(json);
        PrintJson(json);
    }
    else if (!options.quiet)
    {
        std::fputs(PrintableText(report.ResultLines(), LineBreaks::Kept).c_str(), stdout);
        std::fflush(stdout);
    }
    // For one adapter, the report's status is the process's exit status.
    return Status(report.status);
}

// rq880 history: the records of every adapter, or of the one named.
int RunHistory(const CliOptions& options)
{
    // An empty path means there is no home folder. That is reported as a failed operation, not as
    // a usage error.
    const std::string path = OperationHistoryPath();
    if (path.empty())
    {
        std::fprintf(stderr, "rq880: there is no home folder to keep the history in\n");
        return Status(ExitStatus::OperationFailed);
    }
    // options.adapter selects the records; Read also returns a problem text and a count of lines
    // it skipped.
    const UpdateHistory::Reading reading = UpdateHistory(path).Read(options.adapter);
    if (!reading.problem.empty())
    {
        std::fprintf(stderr, "rq880: the history cannot be read: %s\n", PrintableText(reading.problem).c_str());
        return Status(ExitStatus::OperationFailed);
    }
    if (!options.quiet)
    {
        // The path and the skipped-lines warning go to standard error, so standard output carries
        // only the table or the JSON.
        std::fprintf(stderr, "History of operations: %s\n", PrintableText(path).c_str());
        if (reading.skipped > 0)
            std::fprintf(stderr, "rq880: warning: %zu lines of the history are no records and were left out\n",
                         reading.skipped);
    }
    // A newline is appended only to the JSON; the table is written as HistoryTable returns it.
    std::fputs(((options.json ? HistoryJson(reading.records) : HistoryTable(reading.records)) +
                (options.json ? "\n" : ""))
                   .c_str(),
               stdout);
    std::fflush(stdout);
    return Status(ExitStatus::Ok);
}

int RunFleet(const CliOptions& options, const std::string& password)
{
    // The fleet file is read again here, after CliMain read it to decide on the password; a read
    // error is a usage error.
    const auto entries = ReadFleetFile(options.adaptersFile);
    if (!entries)
        return UsageError(entries.error().Text());
    FleetRun fleet(options, *entries, password);
    // A failed Prepare is also a usage error, and it is returned before any confirmation is asked
    // for.
    if (const Result<> prepared = fleet.Prepare(); !prepared)
        return UsageError(prepared.error().Text());
    if (options.ChangesAdapter())
    {
        // One confirmation for the whole fleet, before the first adapter.
        TerminalProgress none(stderr, TerminalProgress::Style::Quiet);
        // The prompts need a progress, and a quiet one is used since nothing is under way yet;
        // verbose is off for this question.
        TerminalPrompts prompts(stderr, none, {options.yes, ::isatty(STDIN_FILENO) != 0, false});
        std::fprintf(stderr, "%zu adapters from %s:\n", entries->size(), PrintableText(options.adaptersFile).c_str());
        // Declining ends with NotConfirmed before the first adapter is started.
        if (!prompts.AskYesNo(IDS_CONFIRM_UPDATE))
            return Status(ExitStatus::NotConfirmed);
    }
    if (!options.quiet)
    {
        std::string staged;
        // Only the limits that are set are named, since zero means none. With --canary 2 and
        // --max-failures 3 both clauses are added.
        if (options.canary > 0)
            staged += "; the first " + std::to_string(options.canary) + " alone, the rest only if all of them end well";
        if (options.maxFailures > 0)
            staged += "; none started once " + std::to_string(options.maxFailures) + " failed";
        // The parallelism shown is capped at the fleet's size: --jobs 8 with 3 adapters reads "3
        // at a time".
        std::fprintf(stderr, "%zu adapters, %d at a time%s; logs in %s\n", entries->size(),
                     std::min<int>(options.jobs, static_cast<int>(entries->size())), staged.c_str(),
                     PrintableText(options.logFolder).c_str());
    }
    const ExitStatus status = fleet.Run();
    if (options.json)
    {
        JsonWriter json;
        // One array holds every report, in the order fleet.Reports() gives them.
        json.BeginArray();
        for (const AdapterReport& report : fleet.Reports())
            report.WriteJson(json);
        json.EndArray();
        PrintJson(json);
    }
    else if (!options.quiet)
    {
        std::fputs(fleet.Table().c_str(), stdout);
        std::fflush(stdout);
    }
    return Status(status);
}
} // namespace

int CliMain(int argc, char** argv)
{
    // Drops the program's name; std::min(argc, 1) keeps the range empty when argc is 0.
    std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    std::string problem;
    const auto options = ParseCliOptions(args, problem);
    // ParseCliOptions leaves its reason in problem when it returns no options.
    if (!options)
        return UsageError(problem);
    // Help is answered before any handler or environment setting is applied.
    if (options->help)
    {
        std::fputs(CliHelpText().c_str(), stdout);
        return Status(ExitStatus::Ok);
    }
    InstallInterruptHandlers();
    ApplyTestWaitScale();

    // versions runs with an empty password and skips the confirmation check below.
    if (options->command == CliCommand::Versions)
        return RunSingle(*options, {});
    // history needs neither a password nor a confirmation.
    if (options->command == CliCommand::History)
        return RunHistory(*options);

    // Refused before anything is sent: there would be nobody to answer.
    if (options->ChangesAdapter() && !options->yes && !::isatty(STDIN_FILENO))
    {
        std::fprintf(stderr, "rq880: %s changes the adapter's software and must be confirmed: run it on a terminal "
                             "or give --yes. Nothing was sent to the adapter.\n",
                     CommandName(options->command));
        return Status(ExitStatus::NotConfirmed);
    }

    // Stays empty when no password is needed.
    std::string password;
    // A fleet whose every adapter names its password file needs no other.
    bool needed = true;
    if (options->Fleet())
    {
        // Read here only to learn whether any entry lacks a password file.
        const auto entries = ReadFleetFile(options->adaptersFile);
        if (!entries)
            return UsageError(entries.error().Text());
        // true if any entry lacks its own password file. For an empty fleet any_of gives false, so
        // no password is asked for.
        needed = std::any_of(entries->begin(), entries->end(),
                             [](const FleetEntry& entry) { return entry.passwordFile.empty(); });
    }
    if (needed)
    {
        std::string warning;
        // The name is "the adapters" for a fleet and the adapter as given otherwise; a warning, if
        // any, is shown unless --quiet.
        const auto obtained =
            ObtainPassword(options->passwordFile, options->Fleet() ? "the adapters" : options->adapter, &warning);
        if (!obtained)
            return UsageError(obtained.error().Text());
        Warn(warning, *options);
        password = *obtained;
    }
    // Whichever run it is, explicit_bzero overwrites the password's bytes after it returns and
    // before the status is returned.
    const int status = options->Fleet() ? RunFleet(*options, password) : RunSingle(*options, password);
    ::explicit_bzero(password.data(), password.size());
    return status;
}
