#pragma once
#include <unistd.h>

// Owns one open file descriptor and closes it when it goes.
class CFileDescriptor
{
public:
    CFileDescriptor() = default;
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor() { Reset(); }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    CFileDescriptor(CFileDescriptor&& other) noexcept : m_fd(other.Release()) {}
    CFileDescriptor& operator=(CFileDescriptor&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            m_fd = other.Release();
        }
        return *this;
    }

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }

    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

    // Closes now and says whether the close went well; writes that the
    // kernel could only report at close time show up here.
    bool Close()
    {
        if (m_fd < 0)
            return true;
        const int fd = Release();
        return ::close(fd) == 0;
    }

    void Reset() { Close(); }

private:
    int m_fd = -1;
};
