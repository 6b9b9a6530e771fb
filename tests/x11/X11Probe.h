#pragma once
// What the X server and the window manager say of a window, read with
// xprop and xwininfo on the display in DISPLAY.
#include <optional>
#include <string>
#include <vector>

using WindowId = unsigned long long;

// The program draws on an X display (not offscreen).
bool IsRealDisplay();

// WM_TRANSIENT_FOR of the window, if it has one.
std::optional<WindowId> TransientFor(WindowId window);

// _NET_WM_ALLOWED_ACTIONS, which the window manager sets once it manages
// the window; waits up to a few seconds for it (empty: never set).
std::vector<std::string> WaitForAllowedActions(WindowId window);

// The managed windows from the bottom to the top (_NET_CLIENT_LIST_STACKING).
std::vector<WindowId> StackingOrder();

// _MOTIF_WM_HINTS: what the window asks of the window manager's frame.
struct MotifHints
{
    unsigned long flags = 0;
    unsigned long functions = 0;
    unsigned long decorations = 0;
};
std::optional<MotifHints> ReadMotifHints(WindowId window);

// Mapped, and its parents too.
bool IsViewable(WindowId window);
