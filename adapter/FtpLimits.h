#pragma once
#include <cstdint>

// Bounds on what an FTP server may make the program hold or do. Each is far
// above anything a real adapter needs; a server that reaches one is broken
// or hostile, and the operation fails with a message instead of filling the
// memory or running forever. Tests lower them.
struct FtpLimits
{
    std::uint64_t listingBytes = 4u << 20;   // one folder's LIST reply
    std::size_t listingEntries = 16384;      // entries in one folder
    std::size_t walkDepth = 32;              // folders below the root
    std::size_t walkFolders = 4096;          // folders in one walk
    std::size_t walkFiles = 65536;           // files in one walk
    std::uint64_t replyBytes = 64u << 10;    // one reply on the control connection
    std::uint64_t remoteFileBytes = 64u << 10; // a small text file read into memory (version.txt)
    long minimumBytesPerSecond = 512;        // slower than this for the stall time, a transfer fails
    // A listing or a transfer that keeps just above that floor would still
    // take hours: once data has moved for averageWindowSeconds, what moved
    // in the last averageWindowSeconds must average minimumAverageBytesPerSecond
    // at least. A real adapter moves a few MB a second, a thousand times
    // more; at 4 KiB a second a file of some MB still arrives within
    // minutes. The window is twice the time a reply may take
    // (FtpTimeouts::replyMs), so that the wait for the reply that ends a
    // transfer cannot fail it alone.
    long minimumAverageBytesPerSecond = 4096;
    long averageWindowSeconds = 60;
};

FtpLimits& CurrentFtpLimits();
