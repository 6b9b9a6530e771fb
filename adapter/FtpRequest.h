#pragma once
// One libcurl request on the adapter's login: what goes in and what comes
// back. Private to the FTP layer.
#include "adapter/RequestOutcome.h"

#include <curl/curl.h>

#include <string>
#include <vector>

struct FtpRequest
{
    std::string subject;                  // named in a failure: the command or the remote path
    std::string url;                      // empty: the path could not be made into a safe URL
    std::vector<std::string> rawCommands; // sent before the transfer, each with "*" in front
    std::string* body = nullptr;          // download into memory
    int downloadFd = -1;                  // download into a file
    int uploadFd = -1;
    curl_off_t uploadSize = 0;

    std::vector<FtpExchange> exchanges;
    CURLcode result = CURLE_OK;
    RequestOutcome outcome;

    bool Succeeded() const { return outcome.outcome == FtpOutcome::Ok; }

    // The reply to one of the raw commands; null when it was never sent.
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
