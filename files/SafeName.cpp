/*
 * Two checks on names from outside the program: one for control characters alone, one that adds
 * the rules for a single path part.
 */
#include "files/SafeName.h"

#include <algorithm>

bool IsFreeOfControlCharacters(std::string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes 0x80 and above pass, so UTF-8 names are accepted.
        return c < 0x20 || c == 0x7F;
    });
}

bool IsSafePathPart(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && IsFreeOfControlCharacters(name);
}
