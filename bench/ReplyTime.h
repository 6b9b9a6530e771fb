#pragma once
// How long one reply takes on an FTP server, measured on its control
// connection alone: NOOP and its reply, again and again, with nothing else
// going on. On a slow simulated adapter that is its reply delay plus its
// own time for the command (reading it, answering it, its timers).
#include <string>

// The median milliseconds of `count` NOOP round trips after a login on
// 127.0.0.1:port; negative when the server could not be reached or logged
// into.
double MedianNoopMs(int port, const std::string& user, const std::string& password, int count);
