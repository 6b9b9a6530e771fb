/*
 * Runs one command on many adapters at once, each in a worker thread with its own log.
 * ReadFleetFile turns the list into entries. Prepare must succeed before Run: it refuses lists
 * that name one adapter twice or would share an archive, reads each entry's password into
 * m_passwords, and opens the log folder that RunOne writes into. Run does a canary stage, then the
 * rest, through RunStage, whose workers share a next-index counter and the failure count under
 * m_stageLock, while each adapter has its own slot in m_reports. Table sums up the reports, one
 * row per adapter.
 */
#include "cli/FleetRun.h"

#include "adapter/AdapterProbe.h"
#include "cli/AdapterRun.h"
#include "cli/AlignedTable.h"
#include "cli/FileNamePattern.h"
#include "cli/Interrupts.h"
#include "cli/PasswordSource.h"
#include "cli/TerminalProgress.h"
#include "cli/TerminalPrompts.h"
#include "files/OwnFiles.h"
#include "files/PrintableText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace
{
// Keeps the one-line notes that workers print to stderr from interleaving.
std::mutex g_outputLock;

// What a fleet refuses before anything is sent.
Failure Refused(std::string why)
{
    return MakeFailure(FailureKind::BadInput, std::move(why));
}

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
} // namespace

Result<std::vector<FleetEntry>> ReadFleetFile(const std::string& file)
{
    std::ifstream in(file);
    if (!in)
        return Refused(file + ": the list of adapters cannot be read");
    std::vector<FleetEntry> entries;
    std::string line;
    int number = 0;
    while (std::getline(in, line))
    {
        ++number;
        // Everything from '#' on is dropped: "lab-7:2121  pw.txt # spare" gives adapter
        // "lab-7:2121" and password file "pw.txt", and a blank line is skipped but still counted
        // for the line numbers in messages.
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> columns;
        for (std::string word; words >> word;)
            columns.push_back(word);
        if (columns.empty())
            continue;
        if (columns.size() > 2)
            return Refused(file + ":" + std::to_string(number) + ": expected NAME[:PORT] and at most a password file");
        // Two runs on one adapter at once would fight over it (two formats,
        // two uploads): each adapter is listed once.
        for (const FleetEntry& entry : entries)
        {
            // Compared as written; two spellings of one adapter pass here and are caught by
            // Prepare's comparison of resolved addresses.
            if (entry.adapter == columns[0])
                return Refused(file + ":" + std::to_string(number) + ": " + columns[0] + " is listed twice");
        }
        entries.push_back({columns[0], columns.size() == 2 ? columns[1] : std::string()});
    }
    if (entries.empty())
        return Refused(file + ": no adapter in the list");
    return entries;
}

// The date is fixed once here, so every {date} of the run expands alike even across midnight UTC.
FleetRun::FleetRun(const CliOptions& options, std::vector<FleetEntry> entries, std::string password)
    : m_options(options)
    , m_entries(std::move(entries))
    , m_password(std::move(password))
    , m_date(TodayUtc())
{
}

Result<> FleetRun::Prepare()
{
    // Two names for one adapter ("127.0.0.1:2121", "localhost:2121") would
    // have two threads update it at once: adapters are told apart by the
    // addresses their names resolve to, with the port.
    std::vector<std::vector<std::string>> addresses;
    for (const FleetEntry& entry : m_entries)
    {
        // Each new entry is compared with all before it; a name that resolves to nothing gets an
        // empty list and so matches no other.
        addresses.push_back(ResolveAdapter(entry.adapter));
        for (std::size_t other = 0; other + 1 < addresses.size(); ++other)
        {
            const auto& mine = addresses.back();
            const auto& theirs = addresses[other];
            const bool shared = std::any_of(mine.begin(), mine.end(), [&](const std::string& key) {
                return std::find(theirs.begin(), theirs.end(), key) != theirs.end();
            });
            if (shared)
                return Refused(m_options.adaptersFile + ": " + m_entries[other].adapter + " and " + entry.adapter +
                               " are the same adapter. Nothing was sent to any adapter.");
        }
    }
    // Each adapter's backup goes into an archive of its own: a name without
    // {adapter} would have each adapter written over the one before.
    const std::string& archive = m_options.backupArchive;
    if (!archive.empty())
    {
        std::vector<std::string> names;
        for (const FleetEntry& entry : m_entries)
        {
            // E.g. "b-{date}.zip" expands alike for every adapter and is refused at the second
            // one.
            names.push_back(ExpandFileName(archive, entry.adapter, m_date));
            if (std::count(names.begin(), names.end(), names.back()) > 1)
                return Refused(archive + ": the same archive for more than one adapter (" + names.back() +
                               "); put {adapter} into its name. Nothing was sent to any adapter.");
        }
    }
    // m_passwords gets one password per entry, in entry order, because RunOne indexes it by the
    // entry's index; an entry without a file uses the run's password.
    for (const FleetEntry& entry : m_entries)
    {
        if (entry.passwordFile.empty())
        {
            m_passwords.push_back(m_password);
            continue;
        }
        std::string warning;
        Result<std::string> password = ReadPasswordFile(entry.passwordFile, &warning);
        // The failure is wrapped with the adapter and then the fleet file, and ends Prepare before
        // any adapter is touched.
        if (!password)
            return std::move(password).error().Within(entry.adapter).Within(m_options.adaptersFile);
        if (!warning.empty() && !m_options.quiet)
            std::fprintf(stderr, "rq880: warning: %s\n", PrintableText(warning).c_str());
        m_passwords.push_back(*password);
    }
    // The folders above the log folder are made as asked; the log folder
    // itself must be the user's own and no link, and the logs are written
    // through it: in a folder others may write to, nobody can have a log
    // written over a file of their choosing.
    const fs::path logFolder(m_options.logFolder);
    std::error_code ec;
    if (logFolder.has_parent_path())
        fs::create_directories(logFolder.parent_path(), ec);
    Result<CFileDescriptor> opened = OpenOwnFolder(m_options.logFolder);
    if (!opened)
        return Refused("the folder for the logs: " + opened.error().Text() + ". Nothing was sent to any adapter");
    m_logFolder = std::move(*opened);
    return {};
}

void FleetRun::RunOne(std::size_t index)
{
    const FleetEntry& entry = m_entries[index];
    AdapterReport& report = m_reports[index];
    report.operation = CommandName(m_options.command);
    report.adapter = entry.adapter;
    // E.g. "lab-7:2121" logs to "lab-7_2121.log", created inside the opened folder through its
    // descriptor rather than by path.
    const std::string logName = AdapterFileName(entry.adapter) + ".log";
    report.log = (fs::path(m_options.logFolder) / logName).string();
    Result<CFileDescriptor> opened = CreateOwnFileAt(m_logFolder.Get(), logName);
    const std::string refused = opened ? std::string() : opened.error().Text();
    CFileDescriptor logFile = opened ? std::move(*opened) : CFileDescriptor();
    FilePtr log(logFile.IsOpen() ? ::fdopen(logFile.Get(), "w") : nullptr);
    // Once fdopen succeeds the FILE owns the descriptor, so it is released and only fclose closes
    // it; when fdopen fails, logFile keeps it and errno gives the reason.
    if (log)
        logFile.Release();
    if (!log)
    {
        // Without a log the adapter is not run and counts as a failure, also towards
        // --max-failures.
        report.status = ExitStatus::OperationFailed;
        report.messages.push_back(report.log + ": the log cannot be written: " +
                                  (refused.empty() ? std::string(std::strerror(errno)) : refused));
        if (!m_options.quiet)
        {
            const std::lock_guard lock(g_outputLock);
            std::fprintf(stderr, "%s: %s\n", PrintableText(entry.adapter).c_str(),
                         PrintableText(report.messages.back()).c_str());
        }
        return;
    }
    const std::string logPath = report.log;
    // An interrupt before this adapter starts marks it Interrupted without running it, and its log
    // says so.
    if (InterruptCount() > 0)
    {
        report.status = ExitStatus::Interrupted;
        report.messages.push_back("not started: stopped by an interrupt");
        std::fprintf(log.get(), "%s\n", report.messages.back().c_str());
        return;
    }

    CliOptions options = m_options;
    // Each adapter runs on a copy of the options with its own expanded archive and restore file.
    options.backupArchive = ExpandFileName(m_options.backupArchive, entry.adapter, m_date);
    options.restoreFile = ExpandFileName(m_options.restoreFile, entry.adapter, m_date);
    const std::string madeForBackup = MakePlaceholderFolders(m_options.backupArchive, options.backupArchive);
    TerminalProgress progress(log.get(), TerminalProgress::Style::Lines, true);
    // The fleet's confirmation was asked once, before the first adapter.
    TerminalPrompts prompts(log.get(), progress, {true, false, m_options.verbose});
    progress.Note(std::string("rq880 ") + report.operation + " --adapter " + entry.adapter);
    // AdapterRun's report replaces the whole report, so the log path set above is put back
    // afterwards.
    report = AdapterRun(options, entry.adapter, m_passwords[index], progress, prompts).Run();
    report.log = logPath;
    if (report.archive.empty())
        RemoveEmptyFolders(options.backupArchive, madeForBackup);
    progress.Note(report.ResultLines() + "outcome: " + Describe(report.status).name);

    if (!m_options.quiet)
    {
        const std::lock_guard lock(g_outputLock);
        std::fprintf(stderr, "%s: %s\n", PrintableText(entry.adapter).c_str(), Describe(report.status).name);
    }
}

void FleetRun::LeaveOut(std::size_t index, const std::string& reason)
{
    // A left-out adapter gets no log; its first message, "not started: ...", stands in for its
    // outcome in Table.
    AdapterReport& report = m_reports[index];
    report.operation = CommandName(m_options.command);
    report.adapter = m_entries[index].adapter;
    report.status = ExitStatus::Stopped;
    report.messages.push_back("not started: " + reason);
}

void FleetRun::RunStage(std::size_t first, std::size_t end)
{
    std::size_t next = first;
    const auto work = [this, &next, end] {
        while (true)
        {
            std::size_t index = 0;
            {
                // The decision to start an adapter and the count it is made
                // on go together: no adapter starts after the M-th failure.
                const std::lock_guard lock(m_stageLock);
                if (next >= end)
                    return;
                index = next++;
                // E.g. with --max-failures 2, once two failures are counted, each adapter taken
                // after that is left out with "2 failures"; adapters already running carry on.
                if (m_options.maxFailures > 0 && m_failures >= m_options.maxFailures)
                {
                    m_stopReason = std::to_string(m_failures) + (m_failures == 1 ? " failure" : " failures");
                    LeaveOut(index, m_stopReason);
                    continue;
                }
            }
            RunOne(index);
            const std::lock_guard lock(m_stageLock);
            // Any status but Ok counts, Interrupted included.
            if (m_reports[index].status != ExitStatus::Ok)
                ++m_failures;
        }
    };
    // No more threads than the stage has adapters: --jobs 4 with 2 canaries starts 2.
    const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(m_options.jobs), end - first);
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < workers; ++i)
        threads.emplace_back(work);
}

ExitStatus FleetRun::Run()
{
    m_reports.assign(m_entries.size(), {});
    // Clamped to the fleet size: --canary 5 with 3 adapters runs all three in the first stage.
    const std::size_t canaries = std::min<std::size_t>(static_cast<std::size_t>(m_options.canary), m_entries.size());
    if (canaries > 0)
    {
        RunStage(0, canaries);
        // The rest only when every canary ended well.
        const bool wellAll = std::all_of(m_reports.begin(), m_reports.begin() + static_cast<std::ptrdiff_t>(canaries),
                                         [](const AdapterReport& report) { return report.status == ExitStatus::Ok; });
        if (!wellAll)
        {
            // When every adapter was a canary none is left out, so no stop reason is set and the
            // failing canary's own status is returned.
            if (canaries < m_entries.size())
                m_stopReason = "canary failed";
            for (std::size_t index = canaries; index < m_entries.size(); ++index)
                LeaveOut(index, m_stopReason);
        }
        else
        {
            RunStage(canaries, m_entries.size());
        }
    }
    else
    {
        RunStage(0, m_entries.size());
    }
    for (auto& password : m_passwords)
        ::explicit_bzero(password.data(), password.size());
    if (!m_stopReason.empty())
    {
        if (!m_options.quiet)
        {
            const auto left = std::count_if(m_reports.begin(), m_reports.end(), [](const AdapterReport& report) {
                return report.status == ExitStatus::Stopped;
            });
            std::fprintf(stderr, "rq880: the roll-out stopped (%s): %td of %zu adapters not started\n",
                         m_stopReason.c_str(), left, m_reports.size());
        }
        // A stop, by a canary or by --max-failures, outranks each adapter's own status.
        return ExitStatus::Stopped;
    }
    // Otherwise the first status other than Ok, in list order, becomes the exit status.
    for (const AdapterReport& report : m_reports)
    {
        if (report.status != ExitStatus::Ok)
            return report.status;
    }
    return ExitStatus::Ok;
}

std::string FleetRun::Table() const
{
    const auto shown = [](const AdapterReport& report, bool bootRom) -> std::string {
        // Versions read after the command are shown; without them those read before; "-" when
        // neither was read.
        const auto& versions = report.after ? report.after : report.before;
        if (!versions)
            return "-";
        return AdapterReport::Shown(bootRom ? versions->bootRom : versions->firmware);
    };
    // An adapter a staged roll-out left out says so, and why, in place of
    // an outcome.
    const auto outcome = [](const AdapterReport& report) -> std::string {
        if (report.status == ExitStatus::Stopped && !report.messages.empty())
            return report.messages.front();
        return Describe(report.status).name;
    };
    std::vector<std::vector<std::string>> rows;
    for (const AdapterReport& report : m_reports)
    {
        rows.push_back({report.adapter, outcome(report), shown(report, true), shown(report, false),
                        report.log.empty() ? std::string("-") : report.log});
    }
    // Names from the fleet file are shown printable and lined up by the
    // columns they take.
    return AlignedTable({"ADAPTER", "OUTCOME", "BOOT ROM", "FIRMWARE", "LOG"}, rows, {0, 17});
}
