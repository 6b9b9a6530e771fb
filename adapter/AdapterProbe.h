#pragma once
#include <functional>
#include <string>
#include <vector>

// Whether an FTP server answers at the adapter's address, asked without
// logging in: a connection is made and the server's greeting read; nothing
// is sent. An adapter that is restarting refuses the connection, lets it go
// unanswered, or closes it before it greets: it is away.
enum class ProbeResult
{
    Answers, // a greeting came
    Away,    // refused, unanswered in time, or closed before a greeting
};

// The adapter as the user named it (NAME[:PORT], [IPv6]:PORT). The connect
// and the greeting each get the FTP layer's time-out for them; stop, asked
// every few dozen milliseconds, ends the probe early (the result is then
// Answers: nothing was seen).
ProbeResult ProbeAdapter(const std::string& adapter, const std::function<bool()>& stop = {});

// The addresses the adapter's name stands for, with its port, each as
// "address port" ("127.0.0.1 2121", "::1 2121"): two names are the same
// adapter when they share one. Empty when the name does not resolve.
std::vector<std::string> ResolveAdapter(const std::string& adapter);
