#pragma once
#include "files/JsonValue.h"

#include <string>
#include <string_view>

// Reads one JSON document from a text into a JsonValue (JsonValue::Parse);
// every Read* returns false at the first thing that is not JSON.
class JsonParser
{
public:
    explicit JsonParser(std::string_view text) : m_text(text) {}

    // The whole text is one value, white space around it allowed.
    bool ReadDocument(JsonValue& value);

private:
    bool AtEnd() const { return m_at >= m_text.size(); }
    char Peek() const { return AtEnd() ? '\0' : m_text[m_at]; }
    void SkipSpace();
    bool Expect(std::string_view word);
    bool ReadValue(JsonValue& value, int depth);
    bool ReadObject(JsonValue& value, int depth);
    bool ReadArray(JsonValue& value, int depth);
    bool ReadHex4(char32_t& code);
    bool ReadEscapedCharacter(std::string& out);
    bool ReadString(std::string& out);
    bool ReadDigits();
    bool ReadNumber(JsonValue& value);

    std::string_view m_text;
    std::size_t m_at = 0;
};
