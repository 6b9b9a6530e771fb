#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One entry of a remote folder listing: all the wizard uses of it.
struct FtpListingEntry
{
    std::string name;
    bool isDirectory = false;
};

// Parses one line of a LIST reply: Unix "ls -l" lines (with or without the
// group column, symbolic links as "name -> target") and MS-DOS lines
// ("01-29-97  11:32PM  <DIR>  name"). Names keep their inner blanks. Lines
// that name no entry ("total 12", blank lines, anything unknown) give none.
std::optional<FtpListingEntry> ParseListingLine(std::string_view line);

// Every entry of a whole LIST reply, in the server's order.
std::vector<FtpListingEntry> ParseListing(std::string_view listing);
