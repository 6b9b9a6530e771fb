#include "files/VersionFileReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

CVersionFileReader::~CVersionFileReader()
{
    Release();
}

std::optional<std::string_view> CVersionFileReader::MapFileForReading(const std::string& path)
{
    Release();
    m_file = CFileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!m_file.IsOpen())
        return std::nullopt;

    struct stat info;
    if (::fstat(m_file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
        return std::nullopt;

    const auto length = static_cast<std::size_t>(info.st_size);
    void* mapping = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, m_file.Get(), 0);
    if (mapping == MAP_FAILED)
        return std::nullopt;
    m_mapping = mapping;
    m_mappingLength = length;
    return std::string_view(static_cast<const char*>(mapping), length);
}

void CVersionFileReader::UnmapFile(std::optional<std::string_view> /*view*/)
{
    // The reader holds at most the one mapping that it handed out, so that
    // is the one to end, whether or not the caller got a view of it.
    Release();
}

void CVersionFileReader::Release()
{
    if (m_mapping)
        ::munmap(m_mapping, m_mappingLength);
    m_mapping = nullptr;
    m_mappingLength = 0;
    m_file.Reset();
}
