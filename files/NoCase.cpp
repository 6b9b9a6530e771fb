/*
 * Folds only A–Z to lower case. Every other byte, including each byte of a UTF-8 sequence, must
 * match exactly.
 */
#include "files/NoCase.h"

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    // Different lengths can never match, and the check keeps b[i] in range.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    // EndsWithNoCase("UPDATE.ZIP", ".zip") compares the last four bytes ".ZIP" and is true. A
    // shorter text returns false before substr.
    return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}
