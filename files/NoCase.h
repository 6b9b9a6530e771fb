#pragma once
#include <string_view>

// Letter case aside, in ASCII only: names of files and commands are compared
// the same way whatever the user's locale is.
char LowerAscii(char c);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);
