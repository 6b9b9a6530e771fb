#pragma once
#include "files/UpdateRecord.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every operation on every adapter, one JSON line each, appended to
//   $XDG_STATE_HOME/rq880/history.jsonl   (~/.local/state/rq880/history.jsonl)
// by the wizard and the command line alike. Appending is safe with any
// number of writers, threads or processes: the file is opened with O_APPEND
// and never through a link, each line goes out in one write() under an
// exclusive flock, and a line torn by a writer that died half-way is closed
// off before the next one. The folder is made owner-only when it is missing,
// the file is readable by its owner only.
class UpdateHistory
{
public:
    struct Reading
    {
        std::vector<UpdateRecord> records; // in the order they were appended
        std::size_t skipped = 0;           // lines that were torn or not a record of ours
        std::string problem;               // why the file could not be read; empty when it could (or is not there)
    };

    // The history at path; sync makes every append wait for the disk.
    explicit UpdateHistory(std::string path, bool sync = false);

    // $XDG_STATE_HOME/rq880/history.jsonl, or empty when there is no home
    // folder to keep it in.
    static std::string DefaultPath();

    const std::string& Path() const { return m_path; }

    // Appends the record; false with problem set when it could not be.
    bool Append(const UpdateRecord& record, std::string& problem) const;

    // The records of the adapter (letter case aside, as host names are), or
    // of every adapter when adapter is empty.
    Reading Read(std::string_view adapter = {}) const;

    // One record as its line (without the line feed), and back.
    static std::string ToJsonLine(const UpdateRecord& record);
    static std::optional<UpdateRecord> FromJsonLine(std::string_view line);

private:
    std::string m_path;
    bool m_sync;
};
