#pragma once
// Every message box and file dialog of the program goes through here, so that
// tests can answer them (see SetPromptHandler) and nothing below app/ builds
// a QMessageBox itself.
#include <optional>
#include <string>

class QWidget;

enum class PromptIcon { Warning, Error, Information, Exclamation };
enum class PromptButtons { Ok, YesNo };
enum class PromptAnswer { Ok, Yes, No };

struct MessagePrompt
{
    QWidget* owner = nullptr;
    std::string caption;
    std::string text;
    PromptIcon icon = PromptIcon::Information;
    PromptButtons buttons = PromptButtons::Ok;
};

enum class FileDialogKind { Open, SaveAs };

struct FilePrompt
{
    QWidget* owner = nullptr;
    FileDialogKind kind = FileDialogKind::Open;
    std::string defaultSuffix;   // "zip"
    std::string initialName;     // "backup"
    std::string extraFilter;     // one more choice of files, e.g. "RQ880 Setup Copies (*.rq880-setup)"
};

// Shows a modal message box and waits for the user's answer.
PromptAnswer ShowPromptMessage(const MessagePrompt& prompt);

// Open or Save As dialog; the chosen full path, or nothing when cancelled.
std::optional<std::string> AskFileName(const FilePrompt& prompt);

// The program's own name (the executable's file name without extension):
// the caption of the boxes that the framework and the FTP layer show.
std::string GetApplicationName();

// Test hook: while a handler is installed it answers every prompt instead of
// the user, and no window is shown.
class IPromptHandler
{
public:
    virtual ~IPromptHandler() = default;
    virtual PromptAnswer OnMessage(const MessagePrompt& prompt) = 0;
    virtual std::optional<std::string> OnFileName(const FilePrompt& prompt) = 0;
};

void SetPromptHandler(IPromptHandler* handler);
