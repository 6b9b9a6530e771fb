#pragma once

// Every time-out of the FTP layer, in one place. Tests shorten them.
struct FtpTimeouts
{
    long connectMs = 15000;       // TCP connect to the adapter
    long replyMs = 30000;         // each server reply on the control connection
    long acceptMs = 30000;        // the adapter's connect-back in active mode
    long stallSeconds = 30;       // a transfer that moves no byte for this long ends
};

FtpTimeouts& CurrentFtpTimeouts();
