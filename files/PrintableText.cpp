#include "files/PrintableText.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace
{
struct Range
{
    char32_t first;
    char32_t last;
};

bool InRanges(char32_t c, const Range* begin, const Range* end)
{
    const Range* found = std::upper_bound(begin, end, c, [](char32_t value, const Range& range) { return value < range.first; });
    return found != begin && c <= std::prev(found)->last;
}

// Characters that change how the text around them is ordered or shown
// without showing themselves: they could make a line read otherwise than it
// is (a name reversed by a right-to-left override).
constexpr Range kHidden[] = {
    {0x061C, 0x061C}, // arabic letter mark
    {0x180E, 0x180E}, // mongolian vowel separator
    {0x200B, 0x200F}, // zero-width space, joiners, left-to-right and right-to-left marks
    {0x2028, 0x202E}, // line and paragraph separators, embeddings and overrides
    {0x2060, 0x206F}, // word joiner, invisible operators, isolates, deprecated format characters
    {0xFEFF, 0xFEFF}, // byte order mark, zero-width no-break space
    {0xFFF9, 0xFFFB}, // interlinear annotation
    {0xE0000, 0xE007F}, // tags
};

// Marks that combine with the character before them: no column of their own.
constexpr Range kCombining[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0900, 0x0902},
    {0x093A, 0x093A}, {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0951, 0x0957},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x20D0, 0x20FF}, {0x302A, 0x302D}, {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
    {0x1F3FB, 0x1F3FF}, {0xE0100, 0xE01EF},
};

// East Asian wide and fullwidth characters, two columns each (the blocks,
// not every last code point of the East Asian width tables).
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x3029},   {0x302E, 0x303E},   {0x3041, 0x3098},   {0x309B, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18AFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F3FA}, {0x1F400, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <std::size_t N>
bool In(char32_t c, const Range (&ranges)[N])
{
    return InRanges(c, ranges, ranges + N);
}

constexpr char kHex[] = "0123456789abcdef";

std::string ByteEscape(unsigned char byte)
{
    return {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
}

std::string CodePointEscape(char32_t c)
{
    std::string text = c > 0xFFFF ? "\\U" : "\\u";
    for (int shift = c > 0xFFFF ? 28 : 12; shift >= 0; shift -= 4)
        text += kHex[(c >> shift) & 15];
    return text;
}

// The length of the valid UTF-8 sequence at the start of text and the code
// point it encodes; 0 when the first byte does not begin one (no overlong
// forms, no surrogates, nothing above U+10FFFF).
std::size_t DecodeUtf8(std::string_view text, char32_t& c)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // shorter forms are overlong
        high = lead == 0xED ? 0x9F : 0xBF; // above are the surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // above is beyond U+10FFFF
    }
    else
        return 0;
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    c = lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i)
    {
        if (i > 1 && (byte(i) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    return length;
}

std::size_t Columns(char32_t c)
{
    return In(c, kCombining) ? 0 : In(c, kWide) ? 2 : 1;
}

// One unit of the output: what is shown for one character (or one byte
// that is no character), and its columns.
struct Unit
{
    std::string text;
    std::size_t columns = 0;
    bool lineBreak = false;
};

Unit NextUnit(std::string_view text, std::size_t& at, LineBreaks lineBreaks)
{
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80)
    {
        ++at;
        switch (byte)
        {
        case '\n':
            if (lineBreaks == LineBreaks::Kept)
                return {"\n", 0, true};
            return {"\\n", 2};
        case '\r':
            // CR LF, the network's line end, is one line break in a message.
            if (lineBreaks == LineBreaks::Kept && at < text.size() && text[at] == '\n')
            {
                ++at;
                return {"\n", 0, true};
            }
            return {"\\r", 2};
        case '\t':
            return {"\\t", 2};
        case '\\':
            return {"\\\\", 2};
        default:
            if (byte < 0x20 || byte == 0x7F)
                return {ByteEscape(byte), 4};
            return {std::string(1, static_cast<char>(byte)), 1};
        }
    }
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(text.substr(at), c);
    if (length == 0)
    {
        ++at;
        return {ByteEscape(byte), 4};
    }
    const std::string_view encoded = text.substr(at, length);
    at += length;
    if (c <= 0x9F || In(c, kHidden))
    {
        Unit unit{CodePointEscape(c), 0};
        unit.columns = unit.text.size();
        return unit;
    }
    return {std::string(encoded), Columns(c)};
}
} // namespace

std::string PrintableText(std::string_view text, LineBreaks lineBreaks, std::size_t columns)
{
    std::string out;
    out.reserve(text.size());
    std::size_t used = 0;
    bool full = false; // this line has reached its width
    for (std::size_t at = 0; at < text.size();)
    {
        const Unit unit = NextUnit(text, at, lineBreaks);
        if (unit.lineBreak)
        {
            out += unit.text;
            used = 0;
            full = false;
            continue;
        }
        if (full)
            continue;
        if (columns != kAnyWidth && unit.columns > columns - used)
        {
            full = true;
            continue;
        }
        out += unit.text;
        used += unit.columns;
    }
    return out;
}

std::size_t PrintableWidth(std::string_view printable)
{
    std::size_t widest = 0;
    std::size_t used = 0;
    for (std::size_t at = 0; at < printable.size();)
    {
        char32_t c = 0;
        const std::size_t length = DecodeUtf8(printable.substr(at), c);
        if (length == 0)
            c = static_cast<unsigned char>(printable[at]);
        at += std::max<std::size_t>(length, 1);
        used = c == '\n' ? 0 : used + Columns(c);
        widest = std::max(widest, used);
    }
    return widest;
}
