#include "files/Version.h"

#include <cstdio>
#include <limits>

namespace
{
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Adds one digit unless the field would overflow; once it would, the further
// digits of that over-long number are read but no longer added.
void AddDigit(std::int32_t& field, bool& full, char digit)
{
    const int value = digit - '0';
    if (!full && field > (std::numeric_limits<std::int32_t>::max() - value) / 10)
        full = true;
    if (!full)
        field = field * 10 + value;
}
} // namespace

CVersion::CVersion(const char* text, std::size_t length)
{
    std::size_t i = 0;
    bool full = false;
    while (i < length && IsDigit(text[i]))
        AddDigit(major, full, text[i++]);
    if (i == length)
        return;
    if (text[i] == '.')
    {
        ++i;
        full = false;
        while (i < length && IsDigit(text[i]))
            AddDigit(minor, full, text[i++]);
        if (i == length)
            return;
    }
    if (IsAsciiLetter(text[i]))
        letter = text[i];
}

VersionOrder CVersion::Compare(const CVersion& other) const
{
    if (major != other.major)
        return major > other.major ? MajorNewer : MajorOlder;
    if (minor != other.minor)
        return minor > other.minor ? MinorNewer : MinorOlder;
    const auto mine = static_cast<unsigned char>(letter);
    const auto theirs = static_cast<unsigned char>(other.letter);
    if (mine == theirs)
        return Same;
    return mine > theirs ? LetterNewer : LetterOlder;
}

std::string CVersion::Format() const
{
    if (major == 0 && minor == 0 && letter == ' ')
        return "Unknown";
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d%c", static_cast<int>(major), static_cast<int>(minor), letter);
    return text;
}
