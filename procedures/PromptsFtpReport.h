#pragma once
#include "adapter/IFtpReport.h"

class IPrompts;

// The FTP layer's own words go to a procedure's prompts: its messages (a
// refused command as the adapter's reply) as IPrompts::ShowAdapterMessage,
// every line of the conversation as IPrompts::ShowFtpLine.
class CPromptsFtpReport : public IFtpReport
{
public:
    explicit CPromptsFtpReport(IPrompts& prompts) : m_prompts(prompts) {}

    void ShowMessage(const std::string& text) override;
    void LogLine(const std::string& line) override;

private:
    IPrompts& m_prompts;
};
