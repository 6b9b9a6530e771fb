/*
 * Pins down CVersion's parsing, display and comparison with tables. The text is read as a major
 * number, an optional dot and a minor number, then one letter. A letter before any digit is taken
 * as the letter, and a leading space or minus stops the scan. Format pads the minor number to two
 * digits, shows a missing letter as a space, and shows "Unknown" when both numbers are zero and
 * the letter is blank.
 */
#include "files/Version.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct ParseRow
{
    std::string text;
    int major;
    int minor;
    char letter;
    std::string display;
};

// A number stops growing for good at the first digit that would pass the int range. In
// "21474836480", 214748364 × 10 + 8 overflows, so the 8 is refused, and the trailing 0 is not
// added either, although 2147483640 would fit.
const ParseRow kParseRows[] = {
    {"1.02a", 1, 2, 'a', "1.02a"},
    {"1.5", 1, 5, ' ', "1.05 "},
    {"2.10\r\n", 2, 10, ' ', "2.10 "},
    {"3b", 3, 0, 'b', "3.00b"},
    {"1.x", 1, 0, 'x', "1.00x"},
    {"1.2.3", 1, 2, ' ', "1.02 "},
    {".7", 0, 7, ' ', "0.07 "},
    {"v0.0 ", 0, 0, 'v', "0.00v"},
    {"0.0 ", 0, 0, ' ', "Unknown"},
    {"", 0, 0, ' ', "Unknown"},
    {" 1.02", 0, 0, ' ', "Unknown"},
    {"12.345", 12, 345, ' ', "12.345 "},
    {"1.", 1, 0, ' ', "1.00 "},
    {"-1.2", 0, 0, ' ', "Unknown"},
    {"1.02a7", 1, 2, 'a', "1.02a"},
    // Over-long numbers stop growing before they overflow.
    {"99999999999.1", 999999999, 1, ' ', "999999999.01 "},
    {"2147483647.2147483647z", 2147483647, 2147483647, 'z', "2147483647.2147483647z"},
    {"21474836480", 214748364, 0, ' ', "214748364.00 "},
    {"1.99999999999999999999", 1, 999999999, ' ', "1.999999999 "},
};
} // namespace

TEST(VersionTest, ParsesAndFormatsTheTable)
{
    for (const auto& row : kParseRows)
    {
        SCOPED_TRACE("text \"" + row.text + "\"");
        const CVersion version(row.text);
        EXPECT_EQ(version.m_nMajor, row.major);
        EXPECT_EQ(version.m_nMinor, row.minor);
        EXPECT_EQ(version.m_chLetter, row.letter);
        EXPECT_EQ(version.Format(), row.display);
    }
}

TEST(VersionTest, LengthBoundsTheScan)
{
    const char text[] = "1.23b";
    // Only the first three characters are scanned, so the 3 and the b are never seen.
    const CVersion version(text, 3); // "1.2"
    EXPECT_EQ(version.m_nMajor, 1);
    EXPECT_EQ(version.m_nMinor, 2);
    EXPECT_EQ(version.m_chLetter, ' ');
}

TEST(VersionTest, ComparesByMajorMinorLetter)
{
    struct Row
    {
        std::string first;
        std::string second;
        VersionOrder order;
    };
    // Minor numbers compare as numbers, so 10 beats 9 and "1.5" equals "1.05". Letters compare by
    // byte value, so 'a' (0x61) is newer than 'B' (0x42) and a blank ' ' is older than 'v'.
    const Row rows[] = {
        {"1.10", "1.9", MinorNewer},      {"1.9", "1.10", MinorOlder},   {"2.00", "1.99z", MajorNewer},
        {"1.99z", "2.00", MajorOlder},    {"1.02a", "1.02", LetterNewer}, {"1.02", "1.02a", LetterOlder},
        {"1.5", "1.05", Same},            {"1.02a", "1.02B", LetterNewer}, {"0.0 ", "v0.0 ", LetterOlder},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.first + " vs " + row.second);
        EXPECT_EQ(CVersion(row.first).Compare(CVersion(row.second)), row.order);
    }
    // A package version that was never read is never newer than an installed one.
    EXPECT_GE(CVersion().Compare(CVersion("v0.0 ")), Same);
}
