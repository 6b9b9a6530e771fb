#pragma once
#include "procedures/IPrompts.h"

#include <deque>
#include <string>
#include <vector>

// The prompts a procedure is given in a test: every message is recorded, in
// order, and questions are answered with the queued answers, then with Yes.
class RecordingPrompts : public IPrompts
{
public:
    struct Shown
    {
        enum class Kind { Error, Information, Question, Adapter };
        Kind kind = Kind::Error;
        unsigned id = 0;    // the string id; 0 for the FTP layer's own messages
        std::string detail; // an error's detail, or the FTP layer's text
    };

    void ShowError(unsigned id, const std::string& detail = {}) override;
    void ShowInformation(unsigned id, const std::string& detail = {}) override;
    bool AskYesNo(unsigned id) override;
    void ShowAdapterMessage(const std::string& text) override;

    void QueueAnswer(bool yes) { m_answers.push_back(yes); }
    const std::vector<Shown>& Messages() const { return m_shown; }
    // The string ids shown, in order (0 for the FTP layer's messages).
    std::vector<unsigned> Ids() const;
    // One line per message: "<id>: <detail>", or "adapter: <text>".
    std::vector<std::string> Lines() const;
    void Clear() { m_shown.clear(); }

private:
    std::vector<Shown> m_shown;
    std::deque<bool> m_answers;
};
