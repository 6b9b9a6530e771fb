#pragma once
#include <string_view>

// Names travel from archives and from the adapter's listings into FTP
// commands, URLs and local paths. A control character in one (CR and LF
// above all) would end a command early on the wire and start another, so
// every name is checked where it enters the program, and once more where a
// command is put on the wire.

// True when the text holds no control character (below 0x20, or 0x7F).
bool IsFreeOfControlCharacters(std::string_view text);

// True when the name can stand as one part of a path, here and on the
// adapter alike: not empty, not "." or "..", no "/" or "\", no NUL and no
// other control character.
bool IsSafePathPart(std::string_view name);
