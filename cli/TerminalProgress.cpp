/*
 * Shows a procedure's progress on a stream in one of three styles. Bar redraws one line with a
 * 20-cell bar, the percentage, the message, and either the file or a countdown. Lines prints a
 * line for each new message, and also for each file when timestamps are on. Quiet prints neither
 * messages nor notes. Any output other than the bar first calls BreakLine, so it never lands on
 * the open bar line. Cancellation follows the process-wide interrupt count. Wait sleeps in short
 * steps, and its length is multiplied by a process-wide scale set through SetWaitScale.
 */
#include "cli/TerminalProgress.h"

#include "cli/FileNamePattern.h"
#include "cli/Interrupts.h"
#include "files/PrintableText.h"

#include <algorithm>
#include <chrono>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace
{
// Multiplies the length of every Wait, while the countdown stays in the wait's unscaled seconds.
double g_waitScale = 1.0;

int TerminalWidth(std::FILE* out)
{
    winsize size{};
    // A failed query, as on a stream that is not a terminal, or a width of 20 columns or fewer
    // falls back to 80.
    if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 20)
        return size.ws_col;
    return 80;
}
} // namespace

void TerminalProgress::SetWaitScale(double scale)
{
    g_waitScale = scale;
}

TerminalProgress::TerminalProgress(std::FILE* out, Style style, bool timestamps)
    : m_out(out)
    , m_style(style)
    , m_bTimestamps(timestamps)
{
}

std::string TerminalProgress::Stamp() const
{
    if (!m_bTimestamps)
        return {};
    return UtcNow("%Y-%m-%dT%H:%M:%SZ ");
}

int TerminalProgress::Percent() const
{
    // An empty or inverted range shows as 0%.
    if (m_upper <= m_lower)
        return 0;
    // Example: with range 0..200 and position 50, done is 50 and the result is 25%.
    const int done = std::clamp(m_position - m_lower, 0, m_upper - m_lower);
    return done * 100 / (m_upper - m_lower);
}

void TerminalProgress::Draw(const std::string& extra)
{
    if (m_style != Style::Bar)
        return;
    constexpr int kBarWidth = 20;
    const int percent = Percent();
    // At 25%, 5 of the 20 cells are filled.
    const int filled = percent * kBarWidth / 100;
    std::string line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] ";
    // The percentage is right-aligned in three characters, such as "  5", " 25" or "100".
    line += (percent < 10 ? "  " : percent < 100 ? " " : "") + std::to_string(percent) + "%  " + m_message;
    if (!extra.empty())
        line += "  " + extra;
    else if (!m_file.empty())
        line += "  " + m_file;
    // The file's name is the adapter's: shown printable, and the line cut
    // to the terminal's width between characters, never inside one.
    const std::size_t width = static_cast<std::size_t>(TerminalWidth(m_out) - 1);
    // "\r" returns to the start of the line and "\033[K" clears the rest of it, so a shorter line
    // leaves nothing of the one before.
    std::fprintf(m_out, "\r\033[K%s", PrintableText(line, LineBreaks::Escaped, width).c_str());
    std::fflush(m_out);
    m_bLineOpen = true;
}

void TerminalProgress::BreakLine()
{
    if (m_bLineOpen)
    {
        std::fputc('\n', m_out);
        std::fflush(m_out);
        m_bLineOpen = false;
    }
}

void TerminalProgress::Note(const std::string& text)
{
    if (m_style == Style::Quiet)
        return;
    BreakLine();
    std::fprintf(m_out, "%s%s\n", Stamp().c_str(), PrintableText(text, LineBreaks::Kept).c_str());
    std::fflush(m_out);
}

void TerminalProgress::SetMessage(const std::string& text)
{
    if (text == m_message)
        return;
    m_message = text;
    // A new step clears the file name, so an old file never shows beside a new message.
    m_file.clear();
    if (m_style == Style::Lines)
    {
        std::fprintf(m_out, "%s%s\n", Stamp().c_str(), PrintableText(text).c_str());
        std::fflush(m_out);
    }
    Draw();
}

void TerminalProgress::SetRange(int lower, int upper, int)
{
    m_lower = lower;
    m_upper = upper;
    // The position is kept inside the new range.
    m_position = std::clamp(m_position, lower, upper);
    Draw();
}

void TerminalProgress::SetPosition(int position)
{
    m_position = std::clamp(position, m_lower, m_upper);
    Draw();
}

void TerminalProgress::Advance()
{
    if (m_position < m_upper)
        ++m_position;
    Draw();
}

void TerminalProgress::SetFile(const std::string& path)
{
    m_file = path;
    if (m_style == Style::Lines && m_bTimestamps)
    {
        // A log gets every file; a plain terminal line per step is enough.
        std::fprintf(m_out, "%s  %s\n", Stamp().c_str(), PrintableText(path).c_str());
        std::fflush(m_out);
    }
    Draw();
}

// Does nothing on a terminal.
void TerminalProgress::KeepAlive(bool)
{
}

bool TerminalProgress::IsCancelled() const
{
    return InterruptCount() > 0;
}

bool TerminalProgress::Wait(int ms)
{
    using namespace std::chrono;
    // Example: 5000 ms at scale 0.1 waits 500 ms.
    const auto length = milliseconds(static_cast<long long>(ms * g_waitScale));
    const auto end = steady_clock::now() + length;
    // The length is rounded up to whole seconds, so 1500 ms is shown as 2 s.
    const int seconds = (ms + 999) / 1000;
    if (m_style == Style::Lines)
    {
        std::fprintf(m_out, "%swaiting %d s\n", Stamp().c_str(), seconds);
        std::fflush(m_out);
    }
    int shown = -1;
    while (true)
    {
        // The second interrupt ends the wait; the first lets the adapter
        // finish its restart so that its versions can still be read.
        if (InterruptCount() >= 2)
        {
            BreakLine();
            return false;
        }
        const auto now = steady_clock::now();
        if (now >= end)
            break;
        // Counted in the wait's own seconds, however it is scaled.
        const auto left = duration_cast<milliseconds>(end - now).count();
        // The time left is mapped back to the wait's own seconds, rounding up. Example: 5000 ms at
        // scale 0.1 gives length 500 and seconds 5. With 230 ms left, (230*5 + 499) / 500 = 3, so
        // "3 s" is shown. A zero length shows 0 instead of dividing by zero.
        const int leftSeconds = length.count() > 0
                                    ? static_cast<int>((left * seconds + length.count() - 1) / length.count())
                                    : 0;
        if (leftSeconds != shown)
        {
            shown = leftSeconds;
            Draw(std::to_string(leftSeconds) + " s");
        }
        // Each sleep lasts at most 100 ms, or until just past the end. Interrupts are therefore
        // checked about ten times a second, and the wait overruns its end by at most 1 ms.
        std::this_thread::sleep_for(std::min<milliseconds>(milliseconds(100), duration_cast<milliseconds>(end - now) + milliseconds(1)));
    }
    // The last draw has no extra text, so the countdown goes from the line.
    Draw();
    return true;
}
