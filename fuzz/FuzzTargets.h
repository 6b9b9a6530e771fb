#pragma once
#include <cstddef>
#include <cstdint>

// Each routine feeds one input to one parser of the wizard and aborts, with
// the broken property on stderr, when the result is not what the wizard's
// callers rely on. The libFuzzer entry points and the corpus replay test both
// call these, so a kept input checks the same thing in either place.

// CVersion from the text, its display text and its comparison with fixed versions.
void FuzzVersionText(const std::uint8_t* data, std::size_t size);

// The input as one LIST line and as a whole LIST reply.
void FuzzListing(const std::uint8_t* data, std::size_t size);

// The input as a name that may go into an FTP command and a local path: the
// name check accepts only what can stand as one part of a path without
// carrying a control character, and nothing it accepts leaves a folder.
void FuzzSafeName(const std::uint8_t* data, std::size_t size);

// The input as the listings of a walk over an adapter's folders: chunks
// separated by form feeds, one per folder or link the walk asks for, in its
// order. A link's chunk may start with a line "=PATH", the folder the server
// resolved it to; a chunk "!" refuses the link as a folder, "?" fails the
// listing. Checks the walk's bounds (depth, folders, files), that it ends,
// that no folder is walked twice, and that a listing it could not read whole
// or a name it cannot use makes the list incomplete.
void FuzzListingWalk(const std::uint8_t* data, std::size_t size);

// The input as text from outside shown by PrintableText: the first byte
// picks the line breaks (odd: kept), the second the width (255: any), the
// rest is the text. What comes out is valid UTF-8 without a control
// character (but kept line breaks), C1 or reordering character, no line is
// wider than the width, and without a cut the escapes give back the text
// exactly.
void FuzzPrintableText(const std::uint8_t* data, std::size_t size);

// The input as the reply to "site version".
void FuzzVersionReply(const std::uint8_t* data, std::size_t size);

// The input written to a file and unpacked with ExtractArchive into a fresh
// folder; nothing may appear beside that folder and no link anywhere.
void FuzzExtractArchive(const std::uint8_t* data, std::size_t size);
