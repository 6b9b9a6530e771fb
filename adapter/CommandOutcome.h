#pragma once

// How one of the adapter's commands ended, as far as this side can know.
// A refusal is an answer: the adapter is as it was before the command. A
// lost line is not: whether the adapter got the command, and carried it
// out, is told apart only by whether it went out at all.
enum class CommandOutcome
{
    Accepted,          // a success reply came back
    Refused,           // a failure reply came back; the login goes on
    LostBeforeSending, // the login was gone before the command could go out
    LostAfterSending,  // the command went out, then the login was lost without a success reply
};

inline bool WentOut(CommandOutcome outcome)
{
    return outcome != CommandOutcome::LostBeforeSending;
}
