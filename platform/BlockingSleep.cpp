/*
 * Sleeps the calling thread whole or in steps, through the sleeper that tests may install in
 * g_sleeper.
 */
#include "platform/BlockingSleep.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
std::function<void(int)> g_sleeper;
}

void SetBlockingSleepForTesting(std::function<void(int)> sleeper)
{
    g_sleeper = std::move(sleeper);
}

void BlockingSleep(int milliseconds)
{
    if (g_sleeper)
    {
        g_sleeper(milliseconds);
        return;
    }
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool BlockingSleepInSteps(int milliseconds, int stepMs, const std::function<bool(int)>& beforeStep)
{
    const bool replaced = static_cast<bool>(g_sleeper);
    // The replacement gets the whole time once, and the loop then only calls beforeStep: 2500 ms
    // in 1000 ms steps calls it with 2500, 1500 and 500.
    if (replaced)
        g_sleeper(milliseconds);
    // A step below 1 would never shorten remaining, and the loop would not end.
    stepMs = std::max(stepMs, 1);
    for (int remaining = milliseconds; remaining > 0;)
    {
        if (!beforeStep(remaining))
            return false;
        const int step = std::min(stepMs, remaining);
        if (!replaced)
            std::this_thread::sleep_for(std::chrono::milliseconds(step));
        remaining -= step;
    }
    return true;
}
