/*
 * Clears what one attempt of a request left behind, and turns a failed request into an FtpError.
 * DescribeRequestFailure picks one cause by a fixed order and returns it with the outcome code,
 * subject and server reply.
 */
#include "adapter/FtpRequest.h"

#include "adapter/FtpCallbacks.h"
#include "adapter/FtpLimits.h"
#include "adapter/OperationDeadline.h"

// Only the fields filled while libcurl works are cleared. The url, commands, body, fds and
// expectedSize stay, so a retry in passive mode reruns the same request without the first
// attempt's exchanges, counts or flags.
void FtpRequest::ResetForAttempt()
{
    exchanges.clear();
    replyBytes = received = 0;
    tooMuchData = tooMuchReply = cancelled = newLoginRefused = false;
    tooSlow = deadlineHit = false;
    windowBytes = 0;
    foreignPeer.clear();
}

FtpError DescribeRequestFailure(const FtpRequest& request, const char* curlText, const std::string& peerAddress)
{
    // The first matching cause wins. What the callbacks stopped is tested before request.result,
    // so that it, not libcurl's code, names the cause.
    std::string transfer;
    if (request.cancelled)
        transfer = "stopped by the user";
    else if (request.deadlineHit)
        transfer = COperationDeadline::Describe() + " while this was on its way";
    else if (request.tooSlow)
    {
        const FtpLimits& limits = CurrentFtpLimits();
        // The rate is an average over the window, truncated by integer division: 30000 bytes over
        // a 10 s window reads "3000 bytes a second".
        transfer = "too slow: " + std::to_string(request.windowBytes / static_cast<std::uint64_t>(limits.averageWindowSeconds)) +
                   " bytes a second on average over the last " + std::to_string(limits.averageWindowSeconds) +
                   " s, below the least average of " + std::to_string(limits.minimumAverageBytesPerSecond);
    }
    else if (request.tooMuchReply)
        transfer = "a reply longer than " + std::to_string(CurrentFtpLimits().replyBytes) + " bytes";
    else if (request.tooMuchData && request.expectedSize)
        transfer = "the adapter sent more than the " + std::to_string(*request.expectedSize) + " bytes it announced";
    else if (request.tooMuchData)
        transfer = "more than " + std::to_string(request.bodyLimit) + " bytes";
    else if (!request.foreignPeer.empty())
        transfer = "a data connection came from " + request.foreignPeer + ", not from the adapter at " +
                   peerAddress + "; it was closed";
    else if (request.result == CURLE_OK && request.expectedSize && request.received != *request.expectedSize)
        transfer = "the adapter announced " + std::to_string(*request.expectedSize) + " bytes and sent " +
                   std::to_string(request.received);
    else if (request.result != CURLE_OK)
        transfer = CurlFailureText(request.result, curlText);
    else if (request.newLoginRefused)
        transfer = "the connection was lost";
    else if (request.outcome.code == FTP_ERROR_CONNECTION_ABORTED && request.outcome.reply.empty())
        transfer = "the connection was lost";
    // When no cause matches, for example on a plain refusal with CURLE_OK, transfer stays empty
    // and the reply tells the story.
    return {request.outcome.code, request.subject, request.outcome.reply, std::move(transfer)};
}
