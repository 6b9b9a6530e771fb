#pragma once
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

// Text from outside the program (what an adapter answers, the names in its
// listings, file names, the names in a fleet file) goes to a terminal, a log
// or a message box only through PrintableText: a terminal takes ESC, CSI and
// the other control characters as orders (a new title, the clipboard, the
// colours, the cursor), a CR lets a line be written over, and a direction
// override turns a line around. What comes out is UTF-8 that shows the text
// and orders nothing:
//
// - printable ASCII and valid UTF-8 as they are, a backslash doubled;
// - TAB, CR and LF as \t, \r and \n (LF, and CR LF, stay a line break with
//   LineBreaks::Kept, for messages of several lines);
// - every other C0 control character and DEL as \xHH (ESC is \x1b);
// - C1 control characters (U+0080 to U+009F, C2 80 to C2 9F in UTF-8) and
//   the invisible characters that reorder or hide text (bidirectional
//   overrides and isolates, zero-width characters, the line and paragraph
//   separators, the byte order mark) as \uHHHH;
// - bytes that are no valid UTF-8 (a stray continuation byte, a sequence cut
//   short, an overlong encoding, a surrogate, anything above U+10FFFF) as
//   \xHH, one for each such byte.
//
// With columns, each line is cut to at most that many columns of a terminal,
// on a boundary between characters (never inside a multi-byte character or
// an escape): East Asian wide characters take two columns, combining marks
// none. The output does not depend on the locale.
enum class LineBreaks
{
    Escaped, // one line: LF shown as \n
    Kept,    // LF stays a line break
};

inline constexpr std::size_t kAnyWidth = std::numeric_limits<std::size_t>::max();

std::string PrintableText(std::string_view text, LineBreaks lineBreaks = LineBreaks::Escaped,
                          std::size_t columns = kAnyWidth);

// The columns a text that PrintableText made takes on a terminal (its
// longest line), for tables that line up.
std::size_t PrintableWidth(std::string_view printable);
