/*
 * Merges one row's line into the shared report file. Under an exclusive flock it reads the current
 * file, keeps the lines that still match their row, puts in the new line, and writes the whole
 * table back with its header and counts. Rows with no kept line are listed as not run, so the file
 * always has one line per table row in table order.
 */
#include "tests/faults/FaultReport.h"

#include "tests/support/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace
{
std::string RowKey(std::size_t row)
{
    char key[8];
    // Rows are numbered from 1, padded to two digits and followed by a blank: row 0 gives "01 ",
    // row 11 gives "12 ".
    std::snprintf(key, sizeof key, "%02zu ", row + 1);
    return key;
}

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    ::lseek(fd, 0, SEEK_SET);
    for (;;)
    {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

void WriteAll(int fd, const std::string& text)
{
    ::lseek(fd, 0, SEEK_SET);
    // The file is emptied before writing, so a shorter table leaves no tail of the old one; the
    // seek first puts the offset back to 0, because ReadAll left it at the end.
    if (::ftruncate(fd, 0) != 0)
        return;
    std::size_t done = 0;
    while (done < text.size())
    {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        // A failed or zero write stops here and leaves the file partly written.
        if (wrote <= 0)
            return;
        done += static_cast<std::size_t>(wrote);
    }
}
} // namespace

FaultReport::FaultReport(std::filesystem::path file, std::vector<std::string> rowNames)
    : m_file(std::move(file))
    , m_rowNames(std::move(rowNames))
{
}

void FaultReport::Record(std::size_t row, const std::string& line) const
{
    UniqueFd fd(::open(m_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.Valid())
        return;
    // The lock serialises the read, merge and rewrite between row processes running at once. A
    // signal interruption is retried, and any other error returns without writing.
    while (::flock(fd.Get(), LOCK_EX) != 0)
    {
        if (errno != EINTR)
            return;
    }

    // Keep the lines of the other rows, as long as they still name the row
    // of the table at their place.
    std::map<std::size_t, std::string> lines;
    std::istringstream existing(ReadAll(fd.Get()));
    for (std::string text; std::getline(existing, text);)
    {
        for (std::size_t i = 0; i < m_rowNames.size(); ++i)
        {
            const std::string key = RowKey(i);
            // A line is kept only if it begins with its row's key and holds "] name |". After the
            // table is reordered or renamed, a stale line is therefore dropped instead of landing
            // under the wrong row.
            if (text.rfind(key, 0) == 0 && text.find("] " + m_rowNames[i] + " |") != std::string::npos)
                lines[i] = text;
        }
    }
    // Replaces any line kept for this row.
    lines[row] = RowKey(row) + line;

    std::size_t passed = 0;
    std::size_t failed = 0;
    std::string text = "Whole wizard operations under one fault at a time (simulated adapter on 127.0.0.1)\n"
                       "row [outcome] name | boxes shown, by step: verify / access Next / operation | final page "
                       "lines | what the adapter was told to write | time the row took\n"
                       "boxes and lines by string id; other boxes by the start of their text\n";
    for (std::size_t i = 0; i < m_rowNames.size(); ++i)
    {
        const auto it = lines.find(i);
        if (it == lines.end())
        {
            text += RowKey(i) + "[not run] " + m_rowNames[i] + " |\n";
            continue;
        }
        text += it->second + "\n";
        // Any recorded line without "[passed]" counts as failed, the watchdog's hang line among
        // them.
        if (it->second.find("[passed]") != std::string::npos)
            ++passed;
        else
            ++failed;
    }
    text += "rows: " + std::to_string(m_rowNames.size()) + "; passed " + std::to_string(passed) + ", failed " +
            std::to_string(failed) + ", not run " + std::to_string(m_rowNames.size() - passed - failed) + "\n";
    WriteAll(fd.Get(), text);
    ::flock(fd.Get(), LOCK_UN);
}
