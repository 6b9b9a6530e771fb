#pragma once
// The libcurl callbacks of one request on the adapter's login, and what they
// work on. Private to the FTP layer: only the session (FtpSession) sets them.
#include "adapter/FtpRequest.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>

class IFtpReport;

struct FtpCallbackContext
{
    FtpRequest& request;
    // Asked every few dozen milliseconds while the request waits or moves
    // data; false stops it. May be empty.
    const std::function<bool()>& keepAlive;
    const std::string& peerAddress;
    IFtpReport& log;
    long controlPort = 0; // the login's port; 0 while logging in
    std::chrono::steady_clock::time_point lastKeepAlive{};
    // Bytes moved so far, now and then, since data began to move: what the
    // least average rate is judged by.
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>> moved{};
};

// The command log alone (the login): every line on the control connection
// goes to context.log, and into context.request's exchanges.
void SetLogCallback(CURL* curl, FtpCallbackContext& context);

// Every callback of a request: the log, the data's way in or out as the
// request asks (memory, a file, an upload, or no body), the keep-alive and
// the rate checks, the data connection's peer, and the refusal of a second
// login on the control port.
void SetRequestCallbacks(CURL* curl, FtpCallbackContext& context);

// libcurl's words for a failed request: the result's own text, and the
// details its error buffer kept.
std::string CurlFailureText(CURLcode result, const char* buffer);
