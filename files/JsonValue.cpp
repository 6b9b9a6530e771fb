/*
 * Parse hands back a value only when the whole text was one document. Member scans the parallel
 * m_keys and m_items in order.
 */
#include "files/JsonValue.h"

#include "files/JsonParser.h"

std::optional<JsonValue> JsonValue::Parse(std::string_view text)
{
    JsonValue value;
    JsonParser parser(text);
    if (!parser.ReadDocument(value))
        return std::nullopt;
    return value;
}

const JsonValue* JsonValue::Member(std::string_view key) const
{
    for (std::size_t i = 0; i < m_keys.size(); ++i)
    {
        // A linear scan, so the first of repeated keys wins. For a non-object m_keys is empty and
        // null comes back.
        if (m_keys[i] == key)
            return &m_items[i];
    }
    return nullptr;
}
