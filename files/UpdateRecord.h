#pragma once
#include "files/Version.h"

#include <chrono>
#include <optional>
#include <string>

// One operation on one adapter, as the update history keeps it: one JSON
// line of history.jsonl. No password, ever: there is no place for one.
struct UpdateRecord
{
    struct Versions
    {
        std::optional<CVersion> bootRom;  // absent when it was not read
        std::optional<CVersion> firmware; // absent when it was not read
    };

    std::chrono::system_clock::time_point time; // when the operation ended; UTC in the file
    std::string program;   // "rq880" or "rq880-wizard"
    std::string adapter;   // NAME[:PORT], as given
    std::string operation; // verify, backup, update, restore, ...
    Versions before;       // as verified before the operation
    Versions after;        // as reported after the adapter's restart
    std::string outcome;   // ok, failed, bad-password, ... (rq880's words)
    std::string archive;   // the backup archive written or restored; empty for none
    std::string setupCopy; // the copy of the adapter's setup file kept on this PC; empty for none
    std::string packageSha256; // the update package's SHA-256, 64 hex digits; empty for none
};
