/*
 * Parses version text made of a major number, a minor number after a dot and an optional suffix
 * letter, compares two versions and formats one back. Parsing stops at the first character that
 * does not fit, and a number too large for 32 bits keeps the value it reached before it would
 * overflow.
 */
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
    // This stops before field * 10 + value passes INT32_MAX: with field 214748364 the digit 7
    // still fits, giving 2147483647, but the digit 8 does not and the field stays 214748364.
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
        AddDigit(m_nMajor, full, text[i++]);
    if (i == length)
        return;
    if (text[i] == '.')
    {
        ++i;
        full = false;
        while (i < length && IsDigit(text[i]))
            AddDigit(m_nMinor, full, text[i++]);
        if (i == length)
            return;
    }
    if (IsAsciiLetter(text[i]))
        m_chLetter = text[i];
}

VersionOrder CVersion::Compare(const CVersion& other) const
{
    if (m_nMajor != other.m_nMajor)
        return m_nMajor > other.m_nMajor ? MajorNewer : MajorOlder;
    if (m_nMinor != other.m_nMinor)
        return m_nMinor > other.m_nMinor ? MinorNewer : MinorOlder;
    // The letters are compared as unsigned, so a blank suffix (a space) sorts below any letter and
    // 1.10a is newer than 1.10.
    const auto mine = static_cast<unsigned char>(m_chLetter);
    const auto theirs = static_cast<unsigned char>(other.m_chLetter);
    if (mine == theirs)
        return Same;
    return mine > theirs ? LetterNewer : LetterOlder;
}

std::string CVersion::Format() const
{
    if (m_nMajor == 0 && m_nMinor == 0 && m_chLetter == ' ')
        return "Unknown";
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d%c", static_cast<int>(m_nMajor), static_cast<int>(m_nMinor), m_chLetter);
    return text;
}
