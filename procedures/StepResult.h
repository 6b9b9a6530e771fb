#pragma once

// How a step that changes the adapter ended.
enum class StepResult
{
    Done,       // done, and the adapter was seen restarting with what was installed
    NotDone,    // stopped, or the adapter is seen without what was installed
    Unverified, // everything was sent and the restart begun, but the outcome could not be seen
};

// The word a step's result goes by in a report: "done", "failed",
// "unverified".
const char* StepResultName(StepResult result);
