/*
 * Turns an FtpError into text. CommandFailureText gives the server's reply untouched or a message
 * with the code; DescribeFtpError gives one joined line for a report.
 */
#include "adapter/FtpError.h"

#include <cstdio>

namespace
{
// The largest reply the adapter's failure box can show; a longer one cannot
// be fetched whole.
constexpr std::size_t kReplyBufferSize = 2048;

std::string OneLine(const std::string& text)
{
    std::string line;
    for (const char c : text)
    {
        // A CR LF pair becomes one space, because the LF finds a space already there: "550
        // Denied.\r\n" gives "550 Denied.".
        if (c == '\r' || c == '\n')
        {
            if (!line.empty() && line.back() != ' ')
                line += ' ';
        }
        else
        {
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}
} // namespace

std::string CommandFailureText(const FtpError& error)
{
    if (error.code == FTP_ERROR_SERVER_FAILURE_REPLY && !error.reply.empty() && error.reply.size() < kReplyBufferSize)
        return error.reply;
    if (error.code == FTP_ERROR_SERVER_FAILURE_REPLY)
        return "FtpCommand failed: the adapter refused the command (its reply is too long to show).";
    char text[64];
    std::snprintf(text, sizeof text, "FtpCommand failed: Error #%d", error.code);
    return text;
}

std::string DescribeFtpError(const FtpError& error)
{
    std::string cause;
    if (!error.reply.empty())
        cause = OneLine(error.reply.substr(0, kReplyBufferSize));
    if (!error.transfer.empty())
        cause += (cause.empty() ? "" : " (") + error.transfer + (cause.empty() ? "" : ")");
    // With neither a reply nor a transfer text only the code is left, e.g. "error #12002".
    if (cause.empty())
        cause = "error #" + std::to_string(error.code);
    return error.subject.empty() ? cause : error.subject + ": " + cause;
}
