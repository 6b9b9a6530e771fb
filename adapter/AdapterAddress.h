#pragma once
#include <optional>
#include <string>

// Where the adapter's FTP server is: the name or address the user typed,
// optionally with ":port" ("name:port", "[IPv6]:port"); port 21 otherwise.
struct AdapterAddress
{
    std::string host;   // as it goes into a URL: an IPv6 address in brackets
    int port = 21;
    bool ipv6 = false;
};

// None when the text cannot be a host name or address: the text goes into a
// URL, so nothing that could change the URL's meaning ("/", "@", "?", "#",
// blanks, control characters) gets through.
std::optional<AdapterAddress> ParseAdapterAddress(const std::string& text);

// Names under the reserved top-level domain "invalid" never resolve; they are
// answered at once, without asking any name server.
bool IsReservedInvalidName(const std::string& host);
