#include "procedures/PromptsFtpReport.h"

#include "procedures/IPrompts.h"

void CPromptsFtpReport::ShowMessage(const std::string& text)
{
    try
    {
        m_prompts.ShowAdapterMessage(text);
    }
    catch (...)
    {
        // Reporting must never take the caller down with it.
    }
}

void CPromptsFtpReport::LogLine(const std::string& line)
{
    try
    {
        m_prompts.ShowFtpLine(line);
    }
    catch (...)
    {
        // A line that cannot be shown is lost; the request goes on.
    }
}
