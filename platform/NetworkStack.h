#pragma once
#include <functional>

// Whether the network stack can make a TCP socket at all; start-up gives up
// with a message when it cannot.
bool IsNetworkStackUsable();

// Tests replace the check; an empty function restores the real one.
void SetNetworkStackCheckForTesting(std::function<bool()> check);
