#include "adapter/FtpTimeouts.h"

FtpTimeouts& CurrentFtpTimeouts()
{
    static FtpTimeouts timeouts;
    return timeouts;
}
