#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class FtpEntryKind
{
    File,
    Folder,
    Link,    // a symbolic link: to a file or to a folder, the listing does not say
    Special, // a device, pipe, socket: nothing to fetch
};

// One entry of a remote folder listing.
struct FtpListingEntry
{
    std::string name;
    FtpEntryKind kind = FtpEntryKind::File;
    // The size the listing gives: a file's length (for a link, the link's
    // own, which says nothing about its target).
    std::optional<std::uint64_t> size;
    std::string linkTarget; // "name -> target"; empty when not a link or not shown
};

enum class ListingLineKind
{
    Entry,     // names an entry
    Ignorable, // "total 12", a blank line
    Unknown,   // anything else: the listing cannot be trusted to be whole
};

struct ListingLine
{
    ListingLineKind kind = ListingLineKind::Unknown;
    FtpListingEntry entry;
};

// Reads one line of a LIST reply. Understood are Unix "ls -l" lines (with or
// without the group column, numeric owners, links as "name -> target",
// devices, pipes and sockets), MS-DOS lines ("01-29-97  11:32PM  <DIR>  name")
// and the lines of embedded FTP servers ("71699 Dec-12-2026 21:53:38  QRB.o",
// "512 Jan-01-1980 00:00:00  HTML  <DIR>"). Names keep their inner blanks.
ListingLine ReadListingLine(std::string_view line);

// The entry a line names, if it names one.
std::optional<FtpListingEntry> ParseListingLine(std::string_view line);

// A whole LIST reply: its entries in the server's order, and the lines that
// were not understood.
struct FtpListing
{
    std::vector<FtpListingEntry> entries;
    std::vector<std::string> unknownLines;

    bool Complete() const { return unknownLines.empty(); }
};

FtpListing ParseListing(std::string_view listing);

// The folder named in a reply to PWD (257 "/a ""b""" is the current
// directory): quotes inside the name are doubled. None when the reply holds
// no quoted name.
std::optional<std::string> ParsePwdReply(std::string_view reply);
