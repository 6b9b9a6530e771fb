#pragma once
#include <filesystem>
#include <string>
#include <vector>

// The report of the fault runs: one line per row of the table, in table
// order, with a count at the end. CTest runs the rows as separate processes,
// two at a time, so each row merges its own line into the file under a lock;
// after a whole run the file holds every row, and a row run alone replaces
// only its own line.
class FaultReport
{
public:
    FaultReport(std::filesystem::path file, std::vector<std::string> rowNames);

    // Puts the row's line (outcome and details) in place of any earlier one
    // and rewrites the file.
    void Record(std::size_t row, const std::string& line) const;

    const std::filesystem::path& File() const { return m_file; }

private:
    std::filesystem::path m_file;
    std::vector<std::string> m_rowNames;
};
