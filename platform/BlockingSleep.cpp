#include "platform/BlockingSleep.h"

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
