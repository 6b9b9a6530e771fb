#include "adapter/RequestOutcome.h"

#include "adapter/FtpErrorCodes.h"

#include <string_view>

namespace
{
const FtpExchange* FindExchange(const std::vector<FtpExchange>& exchanges, const std::string& command)
{
    for (auto it = exchanges.rbegin(); it != exchanges.rend(); ++it)
    {
        if (it->command == command)
            return &*it;
    }
    return nullptr;
}
} // namespace

int ReplyCode(const std::string& reply)
{
    std::string_view text = reply;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    const auto start = text.rfind('\n');
    const std::string_view last = start == std::string_view::npos ? text : text.substr(start + 1);
    if (last.size() < 3)
        return 0;
    int code = 0;
    for (int i = 0; i < 3; ++i)
    {
        if (last[i] < '0' || last[i] > '9')
            return 0;
        code = code * 10 + (last[i] - '0');
    }
    return code;
}

RequestOutcome ClassifyRequest(CURLcode result, bool reconnected, const std::vector<FtpExchange>& exchanges,
                               const std::vector<std::string>& rawCommands)
{
    // libcurl found the login gone and logged in again by itself: what the
    // request did, it did on a new login, and the adapter may have restarted
    // in between.
    if (reconnected)
        return {FtpOutcome::Lost, FTP_ERROR_CONNECTION_ABORTED, {}};

    switch (result)
    {
    case CURLE_OK:
        break;
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_UPLOAD_FAILED:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_QUOTE_ERROR:
    case CURLE_FTP_COULDNT_RETR_FILE:
    // The adapter refused the data connection's set-up (PORT, EPRT, PASV,
    // EPSV); libcurl keeps the login.
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
        return {FtpOutcome::FailureReply, FTP_ERROR_SERVER_FAILURE_REPLY,
                exchanges.empty() ? std::string() : exchanges.back().reply};
    case CURLE_OPERATION_TIMEDOUT:
        return {FtpOutcome::Lost, FTP_ERROR_TIMEOUT, {}};
    case CURLE_OUT_OF_MEMORY:
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
        // A local failure leaves the transfer half done; what the connection
        // is in the middle of is not known, so it is not trusted any more.
        return {FtpOutcome::Lost, FTP_ERROR_INTERNAL, {}};
    default:
        return {FtpOutcome::Lost, FTP_ERROR_CONNECTION_ABORTED, {}};
    }

    for (const std::string& command : rawCommands)
    {
        const FtpExchange* exchange = FindExchange(exchanges, command);
        if (!exchange)
            return {FtpOutcome::Lost, FTP_ERROR_CONNECTION_ABORTED, {}};
        const int code = ReplyCode(exchange->reply);
        if (code == 0 || code >= 400)
            return {FtpOutcome::FailureReply, FTP_ERROR_SERVER_FAILURE_REPLY, exchange->reply};
    }
    return {};
}
