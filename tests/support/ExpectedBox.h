#pragma once
#include <string>
#include <vector>

// A message box a test expects, by string id (and then, if given, a part of
// its detail), or, with id 0, by a part of the text the FTP layer shows in
// its own words (the adapter's reply, a command that failed).
struct Box
{
    unsigned id = 0;
    std::string contains = {};
};

// Checks the boxes shown (whole texts, detail included) against those
// expected, in order. A box by id must show the string table's text; the
// program's own failure messages (from the failed backup on) must also say
// what failed, below that text.
void ExpectBoxes(const std::vector<std::string>& shown, const std::vector<Box>& expected, const std::string& context);
