/*
 * Reads what the X server and the window manager record for a window by running xprop or xwininfo
 * through a pipe and scraping their printed text. Output collects a command's standard output, Hex
 * formats a window id for the -id argument, and WindowIds pulls every 0x-prefixed number out of a
 * piece of that text. Each public function reads one property. When a property is missing or
 * unreadable, the result is nullopt or an empty list rather than an error.
 */
#include "tests/x11/X11Probe.h"

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

namespace
{
struct PipeCloser
{
    // Runs pclose when the pointer goes, so the pipe is closed and its child process reaped on
    // every return path.
    void operator()(FILE* pipe) const { pclose(pipe); }
};

std::string Output(const std::string& command)
{
    // Error text is sent to /dev/null, so it never reaches the parsers; when popen fails, the
    // empty result reads to callers as an unset property.
    std::unique_ptr<FILE, PipeCloser> pipe(popen((command + " 2>/dev/null").c_str(), "r"));
    if (!pipe)
        return {};
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    // Reads until fread returns 0, at end of output or on a read error; the text is whatever
    // arrived by then.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        text.append(buffer, got);
    return text;
}

std::string Hex(WindowId window)
{
    char text[32];
    // %llx matches the unsigned long long WindowId; for example, 4194307 becomes "0x400003".
    std::snprintf(text, sizeof text, "0x%llx", window);
    return text;
}

std::vector<WindowId> WindowIds(const std::string& text)
{
    std::vector<WindowId> ids;
    // Static, so the pattern is compiled once. stoull with base 16 accepts the 0x prefix; numbers
    // printed without it are not picked up.
    static const std::regex id("0x[0-9a-fA-F]+");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), id); it != std::sregex_iterator(); ++it)
        ids.push_back(std::stoull(it->str(), nullptr, 16));
    return ids;
}
} // namespace

bool IsRealDisplay()
{
    // "xcb" is Qt's X11 platform plugin; under offscreen or any other platform this is false.
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

std::optional<WindowId> TransientFor(WindowId window)
{
    const std::string text = Output("xprop -id " + Hex(window) + " WM_TRANSIENT_FOR");
    if (text.find("window id") == std::string::npos)
        return std::nullopt;
    // Only text after the phrase is searched, so the first id found there is the owner.
    const std::vector<WindowId> ids = WindowIds(text.substr(text.find("window id")));
    if (ids.empty())
        return std::nullopt;
    return ids.front();
}

std::vector<std::string> WaitForAllowedActions(WindowId window)
{
    // 100 attempts with a 50 ms pause each give about five seconds plus the xprop runs, for the
    // window manager to set the property after mapping.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::string text = Output("xprop -id " + Hex(window) + " _NET_WM_ALLOWED_ACTIONS");
        const auto equals = text.find(" = ");
        if (equals != std::string::npos)
        {
            std::vector<std::string> actions;
            // Splits the value at commas and trims blanks and newlines from each item; an item
            // that is only blanks is skipped. For example, " = A, B\n" gives A and B.
            std::istringstream list(text.substr(equals + 3));
            std::string action;
            while (std::getline(list, action, ','))
            {
                const auto first = action.find_first_not_of(" \n");
                const auto last = action.find_last_not_of(" \n");
                if (first != std::string::npos)
                    actions.push_back(action.substr(first, last - first + 1));
            }
            return actions;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

std::vector<WindowId> StackingOrder()
{
    const std::string text = Output("xprop -root _NET_CLIENT_LIST_STACKING");
    const auto ids = text.find("window id");
    // Without a "window id" phrase the list is empty; callers then see every window at the same
    // position.
    return ids == std::string::npos ? std::vector<WindowId>{} : WindowIds(text.substr(ids));
}

std::optional<MotifHints> ReadMotifHints(WindowId window)
{
    const std::string text = Output("xprop -id " + Hex(window) + " _MOTIF_WM_HINTS");
    const auto equals = text.find(" = ");
    if (equals == std::string::npos)
        return std::nullopt;
    // Searching starts at " = ", so the property name contributes no numbers. Only the first three
    // values are kept, in the order flags, functions, decorations; a shorter list gives nullopt.
    const std::vector<WindowId> values = WindowIds(text.substr(equals));
    if (values.size() < 3)
        return std::nullopt;
    return MotifHints{static_cast<unsigned long>(values[0]), static_cast<unsigned long>(values[1]),
                      static_cast<unsigned long>(values[2])};
}

bool IsViewable(WindowId window)
{
    // True only when xwininfo reports the map state IsViewable.
    return Output("xwininfo -id " + Hex(window)).find("Map State: IsViewable") != std::string::npos;
}
