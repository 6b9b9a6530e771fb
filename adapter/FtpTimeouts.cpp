/*
 * Holds one process-wide FtpTimeouts and FtpLimits, each made on first use.
 */
#include "adapter/FtpLimits.h"
#include "adapter/FtpTimeouts.h"

FtpTimeouts& CurrentFtpTimeouts()
{
    static FtpTimeouts timeouts;
    return timeouts;
}

FtpLimits& CurrentFtpLimits()
{
    static FtpLimits limits;
    return limits;
}
