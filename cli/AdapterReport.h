#pragma once
#include "cli/ExitStatus.h"
#include "files/UnfinishedUpdate.h"
#include "files/Version.h"
#include "procedures/StepResult.h"

#include <optional>
#include <string>
#include <vector>

class JsonWriter;

// What one run of a command on one adapter did, for the lines at the end,
// the fleet's table and --json.
struct AdapterReport
{
    struct Versions
    {
        CVersion bootRom;
        CVersion firmware;
    };
    struct Step
    {
        std::string name;    // verify, backup, boot-rom, firmware, setup
        std::string outcome; // done, failed, unverified (sent, but not seen to take effect)
        std::string message; // the result line, or the line that says it was not done
    };

    std::string operation;
    std::string adapter;
    ExitStatus status = ExitStatus::Ok;
    std::optional<Versions> before;  // as verified
    std::optional<Versions> after;   // as reported after the restart
    std::optional<Versions> package; // the update package's
    std::string packagePath;
    // What the package's signature says, once the package was checked.
    struct Signature
    {
        std::string status;      // good, bad, unknown-key, expired, revoked, unsigned
        std::string signer;      // the key's user id; empty when not known
        std::string fingerprint; // the key's (or, unknown, the one the signature names); empty when none
        std::string line;        // what the user is told of it
    };
    std::optional<Signature> signature;
    std::string packageSha256; // empty until the package was read
    std::vector<Step> steps;
    std::string note;    // why nothing was done, when nothing needed doing
    std::string check;   // what the adapter reported after its restart
    std::string archive; // the backup written
    std::vector<std::string> messages; // every message shown, in order
    std::string log;     // a fleet's log of this adapter
    // An update of the adapter that formatted it and was not seen to finish,
    // as the verification found it noted on this PC.
    std::optional<UnfinishedUpdate> unfinished;

    void AddStep(std::string name, bool done, std::string message);
    void AddStep(std::string name, StepResult result, std::string message);
    // Versions as the lines show them: "1.10", "1.02a".
    static std::string Shown(const CVersion& version);
    void WriteJson(JsonWriter& json) const;
    // The lines that end a run: the versions read, or the result of each
    // step, what the adapter reported after its restart, the archive.
    std::string ResultLines() const;
};
