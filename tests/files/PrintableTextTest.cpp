// What PrintableText makes of text from outside: every row is a text an
// adapter, a listing or a fleet file could hold, and what a terminal, a log
// or a message box is given in its place.
#include "files/PrintableText.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace std::string_literals;

namespace
{
// One case for PrintableText: the bytes given, the exact bytes expected back, and the two options
// passed along. A row that leaves out the options gets escaped line breaks and no width limit.
struct Row
{
    // PrintTo prints this and CaseName turns it into the test's name, so each row's description
    // must give a name of its own.
    const char* what;
    // The s suffix on a literal, as in the NUL row, keeps the bytes after an embedded NUL, which a
    // plain C string would stop at.
    std::string text;
    std::string shown;
    LineBreaks lineBreaks = LineBreaks::Escaped;
    // Width limit in terminal columns; with kAnyWidth the width check below is skipped.
    std::size_t columns = kAnyWidth;
};

// The first block covers escaping, the second cutting. A worked cut: at 5 columns, "ab" plus the
// escape \x1b would need 2 + 4 = 6, so only "ab" stays. At 6 columns, "abcd" plus that escape
// needs 8, so the cut falls after "abcd" and the z that would still fit is dropped too.
const Row kRows[] = {
    {"plain text", "Boot:1.02 Runtime:1.10", "Boot:1.02 Runtime:1.10"},
    {"empty", "", ""},
    {"a backslash is doubled, so that no escape can be faked", "C:\\x1b", "C:\\\\x1b"},
    {"tab, carriage return, line feed", "a\tb\rc\nd", "a\\tb\\rc\\nd"},
    {"line breaks kept in a message, CR LF as one", "550-one\r\n550 two\nend", "550-one\n550 two\nend",
     LineBreaks::Kept},
    {"a carriage return alone is shown in a message too", "100%\rdone", "100%\\rdone", LineBreaks::Kept},
    {"a NUL", "a\0b"s, "a\\x00b"},
    {"every other C0 control", "\x01\x07\x08\x0b\x0c\x1f", "\\x01\\x07\\x08\\x0b\\x0c\\x1f"},
    {"DEL", "del\x7fname", "del\\x7fname"},
    {"a window title and the clipboard (OSC 0, OSC 52)", "550 \x1b]0;title\x07\x1b]52;c;aGk=\x07",
     "550 \\x1b]0;title\\x07\\x1b]52;c;aGk=\\x07"},
    {"colours and clearing the screen (CSI)", "\x1b[31mred\x1b[2J", "\\x1b[31mred\\x1b[2J"},
    {"the 8-bit CSI, C1 in UTF-8", "\xc2\x9b" "31mred", "\\u009b31mred"},
    {"the first and last C1 control", "\xc2\x80|\xc2\x9f", "\\u0080|\\u009f"},
    {"the character after the C1 controls (no-break space) stays", "a\xc2\xa0z", "a\xc2\xa0z"},
    {"Latin, CJK and an emoji stay", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
     "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"},
    {"a right-to-left override", "abc\xe2\x80\xae" "fdp.exe", "abc\\u202efdp.exe"},
    {"a first strong isolate and a zero-width space", "\xe2\x81\xa8x\xe2\x80\x8by", "\\u2068x\\u200by"},
    {"the byte order mark", "\xef\xbb\xbfname", "\\ufeffname"},
    {"a tag character", "\xf3\xa0\x80\x81tag", "\\U000e0001tag"},
    {"a continuation byte alone", "a\x80z", "a\\x80z"},
    {"a byte that begins nothing", "\xff\xfe", "\\xff\\xfe"},
    {"a sequence cut short at the end", "x\xe6\x97", "x\\xe6\\x97"},
    {"a sequence cut short by ASCII", "\xe6\x97z", "\\xe6\\x97z"},
    {"an overlong slash (2 bytes)", "\xc0\xaf", "\\xc0\\xaf"},
    {"an overlong slash (3 bytes)", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
    {"an overlong slash (4 bytes)", "\xf0\x80\x80\xaf", "\\xf0\\x80\\x80\\xaf"},
    {"an overlong ESC, which would be a C0 control", "\xc0\x9b", "\\xc0\\x9b"},
    {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    {"the last code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},

    {"cut to a width", "abcdefgh", "abcd", LineBreaks::Escaped, 4},
    {"no cut when it fits", "abcd", "abcd", LineBreaks::Escaped, 4},
    {"cut before a two-byte character that does not fit", "abc\xc3\xa9z", "abc", LineBreaks::Escaped, 3},
    {"a two-byte character that fits", "abc\xc3\xa9z", "abc\xc3\xa9", LineBreaks::Escaped, 4},
    {"a wide character takes two columns", "ab\xe6\x97\xa5\xe6\x9c\xac", "ab\xe6\x97\xa5", LineBreaks::Escaped, 5},
    {"a wide character that would stand half outside", "abcd\xe6\x97\xa5", "abcd", LineBreaks::Escaped, 5},
    {"a combining mark stays with its letter", "e\xcc\x81x", "e\xcc\x81", LineBreaks::Escaped, 1},
    {"an escape is never cut", "ab\x1b[31m", "ab", LineBreaks::Escaped, 5},
    {"nothing after the cut, even what would fit", "abcd\x1bz", "abcd", LineBreaks::Escaped, 6},
    {"each line cut on its own", "abcdef\nghijkl", "abc\nghi", LineBreaks::Kept, 3},
    {"a width of nothing", "abc", "", LineBreaks::Escaped, 0},
};

// The row's own words in the test's output, not its bytes.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.what;
}

class PrintableTextTest : public testing::TestWithParam<Row>
{
};

// Besides the exact bytes, checks properties that hold for any row, so a row whose expected text
// were itself wrong still could not let a raw control through.
TEST_P(PrintableTextTest, ShowsTheTextAndOrdersNothing)
{
    const Row& row = GetParam();
    const std::string shown = PrintableText(row.text, row.lineBreaks, row.columns);
    EXPECT_EQ(shown, row.shown);
    // What comes out holds no control character but the kept line breaks,
    // and is itself printable as it is.
    for (const char c : shown)
    {
        // Cast first, so that bytes from 0x80 up compare as large values and not as negative ones.
        const auto byte = static_cast<unsigned char>(c);
        // A line feed passes only in rows that keep line breaks; the byte is printed as a number
        // because a raw control would not show in the failure.
        EXPECT_FALSE(byte < 0x20 && !(byte == '\n' && row.lineBreaks == LineBreaks::Kept)) << static_cast<int>(byte);
        // DEL lies above the C0 range, so the check before misses it.
        EXPECT_NE(byte, 0x7F);
    }
    if (row.columns != kAnyWidth)
    {
        // PrintableWidth counts the widest line and counts an escape at its printed length, so
        // this shows that the cut output, as displayed, fits the limit.
        EXPECT_LE(PrintableWidth(shown), row.columns);
    }
}

// Each instance is named from its row's description, not from an index.
INSTANTIATE_TEST_SUITE_P(Rows, PrintableTextTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return CaseName(info.param.what); });

// The input here is already printable text, so \x1b counts as four columns. A wide character
// counts two and a combining mark none; with line feeds the widest line wins, so "ab\ncdef\ng"
// gives 4.
TEST(PrintableWidthTest, CountsColumnsOfTheLongestLine)
{
    const struct
    {
        std::string printable;
        std::size_t columns;
    } rows[] = {
        {"", 0},
        {"abc", 3},
        {"\xe6\x97\xa5\xe6\x9c\xac", 4},
        {"e\xcc\x81", 1},
        {"\\x1b", 4},
        {"ab\ncdef\ng", 4},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(PrintableWidth(row.printable), row.columns) << row.printable;
    }
}
} // namespace
