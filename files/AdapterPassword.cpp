/*
 * Checks a password byte by byte and returns a message naming the first control character it
 * finds, or an empty string when there is none. NameOf gives the common control characters a name
 * and any other its hex value.
 */
#include "files/AdapterPassword.h"

#include <cstdio>

namespace
{
std::string NameOf(unsigned char byte)
{
    switch (byte)
    {
    case '\r':
        return "a carriage return (CR)";
    case '\n':
        return "a line feed (LF)";
    case '\t':
        return "a tab";
    case 0x1B:
        return "an escape (ESC)";
    case 0:
        return "a NUL";
    case 0x7F:
        return "a DEL";
    default:
        break;
    }
    char text[48];
    std::snprintf(text, sizeof text, "the control character 0x%02x", byte);
    return text;
}
} // namespace

std::string AdapterPasswordProblem(std::string_view password)
{
    for (std::size_t i = 0; i < password.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(password[i]);
        if (byte < 0x20 || byte == 0x7F)
            return "the password holds " + NameOf(byte);
        // C1 in UTF-8: C2 followed by 80 to 9F.
        if (byte == 0xC2 && i + 1 < password.size())
        {
            const auto next = static_cast<unsigned char>(password[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
            {
                char text[64];
                std::snprintf(text, sizeof text, "the password holds the control character U+%04X", next);
                return text;
            }
        }
    }
    return {};
}
