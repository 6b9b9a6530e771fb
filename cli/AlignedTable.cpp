/*
 * Lays a heading row and the data rows out as aligned terminal text. Every row is cut or padded to
 * the heading count and each cell made printable. Column widths start at the least widths and grow
 * to the widest cell, and every cell but a row's last is followed by blanks up to its width plus
 * two.
 */
#include "cli/AlignedTable.h"

#include "files/PrintableText.h"

#include <algorithm>

std::string AlignedTable(const std::vector<std::string>& headings, const std::vector<std::vector<std::string>>& rows,
                         const std::vector<std::size_t>& leastWidths)
{
    std::vector<std::vector<std::string>> lines;
    lines.reserve(rows.size() + 1);
    lines.push_back(headings);
    lines.insert(lines.end(), rows.begin(), rows.end());
    std::vector<std::size_t> widths(headings.size(), 0);
    for (std::size_t column = 0; column < widths.size() && column < leastWidths.size(); ++column)
        widths[column] = leastWidths[column];
    for (auto& cells : lines)
    {
        // A short row gets empty cells and a long one loses its extra cells, so widths is never
        // indexed past its end.
        cells.resize(headings.size());
        for (std::size_t column = 0; column < cells.size(); ++column)
        {
            cells[column] = PrintableText(cells[column]);
            widths[column] = std::max(widths[column], PrintableWidth(cells[column]));
        }
    }
    std::string table;
    for (const auto& cells : lines)
    {
        for (std::size_t column = 0; column < cells.size(); ++column)
        {
            table += cells[column];
            if (column + 1 < cells.size())
                table += std::string(widths[column] - PrintableWidth(cells[column]) + 2, ' ');
        }
        table += "\n";
    }
    return table;
}
