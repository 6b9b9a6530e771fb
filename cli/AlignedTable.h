#pragma once
#include <cstddef>
#include <string>
#include <vector>

// A table for a terminal: the headings and each row on a line of their own,
// every cell shown printable, each column but the last as wide as the widest
// of its heading, its cells and its least width (leastWidths, by column;
// missing ones count as none), two blanks between columns.
std::string AlignedTable(const std::vector<std::string>& headings, const std::vector<std::vector<std::string>>& rows,
                         const std::vector<std::size_t>& leastWidths = {});
