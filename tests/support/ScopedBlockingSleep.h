#pragma once
#include "platform/BlockingSleep.h"

#include <functional>
#include <utility>

// Replaces the program's blocking sleep while the object lives (to shorten
// the waits for a restarting adapter and to record what was asked), and
// gives the real one back when it goes.
class ScopedBlockingSleep
{
public:
    explicit ScopedBlockingSleep(std::function<void(int milliseconds)> sleeper)
    {
        SetBlockingSleepForTesting(std::move(sleeper));
    }
    ~ScopedBlockingSleep() { SetBlockingSleepForTesting({}); }
    ScopedBlockingSleep(const ScopedBlockingSleep&) = delete;
    ScopedBlockingSleep& operator=(const ScopedBlockingSleep&) = delete;
};
