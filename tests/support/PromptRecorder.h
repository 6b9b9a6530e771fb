#pragma once
#include "ui/Prompts.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

// Answers every message box and file dialog while it exists, and records
// them. Message boxes are answered with the queued answers in order, then
// with Ok/Yes; file dialogs with the queued file names, then as cancelled.
class PromptRecorder : public IPromptHandler
{
public:
    PromptRecorder();
    ~PromptRecorder() override;
    PromptRecorder(const PromptRecorder&) = delete;
    PromptRecorder& operator=(const PromptRecorder&) = delete;

    void QueueAnswer(PromptAnswer answer) { m_answers.push_back(answer); }
    void QueueFileName(std::optional<std::string> name) { m_fileNames.push_back(std::move(name)); }

    const std::vector<MessagePrompt>& Messages() const { return m_messages; }
    const std::vector<FilePrompt>& FileDialogs() const { return m_files; }
    // The texts as shown, without the detail that follows a blank line
    // (which file failed, what the adapter answered): the string table's
    // texts compare equal to these.
    std::vector<std::string> Texts() const;
    // The whole texts, detail included.
    std::vector<std::string> FullTexts() const;
    bool Saw(const std::string& text) const;

    static std::string Headline(const std::string& text);
    static std::string Detail(const std::string& text);
    void Clear() { m_messages.clear(); m_files.clear(); }

    PromptAnswer OnMessage(const MessagePrompt& prompt) override;
    std::optional<std::string> OnFileName(const FilePrompt& prompt) override;

private:
    IPromptHandler* m_previous = nullptr;
    std::deque<PromptAnswer> m_answers;
    std::deque<std::optional<std::string>> m_fileNames;
    std::vector<MessagePrompt> m_messages;
    std::vector<FilePrompt> m_files;
};
