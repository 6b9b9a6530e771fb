#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One JSON document, parsed: what the update history reads back. Strict
// about form (a document cut short, trailing text, a raw control character
// in a string, a lone surrogate, nesting deeper than kMaxDepth: no value),
// so that a torn or foreign line is told from a whole one. \u escapes become
// UTF-8; other bytes of a string are kept as they are.
class JsonValue
{
public:
    enum class Kind
    {
        Null,
        Boolean,
        Number,
        String,
        Array,
        Object,
    };

    static constexpr int kMaxDepth = 64;

    // The document that is the whole text (white space around it allowed).
    static std::optional<JsonValue> Parse(std::string_view text);

    Kind GetKind() const { return m_kind; }
    bool IsNull() const { return m_kind == Kind::Null; }
    bool IsString() const { return m_kind == Kind::String; }
    bool IsObject() const { return m_kind == Kind::Object; }

    bool Boolean() const { return m_boolean; }
    double Number() const { return m_number; }
    // A string's text, UTF-8.
    const std::string& Text() const { return m_text; }
    // An array's items, or an object's values in the order of its keys.
    const std::vector<JsonValue>& Items() const { return m_items; }
    const std::vector<std::string>& Keys() const { return m_keys; }
    // The member of an object with that key (the first, if it came twice);
    // null when there is none or this is no object.
    const JsonValue* Member(std::string_view key) const;

private:
    friend class JsonParser;

    Kind m_kind = Kind::Null;
    bool m_boolean = false;
    double m_number = 0;
    std::string m_text;
    std::vector<std::string> m_keys;
    std::vector<JsonValue> m_items;
};
