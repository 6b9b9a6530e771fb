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

// The input as the reply to "site version".
void FuzzVersionReply(const std::uint8_t* data, std::size_t size);

// The input written to a file and unpacked with ExtractArchive into a fresh
// folder; nothing may appear beside that folder and no link anywhere.
void FuzzExtractArchive(const std::uint8_t* data, std::size_t size);
