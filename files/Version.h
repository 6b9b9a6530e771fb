#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The result of comparing two versions; the first is newer than the second
// exactly when the result is below Same.
enum VersionOrder
{
    MajorNewer = 2,
    MinorNewer = 3,
    LetterNewer = 4,
    Same = 5,
    LetterOlder = 6,
    MinorOlder = 7,
    MajorOlder = 8,
};

// A boot ROM or run-time firmware version: major, minor (a whole number,
// so 1.10 is newer than 1.9) and one suffix letter (blank for none).
class CVersion
{
public:
    CVersion() = default;
    CVersion(const char* text, std::size_t length);
    explicit CVersion(const std::string& text) : CVersion(text.data(), text.size()) {}

    VersionOrder Compare(const CVersion& other) const;
    std::string Format() const;

    std::int32_t m_nMajor = 0;
    std::int32_t m_nMinor = 0;
    char m_chLetter = ' ';
};
