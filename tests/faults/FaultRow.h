#pragma once
// One row of the fault table: an operation of the wizard run whole with one
// fault of the simulated adapter (or one bad input), and what the user must
// be told and find afterwards. The rows are in FaultRows.cpp.
#include "res/StringTable.h"
#include "tests/support/ExpectedBox.h"

#include <cstddef>
#include <string>
#include <vector>

namespace fault_runs
{

constexpr char kAdminPassword[] = "secret"; // the simulated adapter's default

enum class Op
{
    Verify,    // access page, Verify Connection
    Survey,    // ... and Next: the package's versions on the selection page
    Backup,    // selection page, Backup, Next
    Update,    // selection page, Update; update page, boot ROM and firmware, Next
    Restore,   // selection page, Restore, Next; update page, firmware, Next
    RoundTrip, // a backup, then a restore of that backup in a new wizard
};

enum class Server
{
    Adapter,       // the simulated adapter
    NeverResolves, // a name under .invalid: refused before any look-up
    ClosedPort,    // a loopback port nobody listens on
};

enum class AdapterTree
{
    Sample,     // make_sample.py's adapter
    Empty,      // nothing at all
    WithBlanks, // the sample and files and a folder whose names hold blanks
    NoSetup,    // the sample without its setup file
    WithLinks,  // the sample, a link to a file, a link to a folder and a link back up
};

enum class PackageInput
{
    Sample,
    NotAZip,
    Truncated,
    NoBootRomText,
    DamagedMember, // one member's data no longer matches its checksum
    CommandInName, // a folder member whose name carries CR LF and a command
};

enum class RestoreInput
{
    Backup,
    NoVersionFile,
    ZipSlip,
    Encrypted,
    DamagedMember,
    CommandInName, // a folder member whose name carries CR LF and a command
};

enum class BackupTarget
{
    NoEarlier,     // a new file
    Earlier,       // an archive of the user's from an earlier backup
    MissingFolder, // in a folder that does not exist
    BelowAFile,    // its parent is a regular file
    AFolder,       // the path names an existing folder
    NotAZip,       // the path names a file of the user's that is no zip
};

enum class After
{
    Untouched,         // the adapter's files exactly as before
    UntouchedButImage, // the same; the boot ROM image may have been uploaded
    Updated,           // the package's run-time files and the adapter's own setup
    Restored,          // the archive's files and the adapter's own setup (the archive's if it had none)
    SetupKept,         // a half-written flash file system, but its own setup on it
};

struct FaultRow
{
    const char* name;
    Op op;
    std::vector<std::string> sim = {}; // fault switches of the simulated adapter
    int treeDropPercent = 0;           // cut the line after this share of the update's tree upload
    Server server = Server::Adapter;
    const char* password = kAdminPassword;
    AdapterTree tree = AdapterTree::Sample;
    PackageInput package = PackageInput::Sample;
    RestoreInput restore = RestoreInput::Backup;
    BackupTarget backup = BackupTarget::Earlier;
    bool programFolderIsAFile = false;
    std::vector<Box> verifyBoxes = {{IDS_VERIFIED}};
    std::vector<Box> nextBoxes = {}; // access page's Next
    std::vector<Box> boxes = {};     // from the operation's Next on
    bool reachesFinalPage = true;
    std::vector<unsigned> lines = {}; // on the final page
    const char* installedBootRom = nullptr;
    const char* installedFirmware = nullptr;
    bool updateOffered = true;
    std::vector<std::string> sent = {};
    std::vector<std::string> notSent = {};
    After after = After::Untouched;
    const char* bootAfter = nullptr; // the adapter's boot ROM version at the end
    bool rerun = false;              // a second firmware update must then complete
};

// Boxes many rows expect.
inline const Box kVerified{IDS_VERIFIED};
inline const Box kConfirm{IDS_CONFIRM_UPDATE};
inline const Box kLostLine{0, "FtpCommand failed: Error #"};

// The table, and its size.
extern const FaultRow kRows[];
extern const std::size_t kRowCount;

} // namespace fault_runs
