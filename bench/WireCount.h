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

    int Uploads() const { return files - downloads; }
    // The replies that the work must wait for, whoever does it; on a slow
    // adapter each comes one delay late. Per login the greeting, USER and
    // PASS. Per listing the change into the folder, the reply to PORT and
    // the 226 after the last line. Per folder made one. Per download the
    // reply to PORT and the 226 after the last byte: its 150 is late too,
    // but the adapter sends the bytes meanwhile. Per upload three: the
    // reply to PORT, the 150 that the client waits for before it may send,
    // and the 226 after the last byte. Each SITE command one. QUIT is left
    // out (closing the connection would do), and so are PWD, TYPE and SIZE.
    int RequiredWaits() const
    {
        return 3 * logins + 3 * listings + folders + 2 * downloads + 3 * Uploads() + siteCommands;
    }
    // The waits of the files alone.
    int PerFileWaits() const { return 2 * downloads + 3 * Uploads(); }
    // Commands beyond those the work needs (USER and PASS, a listing's
    // three, MKD, a file's two, SITE): PWD, TYPE, SIZE, QUIT, a change of
    // folder outside a listing. Each costs a wait that the floor leaves out.
    int UnneededCommands() const
    {
        return commands - (2 * logins + 3 * listings + folders + 2 * files + siteCommands);
    }
    double PerFile() const { return files ? static_cast<double>(perFileCommands) / files : 0.0; }
};

// Counts the lines from `first` on, up to and including the first line
// that starts with `lastCommand` (case aside), or to the end when it is
// empty or absent.
WireCount CountWire(const std::vector<std::string>& log, std::size_t first, const std::string& lastCommand = {});

// Milliseconds: the bytes at the rate plus a delay for each required wait.
double FloorMs(const WireCount& count, std::uint64_t bytes, double bytesPerSecond, double delayMs);

// Milliseconds: as the floor, but each file costs what one small file was
// measured to cost on the same adapter (its data connection's set-up and
// its transfer with every wait the server adds to them) in place of its
// waits.
double BoundMs(const WireCount& count, std::uint64_t bytes, double bytesPerSecond, double delayMs,
               double smallDownloadMs, double smallUploadMs);
