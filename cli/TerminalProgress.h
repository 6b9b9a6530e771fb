#pragma once
#include "procedures/IProgress.h"

#include <cstdio>
#include <string>

// The procedures' progress in a terminal or a log. On a terminal (Bar): one
// line redrawn in place with a bar, the percentage, the step and the file on
// its way, and a wait that counts its seconds down. Elsewhere (Lines): one
// plain line per step, with the time when lines go to a log. Quiet: nothing.
// Ctrl-C is the cancel: IsCancelled reports the first, and a second one
// ends a wait.
class TerminalProgress : public IProgress
{
public:
    enum class Style { Bar, Lines, Quiet };

    TerminalProgress(std::FILE* out, Style style, bool timestamps = false);

    void SetMessage(const std::string& text) override;
    void SetRange(int lower, int upper, int step) override;
    void SetPosition(int position) override;
    void Advance() override;
    void KeepAlive(bool cancelOnEscape) override;
    bool IsCancelled() const override;
    bool Wait(int milliseconds) override;

    // The file now on its way (from the FTP commands).
    void SetFile(const std::string& path);
    // Ends the bar's line, so that other text can follow.
    void BreakLine();
    // A line of text of its own (not a step).
    void Note(const std::string& text);

    // Waits are multiplied by this (only tests shorten them; see CliMain).
    static void SetWaitScale(double scale);

private:
    void Draw(const std::string& extra = {});
    int Percent() const;
    std::string Stamp() const;

    std::FILE* m_out;
    Style m_style;
    bool m_bTimestamps;
    std::string m_message;
    std::string m_file;
    int m_lower = 0;
    int m_upper = 100;
    int m_position = 0;
    bool m_bLineOpen = false;
};
