#pragma once
#include <string>

// What a procedure tells the user while it runs, and how it learns that the
// user wants to stop. The wizard shows it in its progress window; the tests
// record it. The caption is given when the caller makes the object.
class IProgress
{
public:
    virtual ~IProgress() = default;

    // One line of text about the step now running.
    virtual void SetMessage(const std::string& text) = 0;
    // The bar's range, and where it stands in it. Procedures declare their
    // steps (CProgressSteps), which set both; no caller needs to.
    virtual void SetRange(int lower, int upper, int step) = 0;
    virtual void SetPosition(int position) = 0;
    // Moves one step on.
    virtual void Advance() = 0;
    // Gives the user interface its turn: it repaints and answers input, and
    // with cancelOnEscape the user may cancel meanwhile.
    virtual void KeepAlive(bool cancelOnEscape) = 0;
    // The user asked to stop.
    virtual bool IsCancelled() const = 0;
    // Waits for the adapter (a restart, the pause between logins); false
    // when the user ended the wait early.
    virtual bool Wait(int milliseconds) = 0;
};
