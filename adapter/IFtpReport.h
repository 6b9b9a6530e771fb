#pragma once
#include <string>

// Where the FTP layer's own words go: a session is given one and has no
// other way to reach the user. The procedures pass their prompts through
// an adapter of their own (procedures/PromptsFtpReport); a test records.
class IFtpReport
{
public:
    virtual ~IFtpReport() = default;

    // A message of the FTP layer, in its own words: a refused command as the
    // adapter's reply, or "FtpCommand failed: Error #<code>"; "InternetOpen
    // failed" when libcurl cannot be set up.
    virtual void ShowMessage(const std::string& text) = 0;
    // One line on the control connection as it goes: "> " and the command as
    // sent (a password as "PASS ****"), "< " and a reply line as received.
    // Called from libcurl's callbacks: it must not throw.
    virtual void LogLine(const std::string& line) = 0;
};
