#include "files/JsonWriter.h"

#include <cstdio>
#include <utility>

void JsonWriter::BeforeValue()
{
    if (m_afterKey)
    {
        m_afterKey = false;
        return;
    }
    if (!m_hasMembers.empty())
    {
        if (m_hasMembers.back())
            m_text += ',';
        m_hasMembers.back() = true;
    }
}

namespace
{
// The code point of the well-formed UTF-8 sequence at text[at] and its
// length in bytes; length 0 when the bytes there are not one (a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate,
// beyond U+10FFFF).
std::pair<char32_t, std::size_t> DecodeUtf8(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (lead >= 0xc2 && lead <= 0xdf)
    {
        length = 2;
        code = lead & 0x1f;
        least = 0x80;
    }
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        code = lead & 0x0f;
        least = 0x800;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    }
    else
        return {0, 0};
    if (at + length > text.size())
        return {0, 0};
    for (std::size_t i = 1; i < length; ++i)
    {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xc0) != 0x80)
            return {0, 0};
        code = (code << 6) | (next & 0x3f);
    }
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return {0, 0};
    return {code, length};
}

void AppendEscape(std::string& out, unsigned value)
{
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", value);
    out += escaped;
}
} // namespace

void JsonWriter::Quote(std::string_view text)
{
    m_text += '"';
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char ch = text[i];
        const auto c = static_cast<unsigned char>(ch);
        switch (ch)
        {
        case '"':
            m_text += "\\\"";
            break;
        case '\\':
            m_text += "\\\\";
            break;
        case '\n':
            m_text += "\\n";
            break;
        case '\r':
            m_text += "\\r";
            break;
        case '\t':
            m_text += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7f)
                AppendEscape(m_text, c);
            else if (c < 0x80)
                m_text += ch;
            else if (const auto [code, length] = DecodeUtf8(text, i); length > 0)
            {
                // The document stays ASCII: a character beyond it goes as its
                // escape, one beyond the BMP as a surrogate pair.
                if (code >= 0x10000)
                {
                    AppendEscape(m_text, 0xd800 + ((code - 0x10000) >> 10));
                    AppendEscape(m_text, 0xdc00 + ((code - 0x10000) & 0x3ff));
                }
                else
                    AppendEscape(m_text, code);
                i += length - 1;
            }
            else
            {
                // A byte that is not part of UTF-8 text (a name in another
                // encoding) goes as the code point of its Latin-1 reading.
                AppendEscape(m_text, c);
            }
        }
    }
    m_text += '"';
}

JsonWriter& JsonWriter::BeginObject()
{
    BeforeValue();
    m_text += '{';
    m_hasMembers.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndObject()
{
    m_text += '}';
    m_hasMembers.pop_back();
    return *this;
}

JsonWriter& JsonWriter::BeginArray()
{
    BeforeValue();
    m_text += '[';
    m_hasMembers.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndArray()
{
    m_text += ']';
    m_hasMembers.pop_back();
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name)
{
    BeforeValue();
    Quote(name);
    m_text += ':';
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view text)
{
    BeforeValue();
    Quote(text);
    return *this;
}

JsonWriter& JsonWriter::Number(long long value)
{
    BeforeValue();
    m_text += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value)
{
    BeforeValue();
    m_text += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null()
{
    BeforeValue();
    m_text += "null";
    return *this;
}

JsonWriter& JsonWriter::StringOrNull(std::string_view text)
{
    return text.empty() ? Null() : String(text);
}
