/*
 * Turns update records into the two forms the history command prints: a table with one row per
 * record, or a JSON array built from each record's history-file line. For the table, each helper
 * turns one part of a record into one cell. Times are shown in UTC, versions as before and after,
 * and the files that were touched are joined into one cell. A missing version shows as "-", and so
 * does a record that names no file.
 */
#include "cli/HistoryListing.h"

#include "cli/AlignedTable.h"
#include "files/UpdateHistory.h"

#include <ctime>

namespace
{
// 2026-12-13 10:20:03Z
std::string ShownTime(std::chrono::system_clock::time_point time)
{
    // The time is broken down in UTC with gmtime_r, which fills the caller's tm rather than a
    // shared static one.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%SZ", &utc);
    return text;
}

std::string ShownVersion(const std::optional<CVersion>& version)
{
    if (!version)
        return "-";
    std::string text = version->Format();
    // Trailing spaces from Format are trimmed so they do not widen the version columns.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// "1.02", or "1.02 > 1.10" when the operation left another version.
std::string BeforeAfter(const std::optional<CVersion>& before, const std::optional<CVersion>& after)
{
    const std::string was = ShownVersion(before);
    // With no version read after the operation, the version before stands alone. Examples: 1.02
    // and 1.02 give "1.02"; 1.02 and 1.10 give "1.02 > 1.10"; none before and 1.10 after give "- >
    // 1.10".
    if (!after)
        return was;
    const std::string now = ShownVersion(after);
    return was == now ? was : was + " > " + now;
}

// What the operation wrote, used or put back.
std::string Files(const UpdateRecord& record)
{
    std::string text;
    const auto add = [&text](const char* what, const std::string& value) {
        if (!value.empty())
            text += (text.empty() ? "" : "; ") + std::string(what) + value;
    };
    add("archive ", record.archive);
    add("setup copy ", record.setupCopy);
    // Only the first 16 characters of the digest are shown. An empty digest stays empty and is
    // skipped.
    add("package sha256 ", record.packageSha256.substr(0, 16));
    return text.empty() ? "-" : text;
}
} // namespace

std::string HistoryTable(const std::vector<UpdateRecord>& records)
{
    std::vector<std::vector<std::string>> rows;
    for (const UpdateRecord& record : records)
    {
        rows.push_back({ShownTime(record.time), record.program, record.adapter, record.operation, record.outcome,
                        BeforeAfter(record.before.bootRom, record.after.bootRom),
                        BeforeAfter(record.before.firmware, record.after.firmware), Files(record)});
    }
    return AlignedTable({"TIME (UTC)", "PROGRAM", "ADAPTER", "OPERATION", "OUTCOME", "BOOT ROM", "FIRMWARE", "FILES"},
                        rows);
}

std::string HistoryJson(const std::vector<UpdateRecord>& records)
{
    // Each record as its line of the history file.
    std::string text = "[";
    for (std::size_t i = 0; i < records.size(); ++i)
        text += (i ? ",\n " : "\n ") + UpdateHistory::ToJsonLine(records[i]);
    return text + (records.empty() ? "]" : "\n]");
}
