#pragma once
#include "files/FileDescriptor.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Gives read-only access to the whole of one small file at a time through a
// memory mapping. The open file and the mapping are held between
// MapFileForReading and UnmapFile, and released at the latest when the
// reader goes.
class CVersionFileReader
{
public:
    CVersionFileReader() = default;
    ~CVersionFileReader();
    CVersionFileReader(const CVersionFileReader&) = delete;
    CVersionFileReader& operator=(const CVersionFileReader&) = delete;

    // The file's bytes, exactly as many as the file is long, or none when it
    // cannot be opened or mapped. An empty file cannot be mapped. A mapping
    // still held from an earlier call is released first.
    std::optional<std::string_view> MapFileForReading(const std::string& path);

    // Ends the mapping that MapFileForReading gave (the view may be none, as
    // when mapping failed) and closes the file; safe to call again.
    void UnmapFile(std::optional<std::string_view> view);

private:
    void Release();

    CFileDescriptor m_file;
    void* m_mapping = nullptr;
    std::size_t m_mappingLength = 0;
};
