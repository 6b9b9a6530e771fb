#pragma once
// What a run of one client put on the wire, counted from the simulated
// adapter's command log ("<user> <command line>" per line), and the least
// time a run needing those exchanges and bytes can take on a slow link.
#include <cstdint>
#include <string>
#include <vector>

struct WireCount
{
    int commands = 0;  // every command line received
    int logins = 0;    // USER
    int listings = 0;  // LIST, NLST, MLSD
    int folders = 0;   // MKD
    int files = 0;     // RETR and STOR
    int downloads = 0; // RETR
    int siteCommands = 0; // the syncs, the format, the reboot, the version
    int quits = 0;
    // Every command that is neither part of a login, of a listing (the
    // change into the folder, its data connection, the listing itself), a
    // folder creation, a SITE command nor QUIT: what the files cost.
    int perFileCommands = 0;

    // The exchanges the work needs whoever does it: per login the greeting,
    // USER and PASS; per listing the change into the folder, the data
    // connection's set-up and the listing; per folder made one; per file
    // the data connection's set-up and the transfer; each SITE command.
    // QUIT is left out (closing the connection would do).
    int RequiredExchanges() const { return 3 * logins + 3 * listings + folders + 2 * files + siteCommands; }
    double PerFile() const { return files ? static_cast<double>(perFileCommands) / files : 0.0; }
};

// Counts the lines from `first` on, up to and including the first line
// that starts with `lastCommand` (case aside), or to the end when it is
// empty or absent.
WireCount CountWire(const std::vector<std::string>& log, std::size_t first, const std::string& lastCommand = {});

// Milliseconds: the bytes at the rate plus each required exchange's delay.
double FloorMs(const WireCount& count, std::uint64_t bytes, double bytesPerSecond, double delayMs);

// Milliseconds: as the floor, but each file costs what one small file was
// measured to cost on the same adapter (its data connection's set-up and
// its transfer with every wait the server adds to them) in place of two
// exchanges.
double BoundMs(const WireCount& count, std::uint64_t bytes, double bytesPerSecond, double delayMs,
               double smallDownloadMs, double smallUploadMs);
