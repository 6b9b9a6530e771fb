#include "adapter/FtpErrorCodes.h"

#include "platform/Prompts.h"

#include <cstdio>

namespace
{
// The largest reply the adapter's failure box can show; a longer one cannot
// be fetched whole.
constexpr std::size_t kReplyBufferSize = 2048;
} // namespace

FtpLastError& LastFtpError()
{
    thread_local FtpLastError error;
    return error;
}

void ReportCommandFailure()
{
    try
    {
        const FtpLastError error = LastFtpError();
        std::string message;
        if (error.code == FTP_ERROR_SERVER_FAILURE_REPLY && !error.reply.empty() &&
            error.reply.size() < kReplyBufferSize)
        {
            message = error.reply;
        }
        else if (error.code == FTP_ERROR_SERVER_FAILURE_REPLY)
        {
            message = "FtpCommand failed: the adapter refused the command (its reply is too long to show).";
        }
        else
        {
            char text[64];
            std::snprintf(text, sizeof text, "FtpCommand failed: Error #%d", error.code);
            message = text;
        }
        MessagePrompt prompt;
        prompt.caption = GetApplicationName();
        prompt.text = message;
        prompt.icon = PromptIcon::Warning;
        prompt.buttons = PromptButtons::Ok;
        ShowPromptMessage(prompt);
    }
    catch (...)
    {
        // Reporting must never take the caller down with it.
    }
}
