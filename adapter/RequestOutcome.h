#pragma once
#include <curl/curl.h>

#include <string>
#include <vector>

// One command that libcurl sent during a request, and the reply lines that
// followed it, as received.
struct FtpExchange
{
    std::string command;
    std::string reply;
};

// How a finished request left things.
enum class FtpOutcome
{
    Ok,
    FailureReply, // the adapter refused; the login goes on
    Lost,         // the login is gone, or cannot be trusted any more
};

struct RequestOutcome
{
    FtpOutcome outcome = FtpOutcome::Ok;
    int code = 0;       // FtpErrorCode
    std::string reply;  // for a failure reply: that reply's lines
};

// Classifies a finished libcurl request from what it left behind: its
// result, whether libcurl had to connect (and so log in) again, and the
// exchanges on the control connection. Raw commands were sent with "*" in
// front, so libcurl went on after a failure reply; their outcome is read from
// their own replies. No I/O: a table test covers it.
RequestOutcome ClassifyRequest(CURLcode result, bool reconnected, const std::vector<FtpExchange>& exchanges,
                               const std::vector<std::string>& rawCommands);

// The three-digit code of the last line of a reply; 0 when there is none.
int ReplyCode(const std::string& reply);
