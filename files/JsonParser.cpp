/*
 * Parses by recursive descent over a string_view with one cursor, m_at. ReadDocument calls
 * ReadValue, which picks a reader by the next character. Each reader moves m_at past what it
 * consumed and returns false at its first error, leaving the value partly filled. The depth passed
 * down bounds the recursion. Peek gives '\0' at the end, which matches no token, so a text cut
 * short fails wherever it ends.
 */
#include "files/JsonParser.h"

#include <charconv>

namespace
{
// Callers pass at most 0x10FFFF. For example, U+00E9 becomes 0xc3 0xa9: 0xc0|(0xe9>>6) and
// 0x80|(0xe9&0x3f).
void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80)
        out += static_cast<char>(code);
    else if (code < 0x800)
    {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
    else if (code < 0x10000)
    {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
    else
    {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}
} // namespace

bool JsonParser::ReadDocument(JsonValue& value)
{
    SkipSpace();
    if (!ReadValue(value, 0))
        return false;
    SkipSpace();
    // Anything left after the value, such as "1 2", fails the whole document.
    return m_at == m_text.size();
}

void JsonParser::SkipSpace()
{
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
        ++m_at;
}

bool JsonParser::Expect(std::string_view word)
{
    // substr stops at the text's end, so a short tail like "tru" compares unequal instead of
    // reading past it.
    if (m_text.substr(m_at, word.size()) != word)
        return false;
    m_at += word.size();
    return true;
}

bool JsonParser::ReadValue(JsonValue& value, int depth)
{
    // The top value has depth 0 and each object or array adds one. A value 65 levels down is
    // refused before recursing further.
    if (depth > JsonValue::kMaxDepth)
        return false;
    // At the end Peek gives '\0', which falls to ReadNumber and fails there.
    switch (Peek())
    {
    case '{':
        return ReadObject(value, depth);
    case '[':
        return ReadArray(value, depth);
    case '"':
        value.m_kind = JsonValue::Kind::String;
        return ReadString(value.m_text);
    case 't':
        value.m_kind = JsonValue::Kind::Boolean;
        value.m_boolean = true;
        return Expect("true");
    case 'f':
        value.m_kind = JsonValue::Kind::Boolean;
        // m_boolean keeps its default false. Expect checks the whole word, so "fals" fails.
        return Expect("false");
    case 'n':
        value.m_kind = JsonValue::Kind::Null;
        return Expect("null");
    default:
        return ReadNumber(value);
    }
}

bool JsonParser::ReadObject(JsonValue& value, int depth)
{
    value.m_kind = JsonValue::Kind::Object;
    ++m_at;
    SkipSpace();
    // After a comma the loop demands a quoted key, so a trailing comma as in {"a":1,} fails.
    if (Peek() == '}')
    {
        ++m_at;
        return true;
    }
    while (true)
    {
        SkipSpace();
        std::string key;
        // Keys must be strings. A repeated key is stored again, and Member later finds the first.
        if (Peek() != '"' || !ReadString(key))
            return false;
        SkipSpace();
        if (Peek() != ':')
            return false;
        ++m_at;
        SkipSpace();
        JsonValue member;
        if (!ReadValue(member, depth + 1))
            return false;
        // The key is stored only once its value has parsed, so m_keys and m_items stay the same
        // length.
        value.m_keys.push_back(std::move(key));
        value.m_items.push_back(std::move(member));
        SkipSpace();
        if (Peek() == '}')
        {
            ++m_at;
            return true;
        }
        if (Peek() != ',')
            return false;
        ++m_at;
    }
}

bool JsonParser::ReadArray(JsonValue& value, int depth)
{
    value.m_kind = JsonValue::Kind::Array;
    ++m_at;
    SkipSpace();
    // After a comma ReadValue meets ']', which goes to ReadNumber and fails, so [1,] is refused.
    if (Peek() == ']')
    {
        ++m_at;
        return true;
    }
    while (true)
    {
        SkipSpace();
        JsonValue item;
        if (!ReadValue(item, depth + 1))
            return false;
        value.m_items.push_back(std::move(item));
        SkipSpace();
        if (Peek() == ']')
        {
            ++m_at;
            return true;
        }
        if (Peek() != ',')
            return false;
        ++m_at;
    }
}

bool JsonParser::ReadHex4(char32_t& code)
{
    // Exactly four characters must exist. Checking end rejects "12g4", where from_chars would stop
    // after two.
    if (m_at + 4 > m_text.size())
        return false;
    const char* first = m_text.data() + m_at;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(first, first + 4, value, 16);
    if (error != std::errc() || end != first + 4)
        return false;
    m_at += 4;
    code = value;
    return true;
}

// \uXXXX, the backslash and the u already read: a surrogate pair is one
// character, a lone surrogate is no text at all.
bool JsonParser::ReadEscapedCharacter(std::string& out)
{
    char32_t code = 0;
    if (!ReadHex4(code))
        return false;
    // A low surrogate without a high one before it is no character.
    if (code >= 0xdc00 && code <= 0xdfff)
        return false;
    if (code >= 0xd800 && code <= 0xdbff)
    {
        char32_t low = 0;
        if (!Expect("\\u") || !ReadHex4(low) || low < 0xdc00 || low > 0xdfff)
            return false;
        code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
    }
    AppendUtf8(out, code);
    return true;
}

bool JsonParser::ReadString(std::string& out)
{
    ++m_at; // the opening quote
    while (!AtEnd())
    {
        const char ch = m_text[m_at++];
        if (ch == '"')
            return true;
        // Raw bytes below 0x20 must be escaped in JSON. Bytes from 0x80 up are copied without
        // checking.
        if (static_cast<unsigned char>(ch) < 0x20)
            return false;
        if (ch != '\\')
        {
            out += ch;
            continue;
        }
        if (AtEnd())
            return false;
        switch (m_text[m_at++])
        {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '/':
            out += '/';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u':
            if (!ReadEscapedCharacter(out))
                return false;
            break;
        default:
            return false;
        }
    }
    // The text ended before the closing quote.
    return false;
}

bool JsonParser::ReadDigits()
{
    const std::size_t start = m_at;
    while (!AtEnd() && Peek() >= '0' && Peek() <= '9')
        ++m_at;
    return m_at > start;
}

// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool JsonParser::ReadNumber(JsonValue& value)
{
    const std::size_t start = m_at;
    if (Peek() == '-')
        ++m_at;
    // A leading zero takes one digit only, so in "01" the '1' is left over and the caller fails on
    // it.
    if (Peek() == '0')
        ++m_at;
    else if (!ReadDigits())
        return false;
    if (Peek() == '.')
    {
        ++m_at;
        if (!ReadDigits())
            return false;
    }
    if (Peek() == 'e' || Peek() == 'E')
    {
        ++m_at;
        if (Peek() == '+' || Peek() == '-')
            ++m_at;
        if (!ReadDigits())
            return false;
    }
    value.m_kind = JsonValue::Kind::Number;
    const char* first = m_text.data() + start;
    const char* last = m_text.data() + m_at;
    // from_chars ignores the locale. A value out of range, such as 1e400, reports an error and
    // fails the number.
    const auto [end, error] = std::from_chars(first, last, value.m_number);
    return error == std::errc() && end == last;
}
