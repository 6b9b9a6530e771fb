#pragma once
// One libcurl request on the adapter's login: what goes in and what comes
// back. Private to the FTP layer.
#include "adapter/FtpError.h"
#include "adapter/RequestOutcome.h"

#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FtpRequest
{
    std::string subject;                  // named in a failure: the command or the remote path
    std::string url;                      // empty: the path could not be made into a safe URL
    std::vector<std::string> rawCommands; // sent before the transfer; each must be accepted
    std::vector<std::string> probes;      // sent after those; only their replies are read (PWD)
    // Sent just before the transfer command, once libcurl has set the
    // transfer type (so that no TYPE of our own goes out besides libcurl's);
    // only their replies are read (SIZE).
    std::vector<std::string> transferProbes;
    bool transfer = false;                // a data connection is needed (listing, download, upload)

    std::string* body = nullptr;          // download into memory ...
    std::uint64_t bodyLimit = 0;          // ... up to this many bytes (0: none)
    int downloadFd = -1;                  // download into a file
    std::optional<std::uint64_t> expectedSize; // a download must bring exactly this many bytes
    int uploadFd = -1;
    curl_off_t uploadSize = 0;

    // Filled while libcurl works.
    std::vector<FtpExchange> exchanges;
    std::uint64_t replyBytes = 0;     // control-connection bytes received
    std::uint64_t received = 0;       // data bytes received
    bool tooMuchData = false;         // more than bodyLimit or expectedSize arrived
    bool tooMuchReply = false;        // a reply longer than the limit
    bool cancelled = false;           // the keep-alive hook asked to stop
    bool newLoginRefused = false;     // libcurl found the login gone and wanted a new one
    bool tooSlow = false;             // below the least average rate over its window
    std::uint64_t windowBytes = 0;    // ... having moved this many bytes in the window
    bool deadlineHit = false;         // the operation's time ran out (OperationDeadline)
    std::string foreignPeer;          // an active-mode data connection from another address
    CURLcode result = CURLE_OK;
    RequestOutcome outcome;

    bool Succeeded() const { return outcome.outcome == FtpOutcome::Ok; }
    // Clears what an earlier attempt of the request left.
    void ResetForAttempt();

    // The reply to one of the commands; null when it was never sent.
    const FtpExchange* Find(const std::string& command) const
    {
        for (auto it = exchanges.rbegin(); it != exchanges.rend(); ++it)
        {
            if (it->command == command)
                return &*it;
        }
        return nullptr;
    }
};

// What a failed request was, for FtpSession::LastError: the command or path,
// the adapter's reply, and why it ended as it did (libcurl's words with the
// error buffer's details, or what the callbacks stopped it for).
FtpError DescribeRequestFailure(const FtpRequest& request, const char* curlText, const std::string& peerAddress);
