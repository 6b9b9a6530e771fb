/*
 * Reads the lines of an FTP LIST reply in three layouts (Unix ls, DOS, and a space-padded embedded
 * one) into entries with a kind, a name, a size and a link target. ReadListingLine trims one line,
 * sets blank and "total" lines aside, and picks a parser by the line's first character.
 * ParseListing splits a whole reply on line feeds and keeps the lines no parser took as
 * unknownLines. Tokens keep their offsets so that a name is taken as the rest of the line, with
 * its inner spaces intact. ParsePwdReply reads the quoted folder out of a PWD reply.
 */
#include "adapter/FtpListing.h"

#include <cctype>

namespace
{
struct Token
{
    std::string_view text;
    std::size_t begin;
    std::size_t end;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Stops after maxTokens tokens and leaves the tail unsplit; callers read the tail through
// RestAfter from the last token's end.
std::vector<Token> Tokenize(std::string_view line, std::size_t maxTokens)
{
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size() && tokens.size() < maxTokens)
    {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i == line.size())
            break;
        const std::size_t begin = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        tokens.push_back({line.substr(begin, i - begin), begin, i});
    }
    return tokens;
}

bool AllDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text)
    {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

bool AllLetters(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text)
    {
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

std::optional<std::uint64_t> ToSize(std::string_view text)
{
    // More than 19 digits would not fit; no real listing has them.
    if (!AllDigits(text) || text.size() > 19)
        return std::nullopt;
    // 19 digits reach at most 9999999999999999999, below the uint64 maximum of about 1.8e19, so
    // the value never wraps.
    std::uint64_t value = 0;
    for (const char c : text)
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return value;
}

bool IsMonth(std::string_view text)
{
    // Any three letters pass; the month name itself is not checked.
    return text.size() == 3 && AllLetters(text);
}

// "12:00" or "1999"
bool IsTimeOrYear(std::string_view text)
{
    if (text.size() == 4 && AllDigits(text))
        return true;
    const auto colon = text.find(':');
    // Needs digits on both sides of the first colon: "12:00" passes, ":00" and "12:" do not.
    return colon != std::string_view::npos && colon > 0 && AllDigits(text.substr(0, colon)) &&
           AllDigits(text.substr(colon + 1));
}

// The rest of the line after a token: one run of blanks is the separator,
// anything after it (inner and trailing blanks included) is the name.
std::string_view RestAfter(std::string_view line, const Token& token)
{
    std::size_t i = token.end;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    return line.substr(i);
}

// "drwxr-xr-x", also with a trailing "+", "." or "@" (ACLs, contexts).
bool IsPermissions(std::string_view text)
{
    // The first character, the type, is left to ParseUnix's switch; only the nine mode characters
    // are checked here.
    if (text.size() < 10 || text.size() > 11)
        return false;
    for (std::size_t i = 1; i < 10; ++i)
    {
        if (std::string_view("rwxsStTl-").find(text[i]) == std::string_view::npos)
            return false;
    }
    return text.size() == 10 || std::string_view("+.@").find(text[10]) != std::string_view::npos;
}

std::optional<FtpListingEntry> ParseUnix(std::string_view line)
{
    // Nine tokens reach the time even for a device listed with owner and group; the name after the
    // time stays whole.
    const auto tokens = Tokenize(line, 9);
    if (tokens.empty() || !IsPermissions(tokens[0].text))
        return std::nullopt;
    FtpListingEntry entry;
    switch (tokens[0].text[0])
    {
    case '-':
        entry.kind = FtpEntryKind::File;
        break;
    case 'd':
        entry.kind = FtpEntryKind::Folder;
        break;
    case 'l':
        entry.kind = FtpEntryKind::Link;
        break;
    case 'b':
    case 'c':
    case 'p':
    case 's':
        entry.kind = FtpEntryKind::Special;
        break;
    default:
        return std::nullopt;
    }
    // perms links owner [group] size month day time-or-year name; a device
    // shows "major, minor" where the size stands.
    for (std::size_t i = 3; i + 3 < tokens.size(); ++i)
    {
        if (AllDigits(tokens[i].text) && IsMonth(tokens[i + 1].text) && AllDigits(tokens[i + 2].text) &&
            IsTimeOrYear(tokens[i + 3].text))
        {
            std::string_view name = RestAfter(line, tokens[i + 3]);
            if (entry.kind == FtpEntryKind::Link)
            {
                // "a -> b" gives the name "a" and the target "b"; a link without the arrow keeps
                // the whole text as its name.
                const auto arrow = name.find(" -> ");
                if (arrow != std::string_view::npos)
                {
                    entry.linkTarget = std::string(name.substr(arrow + 4));
                    name = name.substr(0, arrow);
                }
            }
            if (name.empty())
                return std::nullopt;
            entry.name = std::string(name);
            // For a device the number here is its minor number, not a size, so Special entries get
            // no size.
            if (entry.kind != FtpEntryKind::Special)
                entry.size = ToSize(tokens[i].text);
            return entry;
        }
    }
    return std::nullopt;
}

bool IsDosDate(std::string_view text)
{
    // mm-dd-yy or mm-dd-yyyy
    if (text.size() != 8 && text.size() != 10)
        return false;
    // substr(6) takes the two- or four-digit year; the month and day ranges are not checked.
    return AllDigits(text.substr(0, 2)) && text[2] == '-' && AllDigits(text.substr(3, 2)) && text[5] == '-' &&
           AllDigits(text.substr(6));
}

// "11:32PM" or "23:32"
bool IsDosTime(std::string_view text)
{
    if (text.size() == 7 && (text.substr(5) == "AM" || text.substr(5) == "PM"))
        text = text.substr(0, 5);
    return text.size() == 5 && AllDigits(text.substr(0, 2)) && text[2] == ':' && AllDigits(text.substr(3));
}

std::optional<FtpListingEntry> ParseDos(std::string_view line)
{
    const auto tokens = Tokenize(line, 3);
    if (tokens.size() < 3 || !IsDosDate(tokens[0].text) || !IsDosTime(tokens[1].text))
        return std::nullopt;
    FtpListingEntry entry;
    // "12-12-26  11:32PM  <DIR>  Web" gives the folder "Web"; "12-12-26 11:32PM 1024 a.gif" gives
    // the file "a.gif" of 1024 bytes.
    if (tokens[2].text == "<DIR>")
        entry.kind = FtpEntryKind::Folder;
    else if ((entry.size = ToSize(tokens[2].text)))
        entry.kind = FtpEntryKind::File;
    else
        return std::nullopt;
    const std::string_view name = RestAfter(line, tokens[2]);
    if (name.empty())
        return std::nullopt;
    entry.name = std::string(name);
    return entry;
}

// "Dec-12-2026"
bool IsEmbeddedDate(std::string_view text)
{
    return text.size() == 11 && AllLetters(text.substr(0, 3)) && text[3] == '-' && AllDigits(text.substr(4, 2)) &&
           text[6] == '-' && AllDigits(text.substr(7));
}

// "21:53:38"
bool IsEmbeddedTime(std::string_view text)
{
    return text.size() == 8 && AllDigits(text.substr(0, 2)) && text[2] == ':' && AllDigits(text.substr(3, 2)) &&
           text[5] == ':' && AllDigits(text.substr(6));
}

std::optional<FtpListingEntry> ParseEmbedded(std::string_view line)
{
    const auto tokens = Tokenize(line, 3);
    if (tokens.size() < 3 || !AllDigits(tokens[0].text) || !IsEmbeddedDate(tokens[1].text) ||
        !IsEmbeddedTime(tokens[2].text))
        return std::nullopt;
    std::string_view name = RestAfter(line, tokens[2]);
    FtpListingEntry entry;
    entry.size = ToSize(tokens[0].text);
    // A folder's name is padded to a column and followed by "<DIR>".
    constexpr std::string_view kFolderMark = "<DIR>";
    // The mark needs a blank before it and something before that blank, so a name that is "x<DIR>"
    // or just "<DIR>" stays the name as it stands.
    if (name.size() > kFolderMark.size() && name.substr(name.size() - kFolderMark.size()) == kFolderMark &&
        IsBlank(name[name.size() - kFolderMark.size() - 1]))
    {
        name.remove_suffix(kFolderMark.size());
        while (!name.empty() && IsBlank(name.back()))
            name.remove_suffix(1);
        entry.kind = FtpEntryKind::Folder;
        // The number before a folder's date is not kept as a size.
        entry.size.reset();
    }
    if (name.empty() || (!entry.size && entry.kind == FtpEntryKind::File))
        return std::nullopt;
    entry.name = std::string(name);
    return entry;
}

bool IsTotalLine(std::string_view line)
{
    const auto tokens = Tokenize(line, 3);
    // The line must have exactly two tokens: "total 42" is skipped, but "total 42 x" is not.
    return tokens.size() == 2 && tokens[0].text == "total" && AllDigits(tokens[1].text);
}
} // namespace

ListingLine ReadListingLine(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    ListingLine result;
    bool blank = true;
    // An empty line counts as blank, which also keeps the line[0] reads below in range.
    for (const char c : line)
        blank = blank && IsBlank(c);
    if (blank || IsTotalLine(line))
    {
        result.kind = ListingLineKind::Ignorable;
        return result;
    }
    std::optional<FtpListingEntry> entry;
    // A leading blank means a right-aligned size column, which is the embedded layout. A leading
    // digit is either a DOS date or an embedded size too wide to need padding, so DOS is tried
    // first.
    if (IsBlank(line[0]))
        entry = ParseEmbedded(line); // sizes right-aligned in their column
    else if (std::isdigit(static_cast<unsigned char>(line[0])))
    {
        entry = ParseDos(line);
        if (!entry)
            entry = ParseEmbedded(line);
    }
    else
        entry = ParseUnix(line);
    if (entry)
    {
        result.kind = ListingLineKind::Entry;
        result.entry = std::move(*entry);
    }
    return result;
}

std::optional<FtpListingEntry> ParseListingLine(std::string_view line)
{
    ListingLine read = ReadListingLine(line);
    if (read.kind != ListingLineKind::Entry)
        return std::nullopt;
    // Ignorable and unrecognised lines both give nullopt here; only ParseListing tells them apart.
    return std::move(read.entry);
}

FtpListing ParseListing(std::string_view listing)
{
    FtpListing result;
    while (!listing.empty())
    {
        const auto end = listing.find('\n');
        std::string_view line = listing.substr(0, end);
        // The CR is stripped here too, so unknownLines holds each line without it.
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ListingLine read = ReadListingLine(line);
        if (read.kind == ListingLineKind::Entry)
            result.entries.push_back(std::move(read.entry));
        else if (read.kind == ListingLineKind::Unknown)
            result.unknownLines.emplace_back(line);
        // A final line feed leaves an empty rest, which ends the loop, so no empty last line is
        // read.
        if (end == std::string_view::npos)
            break;
        listing.remove_prefix(end + 1);
    }
    return result;
}

std::optional<std::string> ParsePwdReply(std::string_view reply)
{
    // Text before the first quote, such as the 257 code, is skipped.
    const auto open = reply.find('"');
    if (open == std::string_view::npos)
        return std::nullopt;
    std::string name;
    for (std::size_t i = open + 1; i < reply.size(); ++i)
    {
        if (reply[i] != '"')
        {
            name += reply[i];
            continue;
        }
        // A doubled quote stands for one: '257 "/a ""b""" x' gives '/a "b"'. A missing closing
        // quote gives nullopt.
        if (i + 1 < reply.size() && reply[i + 1] == '"')
        {
            name += '"';
            ++i;
            continue;
        }
        return name;
    }
    return std::nullopt;
}
