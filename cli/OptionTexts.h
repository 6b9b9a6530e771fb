#pragma once
// What the user reads about the command line, written from the command and
// option tables (CliCommand, CliOptionTable) and the exit statuses
// (ExitStatus), so that the parser, --help and the man page never disagree.
#include <optional>
#include <string>
#include <string_view>

// The text of --help: usage, every option, the exit statuses.
std::string CliHelpText();

// The man page: pageTemplate with the lines "@SYNOPSIS@", "@OPTIONS@" and
// "@EXIT_STATUS@" replaced by those sections' text, in roff. Nothing when a
// line is missing or there twice.
std::optional<std::string> CliManualPage(std::string_view pageTemplate);
