#pragma once
#include "adapter/FtpErrorCodes.h"

#include <string>

// What went wrong with one request to the adapter, kept as a value so that
// whoever reports it can say which command or file failed and why.
struct FtpError
{
    int code = FTP_OK;
    std::string subject;  // the command as sent, or the remote path
    std::string reply;    // the server's failure reply, every line as received
    std::string transfer; // libcurl's own words, or ours for a local refusal

    explicit operator bool() const { return code != FTP_OK; }
};

// The text the FTP layer shows for a failed command: the server's failure
// reply as it was sent, or "FtpCommand failed: Error #<code>".
std::string CommandFailureText(const FtpError& error);

// One line for a report: the subject, then the server's reply (its lines
// joined) or the transfer error, e.g. "/HTML/a.gif: 550 Permission denied."
std::string DescribeFtpError(const FtpError& error);
