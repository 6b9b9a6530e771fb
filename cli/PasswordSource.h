#pragma once
#include <optional>
#include <string>

// The administrator's password, never from the command line: from a file
// (its first line), from the environment variable RQ880_PASSWORD, or typed
// at a prompt without echo when standard input is a terminal, in that
// order. Nothing, with problem set, when none of them gives one.
std::optional<std::string> ReadPasswordFile(const std::string& file, std::string& problem);
std::optional<std::string> ObtainPassword(const std::string& passwordFile, const std::string& promptFor,
                                          std::string& problem);
