/*
 * Records message boxes and file dialogs and answers them from queues. Construction installs the
 * recorder as the prompt handler and remembers the one before it; destruction puts that one back,
 * so recorders nest and must end in reverse order of creation. Texts split at the first blank line
 * into headline and detail.
 */
#include "tests/support/PromptRecorder.h"

#include <algorithm>

namespace
{
// The handler the latest live recorder installed; each new recorder saves it as the one to
// restore.
IPromptHandler* g_installed = nullptr;
}

PromptRecorder::PromptRecorder()
    : m_previous(g_installed)
{
    g_installed = this;
    SetPromptHandler(this);
}

PromptRecorder::~PromptRecorder()
{
    g_installed = m_previous;
    SetPromptHandler(m_previous);
}

std::string PromptRecorder::Headline(const std::string& text)
{
    // Without a blank line, find gives npos and substr returns the whole text; for "Save
    // failed\n\nfile.txt" the headline is "Save failed" and Detail gives "file.txt".
    return text.substr(0, text.find("\n\n"));
}

std::string PromptRecorder::Detail(const std::string& text)
{
    const std::size_t blank = text.find("\n\n");
    return blank == std::string::npos ? std::string() : text.substr(blank + 2);
}

std::vector<std::string> PromptRecorder::Texts() const
{
    std::vector<std::string> texts;
    for (const auto& message : m_messages)
        texts.push_back(Headline(message.text));
    return texts;
}

std::vector<std::string> PromptRecorder::FullTexts() const
{
    std::vector<std::string> texts;
    for (const auto& message : m_messages)
        texts.push_back(message.text);
    return texts;
}

bool PromptRecorder::Saw(const std::string& text) const
{
    return std::any_of(m_messages.begin(), m_messages.end(),
                       [&](const MessagePrompt& m) { return Headline(m.text) == text; });
}

PromptAnswer PromptRecorder::OnMessage(const MessagePrompt& prompt)
{
    m_messages.push_back(prompt);
    if (!m_answers.empty())
    {
        const PromptAnswer answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    return prompt.buttons == PromptButtons::YesNo ? PromptAnswer::Yes : PromptAnswer::Ok;
}

std::optional<std::string> PromptRecorder::OnFileName(const FilePrompt& prompt)
{
    m_files.push_back(prompt);
    if (m_fileNames.empty())
        return std::nullopt;
    auto name = m_fileNames.front();
    m_fileNames.pop_front();
    return name;
}
