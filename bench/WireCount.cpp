/*
 * Turns the adapter's command log into counts and time bounds. CountWire reduces each line to its
 * upper-cased verb, tallies the verbs and marks each listing's lines. It counts every other line
 * outside logins, MKD, SITE and QUIT as per-file; FloorMs and BoundMs price the counts.
 */
#include "bench/WireCount.h"

#include <algorithm>
#include <cctype>

namespace
{
std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The command line after the user column, upper-cased.
std::string CommandLine(const std::string& logLine)
{
    const auto blank = logLine.find(' ');
    // A line with no blank gives an empty verb, which counts as a per-file command.
    return blank == std::string::npos ? std::string() : Upper(logLine.substr(blank + 1));
}

std::string Verb(const std::string& line)
{
    return line.substr(0, line.find(' '));
}

bool IsDataSetUp(const std::string& verb)
{
    return verb == "PORT" || verb == "EPRT" || verb == "PASV" || verb == "EPSV";
}
} // namespace

WireCount CountWire(const std::vector<std::string>& log, std::size_t first, const std::string& lastCommand)
{
    WireCount count;
    std::vector<std::string> verbs;
    const std::string last = Upper(lastCommand);
    for (std::size_t i = first; i < log.size(); ++i)
    {
        const std::string line = CommandLine(log[i]);
        verbs.push_back(Verb(line));
        // rfind at 0 is a prefix test: with "QUIT", the line "QUITX" also stops the scan, after
        // being counted.
        if (!last.empty() && line.rfind(last, 0) == 0)
            break;
    }
    // Lines that belong to a listing: the listing command, the set-up just
    // before it and the change of folder before that (other commands may sit
    // between them, such as TYPE A: those count against the files).
    std::vector<bool> listingPart(verbs.size(), false);
    for (std::size_t i = 0; i < verbs.size(); ++i)
    {
        const std::string& verb = verbs[i];
        ++count.commands;
        if (verb == "USER" || verb == "PASS")
            count.logins += verb == "USER";
        else if (verb == "MKD")
            ++count.folders;
        else if (verb == "SITE")
            ++count.siteCommands;
        else if (verb == "QUIT")
            ++count.quits;
        else if (verb == "RETR" || verb == "STOR")
        {
            ++count.files;
            count.downloads += verb == "RETR";
        }
        if (verb != "LIST" && verb != "NLST" && verb != "MLSD")
            continue;
        ++count.listings;
        listingPart[i] = true;
        // Walks back to the nearest unclaimed PORT, EPRT, PASV or EPSV, then to an unclaimed CWD
        // before it; a transfer or an earlier listing stops the walk.
        std::size_t j = i;
        bool setUp = false, cwd = false;
        // For CWD, TYPE A, PASV, LIST, the CWD, PASV and LIST are marked, and TYPE A counts per
        // file.
        while (j-- > 0 && !(setUp && cwd))
        {
            if (!setUp && IsDataSetUp(verbs[j]) && !listingPart[j])
                listingPart[j] = setUp = true;
            else if (!cwd && setUp && verbs[j] == "CWD" && !listingPart[j])
                listingPart[j] = cwd = true;
            else if (verbs[j] == "RETR" || verbs[j] == "STOR" || verbs[j] == "LIST" || verbs[j] == "NLST" ||
                     verbs[j] == "MLSD")
                break;
        }
    }
    for (std::size_t i = 0; i < verbs.size(); ++i)
    {
        const std::string& verb = verbs[i];
        if (!listingPart[i] && verb != "USER" && verb != "PASS" && verb != "MKD" && verb != "SITE" && verb != "QUIT")
            ++count.perFileCommands;
    }
    return count;
}

double FloorMs(const WireCount& count, std::uint64_t bytes, double bytesPerSecond, double delayMs)
{
    // A rate of zero or less drops the transfer term: 3 waits at 5 ms give 15 ms.
    const double transfer = bytesPerSecond > 0 ? 1000.0 * static_cast<double>(bytes) / bytesPerSecond : 0.0;
    return transfer + count.RequiredWaits() * delayMs;
}

double BoundMs(const WireCount& count, std::uint64_t bytes, double bytesPerSecond, double delayMs,
               double smallDownloadMs, double smallUploadMs)
{
    // Replaces each file's modelled waits with its measured cost. One download of 1,000,000 bytes
    // at 1,000,000 B/s, with a 5 ms delay and 20 ms per small download, gives 1000 + 10 − 10 + 20
    // = 1020 ms.
    return FloorMs(count, bytes, bytesPerSecond, delayMs) - count.PerFileWaits() * delayMs +
           count.downloads * smallDownloadMs + count.Uploads() * smallUploadMs;
}
