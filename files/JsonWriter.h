#pragma once
#include <string>
#include <string_view>
#include <vector>

// Writes one JSON document into a string: objects, arrays, strings,
// integers, booleans and null, commas placed as values come. The document is
// ASCII: control characters and every character beyond ASCII of UTF-8 text
// go as \u escapes; a byte that is not part of UTF-8 (a name in another
// encoding) goes as the code point of its Latin-1 reading, so nothing is
// dropped. rq880 --json and the update history write with it.
class JsonWriter
{
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // The name of the next member of the open object.
    JsonWriter& Key(std::string_view name);
    JsonWriter& String(std::string_view text);
    JsonWriter& Number(long long value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    // A string, or null when text is empty.
    JsonWriter& StringOrNull(std::string_view text);

    const std::string& Text() const { return m_text; }

private:
    void BeforeValue();
    void Quote(std::string_view text);

    std::string m_text;
    std::vector<bool> m_hasMembers; // one per open object or array
    bool m_afterKey = false;
};
