#pragma once
#include "adapter/FtpTimeouts.h"

// Shortens every time-out of the FTP layer while the object lives and puts
// the previous ones back when it goes: a test waits seconds, not minutes, for
// an adapter that does not answer. The FTP layer's own fields are changed
// through Timeouts() when a test needs one shorter still.
class ScopedFtpTimeouts
{
public:
    explicit ScopedFtpTimeouts(long seconds = 3) : m_saved(CurrentFtpTimeouts())
    {
        CurrentFtpTimeouts().connectMs = seconds * 1000;
        CurrentFtpTimeouts().replyMs = seconds * 1000;
        CurrentFtpTimeouts().acceptMs = seconds * 1000;
        CurrentFtpTimeouts().stallSeconds = seconds;
    }
    ~ScopedFtpTimeouts() { CurrentFtpTimeouts() = m_saved; }
    ScopedFtpTimeouts(const ScopedFtpTimeouts&) = delete;
    ScopedFtpTimeouts& operator=(const ScopedFtpTimeouts&) = delete;

    static FtpTimeouts& Timeouts() { return CurrentFtpTimeouts(); }

private:
    FtpTimeouts m_saved;
};
