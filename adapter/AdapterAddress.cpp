/*
 * Turns the text typed for the adapter into a host that can go into a URL, plus a port, and
 * recognises names under the reserved "invalid" domain. ParseAdapterAddress handles three shapes:
 * a bracketed IPv6 address with an optional ":port", a bare IPv6 address (more than one colon, no
 * port), or a name or IPv4 address with at most one colon before a port. Each shape checks its
 * characters with the helpers in the anonymous namespace. Any failed check gives no address at
 * all, never a partial one.
 */
#include "adapter/AdapterAddress.h"

#include "files/NoCase.h"

#include <algorithm>
#include <cctype>

namespace
{
bool IsHostChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

bool IsIpv6Char(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

std::optional<int> ParsePort(const std::string& text)
{
    // At most five digits keeps the running value below 100000, so the int cannot overflow; "0"
    // and "65536" pass this length check but fail the range check below.
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    int port = 0;
    for (const char c : text)
    {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

bool ValidIpv6(const std::string& text)
{
    // Only the character set and the presence of a colon are checked here, so "::" and "1:2" both
    // pass.
    if (text.size() < 2 || text.find(':') == std::string::npos)
        return false;
    for (const char c : text)
        if (!IsIpv6Char(c))
            return false;
    return true;
}
} // namespace

std::optional<AdapterAddress> ParseAdapterAddress(const std::string& text)
{
    AdapterAddress address;
    if (!text.empty() && text.front() == '[')
    {
        const auto close = text.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        // For "[::1]:2121", close is 4, inner is "::1" and rest is ":2121", giving port 2121; "[]"
        // leaves inner empty, which ValidIpv6 rejects.
        const std::string inner = text.substr(1, close - 1);
        if (!ValidIpv6(inner))
            return std::nullopt;
        const std::string rest = text.substr(close + 1);
        if (!rest.empty())
        {
            if (rest.front() != ':')
                return std::nullopt;
            const auto port = ParsePort(rest.substr(1));
            if (!port)
                return std::nullopt;
            address.port = *port;
        }
        address.host = "[" + inner + "]";
        address.ipv6 = true;
        return address;
    }
    // The colon count picks the shape: "host:21" has one colon, while "fe80::1" has more and is
    // taken as a bare IPv6 address.
    const auto colons = std::count(text.begin(), text.end(), ':');
    if (colons > 1)
    {
        // A bare IPv6 address has no room for a port.
        if (!ValidIpv6(text))
            return std::nullopt;
        address.host = "[" + text + "]";
        address.ipv6 = true;
        return address;
    }
    std::string host = text;
    if (colons == 1)
    {
        const auto colon = text.find(':');
        const auto port = ParsePort(text.substr(colon + 1));
        if (!port)
            return std::nullopt;
        address.port = *port;
        host = text.substr(0, colon);
    }
    // An empty host also comes from text such as ":21"; 253 characters is the longest name DNS
    // allows.
    if (host.empty() || host.size() > 253)
        return std::nullopt;
    for (const char c : host)
        if (!IsHostChar(c))
            return std::nullopt;
    address.host = host;
    return address;
}

bool IsReservedInvalidName(const std::string& host)
{
    std::string_view name = host;
    // Trailing dots are dropped first, so "invalid." and "a.invalid.." match as well.
    while (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    // The size test requires at least one character before ".invalid", so a name that is only
    // ".invalid" does not match here.
    return EqualsNoCase(name, "invalid") || (name.size() > 8 && EndsWithNoCase(name, ".invalid"));
}
