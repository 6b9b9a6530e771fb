#pragma once
#include <functional>

// Blocks the calling thread; nothing is processed meanwhile.
void BlockingSleep(int milliseconds);

// Tests replace the sleep (to shorten it and to record what was asked);
// an empty function restores the real sleep.
void SetBlockingSleepForTesting(std::function<void(int milliseconds)> sleeper);
