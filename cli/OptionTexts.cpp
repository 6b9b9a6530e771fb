/*
 * Builds the --help text and the man page's sections from the command table, the option table and
 * the exit statuses. --help is plain text, with each option's help set in a column. The man page
 * sections are roff: every hyphen in an option name becomes "\-", and arguments are set in italics
 * with their brackets and colons upright. Whether a command takes an option, and whether it is
 * shown as required or in brackets, is decided in one place (Shown). Both the usage lines and the
 * synopsis use that decision. CliManualPage fills in three marker lines of a template. It returns
 * nothing when a marker is missing, does not start a line, or appears twice.
 */
#include "cli/OptionTexts.h"

#include "cli/CliCommand.h"
#include "cli/CliOptionTable.h"
#include "cli/ExitStatus.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace
{
// --help's option column: the name and its argument, then the text.
constexpr std::size_t kHelpColumn = 26;

// The lines of text, each indented to the column (the first after what
// stands before it on its line).
std::string Column(std::string head, const std::string& text)
{
    std::string out;
    std::size_t start = 0;
    while (true)
    {
        // On the last line end is npos, and substr then takes the rest of the text.
        const std::size_t end = text.find('\n', start);
        // The head is padded to at least kHelpColumn, always with one space after it. A
        // 22-character head becomes 26 characters; a 30-character head becomes 31. Continuation
        // lines start from an empty head, so they are indented 26 spaces.
        head.resize(std::max(head.size() + 1, kHelpColumn), ' ');
        out += head + text.substr(start, end - start) + "\n";
        head.clear();
        if (end == std::string::npos)
            return out;
        start = end + 1;
    }
}

// Whether the command takes the option, and how its usage line shows it.
InSynopsis Shown(const CliOptionSpec& spec, CliCommand command)
{
    // Rules: an option the command does not take is not shown at all. A required option that this
    // command lists in optionalFor is shown as optional.
    if (!(spec.commands & CommandBit(command)))
        return InSynopsis::No;
    if (spec.synopsis == InSynopsis::Required && (spec.optionalFor & CommandBit(command)))
        return InSynopsis::Optional;
    return spec.synopsis;
}

// An option's name in roff: every hyphen a minus.
std::string RoffName(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

// An argument in roff, in italics with its brackets and colons upright:
// "NAME\fR[:\fIPORT\fR]". It is set where italics are on already.
std::string RoffArgument(const std::string& argument)
{
    std::string out;
    bool upright = false;
    for (char c : argument)
    {
        const bool punctuation = c == '[' || c == ']' || c == ':';
        // The font is switched only where text changes between punctuation and other characters.
        // Trace of "NAME[:PORT]": NAME stays italic, "[" switches to \fR, ":" stays upright, "P"
        // switches to \fI, "]" switches to \fR. The result is "NAME\fR[:\fIPORT\fR]".
        if (punctuation != upright)
            out += punctuation ? "\\fR" : "\\fI";
        upright = punctuation;
        out += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    return out;
}

// Plain text in roff: the options it names are set with minus signs.
std::string RoffText(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Only runs that start with "--" are treated as option names. Single hyphens in ordinary
        // words are left as they are.
        if (text.compare(i, 2, "--") != 0)
        {
            out += text[i];
            continue;
        }
        std::size_t end = i + 2;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-'))
            ++end;
        out += RoffName(text.substr(i, end - i));
        // Setting i to end - 1 means the loop's ++i resumes at the first character after the name.
        i = end - 1;
    }
    return out;
}

std::string UsageLines()
{
    // Options start in the same column on every usage line. That column is the 8 characters of "
    // rq880 " plus the longest command word.
    std::size_t width = 0;
    for (const CliCommandSpec& command : CliCommands())
        width = std::max(width, std::string(command.word).size());
    std::string text;
    for (const CliCommandSpec& command : CliCommands())
    {
        std::string line = "  rq880 " + std::string(command.word);
        line.resize(8 + width, ' ');
        for (const CliOptionSpec& spec : CliOptionTable())
        {
            const std::string option = spec.argument.empty() ? spec.name : spec.name + " " + spec.argument;
            switch (Shown(spec, command.command))
            {
            case InSynopsis::Required:
                line += " " + option;
                break;
            case InSynopsis::Optional:
                line += " [" + option + "]";
                break;
            case InSynopsis::No:
                break;
            }
        }
        // A command with no operand has an empty string here, and it is skipped.
        if (*command.operand)
            line += std::string(" ") + command.operand;
        text += line + "\n";
    }
    return text;
}

std::string SynopsisSection()
{
    std::string text;
    for (const CliCommandSpec& command : CliCommands())
    {
        // ".br" starts each command's synopsis on a line of its own.
        if (!text.empty())
            text += ".br\n";
        text += ".B rq880 " + std::string(command.word) + "\n";
        for (const CliOptionSpec& spec : CliOptionTable())
        {
            const std::string name = RoffName(spec.name);
            const std::string argument = RoffArgument(spec.argument);
            switch (Shown(spec, command.command))
            {
            case InSynopsis::Required:
                text += ".B " + name + "\n";
                if (!argument.empty())
                    text += ".I " + argument + "\n";
                break;
            case InSynopsis::Optional:
                // ".RB" alternates roman and bold, so the brackets are upright and the name is
                // bold. With an argument, ".IR" then sets the argument in italics and the closing
                // bracket upright.
                if (argument.empty())
                    text += ".RB [ " + name + " ]\n";
                else
                    text += ".RB [ " + name + "\n.IR " + argument + " ]\n";
                break;
            case InSynopsis::No:
                break;
            }
        }
        if (*command.operand)
            text += ".I " + RoffArgument(command.operand) + "\n";
    }
    return text;
}

std::string OptionsSection()
{
    std::string text;
    for (const CliOptionSpec& spec : CliOptionTable())
    {
        text += ".TP\n";
        if (spec.argument.empty())
            text += ".B " + RoffName(spec.name) + "\n";
        else
            text += ".BI " + RoffName(spec.name) + " \" " + RoffArgument(spec.argument) + "\"\n";
        // The option's manual text is appended unchanged.
        text += spec.manual;
    }
    return text;
}

std::string ExitStatusSection()
{
    std::string text;
    for (const ExitStatusInfo& info : ExitStatuses())
        text += ".TP\n.B " + std::to_string(static_cast<int>(info.status)) + "\n" + RoffText(info.description) + "\n";
    return text;
}
} // namespace

std::string CliHelpText()
{
    std::string text = "Usage:\n" + UsageLines() +
                       "  (each that talks to an adapter with --adapters FILE in place of --adapter for a fleet)\n"
                       "\n"
                       "Maintains the system software of RQ880 GPIB-LAN adapters over FTP, with the same procedures as "
                       "the\n"
                       "update wizard. The administrator's password comes from the environment variable "
                       "RQ880_PASSWORD,\n"
                       "from --password-file, or from a prompt without echo when standard input is a terminal.\n"
                       "\n"
                       "Options:\n";
    for (const CliOptionSpec& spec : CliOptionTable())
        text += Column("  " + spec.name + (spec.argument.empty() ? "" : " " + spec.argument), spec.help);
    text += "\n"
            "In FILE.zip, {adapter} stands for the adapter's name (':' as '_') and {date} for today's date\n"
            "(UTC, YYYY-MM-DD).\n"
            "\n"
            "Exit status:\n";
    for (const ExitStatusInfo& info : ExitStatuses())
    {
        std::string number = std::to_string(static_cast<int>(info.status));
        // The status number is padded to 5 columns so the descriptions line up. For example, "10"
        // is followed by 3 spaces.
        text += "  " + number + std::string(5 - number.size(), ' ') + info.description + "\n";
    }
    text += "  A fleet ends with the status of the first adapter in FILE that failed, or with 10 when a\n"
            "  staged roll-out left adapters not started.\n";
    return text;
}

std::optional<std::string> CliManualPage(std::string_view pageTemplate)
{
    // Every section is built before any replacement is made.
    const std::pair<std::string_view, std::string> sections[] = {
        {"@SYNOPSIS@\n", SynopsisSection()},
        {"@OPTIONS@\n", OptionsSection()},
        {"@EXIT_STATUS@\n", ExitStatusSection()},
    };
    std::string page(pageTemplate);
    for (const auto& [marker, text] : sections)
    {
        const std::size_t at = page.find(marker);
        // The marker includes its line break. Together with the check on the preceding character,
        // this means the marker must fill a whole line. A second occurrence anywhere after the
        // first also refuses the template.
        if (at == std::string::npos || (at != 0 && page[at - 1] != '\n') ||
            page.find(marker, at + marker.size()) != std::string::npos)
            return std::nullopt;
        page.replace(at, marker.size(), text);
    }
    return page;
}
