/*
 * Shows the procedures' messages and questions on the output stream, first ending any open
 * progress bar line so that text starts on a line of its own. ShowError, ShowInformation and
 * ShowAdapterMessage all go through ShowText, which keeps the text as given for Messages() and
 * prints a printable copy. AskYesNoText answers from the settings before it ever reads standard
 * input. ShowFtpLine feeds the transferred file's name to the progress and echoes the line only
 * when verbose.
 */
#include "cli/TerminalPrompts.h"

#include "cli/TerminalProgress.h"
#include "files/PrintableText.h"
#include "res/StringTable.h"

#include <cerrno>
#include <unistd.h>

TerminalPrompts::TerminalPrompts(std::FILE* out, TerminalProgress& progress, Settings settings)
    : m_out(out)
    , m_progress(progress)
    , m_settings(settings)
{
}

// Every text goes out printable: the messages carry what the adapter
// answered and the names of its files. The report keeps them as they were
// (--json escapes them itself).
void TerminalPrompts::ShowText(const std::string& text)
{
    m_messages.push_back(text);
    m_progress.BreakLine();
    std::fprintf(m_out, "%s\n", PrintableText(text, LineBreaks::Kept).c_str());
    std::fflush(m_out);
}

void TerminalPrompts::ShowError(unsigned id, const std::string& detail)
{
    ShowText(MessageWithDetail(id, detail, "\n"));
}

void TerminalPrompts::ShowInformation(unsigned id, const std::string& detail)
{
    ShowText(MessageWithDetail(id, detail, "\n"));
}

bool TerminalPrompts::AskYesNo(unsigned id)
{
    return AskYesNoText(LoadString(id));
}

bool TerminalPrompts::AskYesNoText(const std::string& given)
{
    const std::string text = PrintableText(given, LineBreaks::Kept);
    m_progress.BreakLine();
    if (m_settings.yes)
    {
        std::fprintf(m_out, "%s [y/N] yes (--yes)\n", text.c_str());
        std::fflush(m_out);
        return true;
    }
    if (!m_settings.interactive)
    {
        std::fprintf(m_out, "%s\nNo terminal to answer on and no --yes: the answer is no.\n", text.c_str());
        std::fflush(m_out);
        return false;
    }
    std::fprintf(m_out, "%s [y/N] ", text.c_str());
    std::fflush(m_out);
    std::string answer;
    char ch = 0;
    while (true)
    {
        // One byte per read straight from the descriptor, so nothing after the newline is taken
        // from standard input.
        const ssize_t got = ::read(STDIN_FILENO, &ch, 1);
        // Ctrl-C (EINTR) or the end of input is a no.
        if (got <= 0 || ch == '\n')
            break;
        answer += ch;
    }
    // Only these five exact spellings count as yes, so " y" or "y\r" is a no.
    const bool yes = answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
    if (!yes)
        std::fprintf(m_out, "%sNot confirmed.\n", ch == '\n' ? "" : "\n");
    std::fflush(m_out);
    return yes;
}

void TerminalPrompts::ShowAdapterMessage(const std::string& text)
{
    ShowText(text);
}

void TerminalPrompts::ShowFtpLine(const std::string& line)
{
    for (const char* transfer : {"> RETR ", "> STOR "})
    {
        // Both prefixes are seven characters long, so substr(7) is the path, e.g. "> RETR a/b.bin"
        // gives "a/b.bin".
        if (line.rfind(transfer, 0) == 0)
            m_progress.SetFile(line.substr(7));
    }
    if (m_settings.verbose)
    {
        m_progress.BreakLine();
        std::fprintf(m_out, "%s\n", PrintableText(line).c_str());
        std::fflush(m_out);
    }
}
