#pragma once
#include "procedures/IPrompts.h"

#include <cstdio>
#include <string>
#include <vector>

class TerminalProgress;

// The procedures' messages on a terminal or in a log, in the wizard's own
// words. A yes/no question is asked on the terminal (y/N); --yes answers it;
// without a terminal and without --yes the answer is no. Every message
// shown is also kept for the report at the end.
class TerminalPrompts : public IPrompts
{
public:
    struct Settings
    {
        bool yes = false;         // --yes
        bool interactive = false; // questions can be asked on standard input
        bool verbose = false;     // show the FTP conversation
    };

    TerminalPrompts(std::FILE* out, TerminalProgress& progress, Settings settings);

    void ShowError(unsigned id, const std::string& detail = {}) override;
    void ShowInformation(unsigned id, const std::string& detail = {}) override;
    bool AskYesNo(unsigned id) override;
    void ShowAdapterMessage(const std::string& text) override;
    void ShowFtpLine(const std::string& line) override;

    // A question whose text is already made (with its arguments).
    bool AskYesNoText(const std::string& text);
    // A message of the command line's own.
    void ShowText(const std::string& text);

    const std::vector<std::string>& Messages() const { return m_messages; }

private:
    std::FILE* m_out;
    TerminalProgress& m_progress;
    Settings m_settings;
    std::vector<std::string> m_messages;
};
