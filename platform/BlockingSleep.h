#pragma once
#include <functional>

// Blocks the calling thread; nothing is processed meanwhile.
void BlockingSleep(int milliseconds);

// Blocks the thread as BlockingSleep does, in steps of at most stepMs: before
// each step beforeStep(the milliseconds that remain) is called, and a false
// from it ends the sleep early (then the result is false). A sleep replaced
// for testing is asked once for the whole time, and the steps then follow
// one another without sleeping.
bool BlockingSleepInSteps(int milliseconds, int stepMs, const std::function<bool(int remainingMs)>& beforeStep);

// Tests replace the sleep (to shorten it and to record what was asked);
// an empty function restores the real sleep.
void SetBlockingSleepForTesting(std::function<void(int milliseconds)> sleeper);
