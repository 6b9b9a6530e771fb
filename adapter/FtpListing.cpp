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

std::vector<Token> Tokenize(std::string_view line, std::size_t maxTokens)
{
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size() && tokens.size() < maxTokens)
    {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i == line.size())
            break;
        const std::size_t begin = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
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
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool IsMonth(std::string_view text)
{
    if (text.size() != 3)
        return false;
    for (const char c : text)
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool IsTimeOrYear(std::string_view text)
{
    if (text.size() == 4 && AllDigits(text))
        return true;
    const auto colon = text.find(':');
    return colon != std::string_view::npos && colon > 0 && AllDigits(text.substr(0, colon)) &&
           AllDigits(text.substr(colon + 1));
}

// The rest of the line after a token: one run of blanks is the separator,
// anything after it (inner and trailing blanks included) is the name.
std::string_view RestAfter(std::string_view line, const Token& token)
{
    std::size_t i = token.end;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return line.substr(i);
}

std::optional<FtpListingEntry> ParseUnix(std::string_view line)
{
    const char type = line[0];
    if (std::string_view("-dlbcps").find(type) == std::string_view::npos)
        return std::nullopt;
    const auto tokens = Tokenize(line, 9);
    // perms links owner [group] size month day time-or-year name
    for (std::size_t i = 3; i + 3 < tokens.size(); ++i)
    {
        if (AllDigits(tokens[i].text) && IsMonth(tokens[i + 1].text) && AllDigits(tokens[i + 2].text) &&
            IsTimeOrYear(tokens[i + 3].text))
        {
            std::string_view name = RestAfter(line, tokens[i + 3]);
            if (type == 'l')
            {
                const auto arrow = name.find(" -> ");
                if (arrow != std::string_view::npos)
                    name = name.substr(0, arrow);
            }
            if (name.empty())
                return std::nullopt;
            return FtpListingEntry{std::string(name), type == 'd'};
        }
    }
    return std::nullopt;
}

bool IsDosDate(std::string_view text)
{
    // mm-dd-yy or mm-dd-yyyy
    if (text.size() != 8 && text.size() != 10)
        return false;
    return AllDigits(text.substr(0, 2)) && text[2] == '-' && AllDigits(text.substr(3, 2)) && text[5] == '-' &&
           AllDigits(text.substr(6));
}

std::optional<FtpListingEntry> ParseDos(std::string_view line)
{
    const auto tokens = Tokenize(line, 3);
    if (tokens.size() < 3 || !IsDosDate(tokens[0].text))
        return std::nullopt;
    const bool dir = tokens[2].text == "<DIR>";
    if (!dir && !AllDigits(tokens[2].text))
        return std::nullopt;
    const std::string_view name = RestAfter(line, tokens[2]);
    if (name.empty())
        return std::nullopt;
    return FtpListingEntry{std::string(name), dir};
}
} // namespace

std::optional<FtpListingEntry> ParseListingLine(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    if (line.empty())
        return std::nullopt;
    if (std::isdigit(static_cast<unsigned char>(line[0])))
        return ParseDos(line);
    return ParseUnix(line);
}

std::vector<FtpListingEntry> ParseListing(std::string_view listing)
{
    std::vector<FtpListingEntry> entries;
    while (!listing.empty())
    {
        const auto end = listing.find('\n');
        const std::string_view line = listing.substr(0, end);
        if (auto entry = ParseListingLine(line))
            entries.push_back(std::move(*entry));
        if (end == std::string_view::npos)
            break;
        listing.remove_prefix(end + 1);
    }
    return entries;
}
