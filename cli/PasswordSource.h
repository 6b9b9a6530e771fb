#pragma once
#include "res/Failure.h"

#include <cstddef>
#include <string>

// The administrator's password, never from the command line: from a file,
// from the environment variable RQ880_PASSWORD, or typed at a prompt without
// echo when standard input is a terminal, in that order. A failure
// (BadInput) saying why when none of them gives one, or when the one given holds a
// control character (AdapterPasswordProblem): such a password is refused
// here, before anything is sent.

// The most a password file may hold. It holds the password alone, on one
// line; the password goes to the adapter on one FTP command line, which small
// servers cut at a few hundred bytes. 1 KiB is far above any password, and
// what is larger is some other file.
inline constexpr std::size_t kPasswordFileMaxBytes = 1024;

// A password file must be a regular file (a pipe, a device or a folder is
// refused without waiting on it) of at most kPasswordFileMaxBytes, holding
// one line (a line break at its end is no part of the password). One that
// others may read or write is used, with warning set to say so (as ssh says
// it of a private key).
Result<std::string> ReadPasswordFile(const std::string& file, std::string* warning = nullptr);
Result<std::string> ObtainPassword(const std::string& passwordFile, const std::string& promptFor,
                                   std::string* warning = nullptr);
