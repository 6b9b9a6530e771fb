#pragma once
#include "res/Failure.h"

#include <string>
#include <string_view>

// Writes content as the file at path in one step: into a new file beside it
// (made with O_EXCL, never through a link, owner-only), flushed to the disk,
// then renamed over path. A reader finds the old file or the new one, never
// a part; a crash leaves at most the temporary file. The folder must exist.
// A failure (LocalFile) names the file and the cause.
Result<> WriteFileAtomically(const std::string& path, std::string_view content);
