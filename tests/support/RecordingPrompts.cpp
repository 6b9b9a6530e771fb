/*
 * Each prompt call appends one Shown record, so Ids and Lines replay every message in the order it
 * arrived, and questions take the queued answers first in, first out.
 */
#include "tests/support/RecordingPrompts.h"

void RecordingPrompts::ShowError(unsigned id, const std::string& detail)
{
    m_shown.push_back({Shown::Kind::Error, id, detail});
}

void RecordingPrompts::ShowInformation(unsigned id, const std::string& detail)
{
    m_shown.push_back({Shown::Kind::Information, id, detail});
}

bool RecordingPrompts::AskYesNo(unsigned id)
{
    m_shown.push_back({Shown::Kind::Question, id, {}});
    // With nothing queued the answer is Yes: one queued false answers the first question No and
    // every later one Yes.
    if (m_answers.empty())
        return true;
    const bool yes = m_answers.front();
    m_answers.pop_front();
    return yes;
}

void RecordingPrompts::ShowAdapterMessage(const std::string& text)
{
    m_shown.push_back({Shown::Kind::Adapter, 0, text});
}

std::vector<unsigned> RecordingPrompts::Ids() const
{
    std::vector<unsigned> ids;
    for (const Shown& shown : m_shown)
        ids.push_back(shown.id);
    return ids;
}

std::vector<std::string> RecordingPrompts::Lines() const
{
    std::vector<std::string> lines;
    for (const Shown& shown : m_shown)
        lines.push_back(shown.kind == Shown::Kind::Adapter ? "adapter: " + shown.detail
                                                           : std::to_string(shown.id) + ": " + shown.detail);
    return lines;
}
