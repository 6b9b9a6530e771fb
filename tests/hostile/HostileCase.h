#pragma once
// The hostile table: the cases, shared by the test (which prepares each case,
// runs it in a child process and judges it) and by the driver that runs one
// case's procedure inside that child.
#include <cstddef>
#include <string>
#include <vector>

enum class HostileOp
{
    Verify,  // Verify Connection: the login and the installed versions
    Backup,  // the backup into an archive beside the program
    Restore, // unpacking a backup into a working folder, then the firmware update from it
    PutBack, // a saved setup copy put back as the adapter's setup file
};

// What a case hands over as the setup copy to put back.
enum class HostileSetupCopy
{
    None,
    Empty, // no byte
    Large, // 64 MiB (sparse)
    Zip,   // a zip archive named like a copy
    Noise, // every byte value in turn
    Fifo,  // a named pipe nobody writes to
};

enum class HostileArchive
{
    None,
    Backup,            // an honest backup
    ControlCharacters, // members whose names carry CR LF and other control characters
    RatioBomb,         // one member that unpacks to far more than the limit
    SharedStream,      // five members whose entries all point at one stored stream
    ProducesMore,      // a member that produces more than it declares
    SumOverLimit,      // members each below the limit, together above it
    LinkMember,        // a member that is a symbolic link out of the folder
    PlantedLink,       // an honest backup, and a link planted at the first working folder's name
};

struct HostileCase
{
    const char* name;
    HostileOp op;
    // Switches of hostile_ftp.py; the adapter always runs.
    std::vector<std::string> server = {};
    HostileArchive archive = HostileArchive::None;
    HostileSetupCopy setupCopy = HostileSetupCopy::None;
    // What the user is told: the string ids in order (0: a message of the
    // FTP layer), and a text the last message's detail holds.
    std::vector<unsigned> told = {};
    const char* detail = nullptr;
    // The administrator's password the verification is given (none: the
    // account's own).
    const char* password = nullptr;
    // The operation's time in seconds (0: the default of COperationDeadline).
    int operationSeconds = 0;
    bool returns = false; // what the procedure returned
    // Command lines (prefixes) that must not reach the adapter; those that must.
    std::vector<std::string> notSent = {};
    std::vector<std::string> sent = {};
    // The user presses Escape once the procedure has given the user
    // interface this many turns (0: never).
    int cancelAfterTurns = 0;
    // The user interface got its turns while the procedure waited.
    bool keptAlive = false;
    // The versions a verification reads, as shown.
    const char* bootRom = nullptr;
    const char* firmware = nullptr;
    // What happened before the wizard was made safe against the case.
    const char* before = "";
};

const std::vector<HostileCase>& HostileCases();

// The account and password every case logs in with.
inline constexpr char kHostileUser[] = "rq880";
inline constexpr char kHostilePassword[] = "secret";

// The child's limits: memory (address space) and the archive limit the
// hostile archives are measured against.
inline constexpr unsigned long long kHostileMemoryLimit = 512ull << 20;
inline constexpr unsigned long long kHostileUnpackLimit = 16ull << 20;
inline constexpr unsigned long long kHostileFileSizeLimit = 2 * kHostileUnpackLimit;
