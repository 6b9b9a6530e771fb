#pragma once
#include <string>
#include <string_view>
#include <vector>

// Writes one JSON document into a string: objects, arrays, strings,
// integers, booleans and null, commas placed as values come.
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
