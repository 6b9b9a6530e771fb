#pragma once
// The one way a failure travels through the layers, from the FTP layer and
// the files up to the faces: what kind of failure it is, the message that
// tells it (a string id of res/StringTable.h, set by the layer that knows
// which), its detail (the command or path, the adapter's reply, libcurl's or
// the system's words) and the context each layer on the way up added.
//
// Result<T> is a T or a Failure. It is ours rather than std::expected: the
// fuzz targets are built with a clang whose libstdc++ offers no <expected>.
// Plain C++: no Qt, nothing to link.
#include "res/StringTable.h"

#include <string>
#include <utility>
#include <variant>
#include <vector>

enum class FailureKind
{
    // A login.
    Timeout,         // the adapter did not answer in time (or the operation's time ran out)
    NameNotResolved, // the adapter's name stands for no address
    BadPassword,     // the adapter refused the account
    ConnectFailed,   // any other failure to log in, or to stay logged in long enough to verify
    // The adapter.
    Refused,    // it answered with a failure reply; the login goes on
    NoSuchFile, // it has no such file: a refusal that says so
    LineLost,   // the line was lost, or cannot be trusted any more
    // This PC.
    LocalFile, // a file or folder here could not be read, made or written
    Archive,   // a zip archive could not be read or written whole
    Busy,      // another run holds the adapter
    // The user.
    Cancelled,    // the user stopped it
    BadInput,     // input refused before anything was sent to the adapter
    NotConfirmed, // the user did not confirm
    // What nobody foresaw: an exception from below (out of memory, ...).
    Unexpected,
};

struct Failure
{
    unsigned id = 0; // the message that tells it; 0 until a layer that knows which sets it
    FailureKind kind = FailureKind::Unexpected;
    std::string detail;
    // Added on the way up, innermost first: each names what was being done
    // ("the copy on this PC", an archive's path). Text() puts the outermost
    // first, as each layer would prefix its own words.
    std::vector<std::string> context;

    // Adds what this layer was doing.
    Failure& Within(std::string what) &
    {
        context.push_back(std::move(what));
        return *this;
    }
    Failure&& Within(std::string what) &&
    {
        context.push_back(std::move(what));
        return std::move(*this);
    }
    // Sets the message that tells the failure at this layer.
    Failure& As(unsigned message) &
    {
        id = message;
        return *this;
    }
    Failure&& As(unsigned message) &&
    {
        id = message;
        return std::move(*this);
    }

    // The context, outermost first, then the detail, joined by ": ".
    std::string Text() const
    {
        std::string text;
        for (auto it = context.rbegin(); it != context.rend(); ++it)
            text += *it + ": ";
        return text + detail;
    }
};

inline Failure MakeFailure(FailureKind kind, std::string detail, unsigned id = 0)
{
    return Failure{id, kind, std::move(detail), {}};
}

// The four ways a login fails, and the message each has always been told by
// (110 to 113); 0 for any other kind.
inline unsigned LoginMessage(FailureKind kind)
{
    switch (kind)
    {
    case FailureKind::Timeout:
        return IDS_ERR_TIMEOUT;
    case FailureKind::NameNotResolved:
        return IDS_ERR_NAME_RESOLUTION;
    case FailureKind::BadPassword:
        return IDS_ERR_BAD_PASSWORD;
    case FailureKind::ConnectFailed:
        return IDS_ERR_CONNECT;
    default:
        return 0;
    }
}

// A value or the failure that stands in its place.
template <class T = void>
class [[nodiscard]] Result
{
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : m_state(std::in_place_index<1>, std::move(failure)) {}

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    template <class U>
    T value_or(U&& fallback) const&
    {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

    Failure& error() & { return std::get<1>(m_state); }
    const Failure& error() const& { return std::get<1>(m_state); }
    Failure&& error() && { return std::get<1>(std::move(m_state)); }

private:
    std::variant<T, Failure> m_state;
};

template <>
class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Failure failure) : m_failure(std::move(failure)), m_bFailed(true) {}

    bool has_value() const { return !m_bFailed; }
    explicit operator bool() const { return has_value(); }

    Failure& error() & { return m_failure; }
    const Failure& error() const& { return m_failure; }
    Failure&& error() && { return std::move(m_failure); }

private:
    Failure m_failure;
    bool m_bFailed = false;
};
