/*
 * Checks three things against a temporary program folder that the fixture installs: which file
 * FindUpdatePackage picks, how ReadVersionFile turns a file's bytes into a CVersion, and that
 * reads release every descriptor and mapping they open. As the table shows, the package search
 * takes only regular files named v<anything>.zip, in any letter case, and returns the first one in
 * byte order as a full path. Version files are read up to the first zero byte or the end of the
 * file. The page-sized rows make that end fall exactly on a page boundary.
 */
#include "files/UpdatePackage.h"
#include "files/VersionFileReader.h"
#include "platform/ProgramFolder.h"
#include "tests/support/ScopedProgramFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Counts this process's open descriptors by listing /proc/self/fd, so it works only on Linux. The
// iterator's own descriptor is counted on every call, so two counts still compare fairly.
std::size_t OpenDescriptorCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// m_programFolder must stay declared after m_temp because members are built in order. That way the
// temporary folder exists before it becomes the program folder, and the program folder is restored
// before the temporary folder goes.
class UpdatePackageTest : public ::testing::Test
{
protected:
    TempFolder m_temp;
    ScopedProgramFolder m_programFolder{m_temp.Str()};
};
} // namespace

TEST_F(UpdatePackageTest, FindsTheFirstMatchingFileInNameOrder)
{
    struct Row
    {
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::string expected; // empty: no package
    };
    // Byte order decides, not number order. In the fourth row "v1.zip" sorts before "v10.zip" and
    // "v2.zip". In the sixth, 'V' (0x56) comes before 'v' (0x76). Folders and near-miss names such
    // as "vzip" or ".v1.zip" never count.
    const Row rows[] = {
        {{}, {}, ""},
        {{"update.zip", "vzip", "av1.zip", "v1.zip.bak", "v1.zipx", ".v1.zip"}, {}, ""},
        {{"v.zip"}, {}, "v.zip"},
        {{"v2.zip", "v10.zip", "v1.zip"}, {}, "v1.zip"},
        {{"V1.ZIP"}, {}, "V1.ZIP"},
        {{"v1.zip", "V9.Zip"}, {}, "V9.Zip"}, // byte order: upper case first
        {{}, {"v1.zip"}, ""},
        {{"v2.zip"}, {"v1.zip"}, "v2.zip"},
    };
    for (const Row& row : rows)
    {
        // Each row gets a fresh program folder that replaces the fixture's one for that row only,
        // so files from one row never reach the next.
        TempFolder program;
        const ScopedProgramFolder programFolder(program.Str());
        for (const std::string& name : row.files)
            program.WriteFile(name, "PK");
        for (const std::string& name : row.folders)
            fs::create_directory(program.Path() / name);
        SCOPED_TRACE("expecting \"" + row.expected + "\"");

        // Starts with a marker so the check below proves that a failed search leaves the
        // out-parameter as it was.
        std::string path = "untouched";
        const bool found = FindUpdatePackage(path);
        EXPECT_EQ(found, !row.expected.empty());
        EXPECT_EQ(path, row.expected.empty() ? "untouched" : program.Str() + "/" + row.expected);
    }
}

TEST_F(UpdatePackageTest, ReadsVersionFilesUpToAZeroByteOrTheEnd)
{
    // Each long content fills exactly one or two pages. With 4096-byte pages the first is 2 + 4093
    // + 1 bytes, so the file ends right at a page boundary with no zero byte after it.
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Zeros never change the minor number, so only the last byte decides.
    const std::string pageEndingInLetter = "1." + std::string(page - 3, '0') + "a";
    const std::string pageEndingInDigit = "1." + std::string(page - 3, '0') + "7";
    const std::string twoPages = "3." + std::string(2 * page - 3, '0') + "9";

    struct Row
    {
        std::string name;
        std::string content;
        std::optional<std::string> expected; // display text
    };
    // An empty file gives no version at all, while a file whose first byte is zero still gives one
    // that formats as "Unknown". In "zero byte" only "1.5" is read, hence "1.05 ".
    const Row rows[] = {
        {"empty", "", std::nullopt},
        {"plain", "1.02a", "1.02a"},
        {"line break", "2.10\r\n", "2.10 "},
        {"zero byte", std::string("1.5\0" "9z", 6), "1.05 "},
        {"zero byte first", std::string("\0" "1.02", 5), "Unknown"},
        {"page ending in a letter", pageEndingInLetter, "1.00a"},
        {"page ending in a digit", pageEndingInDigit, "1.07 "},
        {"two pages", twoPages, "3.09 "},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const fs::path file = m_temp.WriteFile("version.txt", row.content);
        // Guards the rows built with embedded zeros, since losing the length at the first zero
        // would test a different file.
        ASSERT_EQ(fs::file_size(file), row.content.size());
        const std::optional<CVersion> version = ReadVersionFile(file.string());
        ASSERT_EQ(version.has_value(), row.expected.has_value());
        if (version)
        {
            EXPECT_EQ(version->Format(), *row.expected);
        }
    }
    // Missing paths and folders give no version, the same as an empty file.
    EXPECT_FALSE(ReadVersionFile((m_temp.Path() / "missing.txt").string()));
    EXPECT_FALSE(ReadVersionFile(m_temp.Str())) << "a folder is no version file";
}

TEST_F(UpdatePackageTest, EveryReadReleasesItsOwnHandles)
{
    const fs::path bootrom = m_temp.WriteFile("bootrom.txt", "1.01");
    const fs::path version = m_temp.WriteFile("version.txt", "2.02b");
    const fs::path empty = m_temp.WriteFile("empty.txt", "");
    // Taken after the files are written, so only descriptors opened by the reads below could
    // change the count.
    const std::size_t before = OpenDescriptorCount();

    for (int i = 0; i < 50; ++i)
    {
        EXPECT_EQ(ReadVersionFile(bootrom.string())->Format(), "1.01 ");
        EXPECT_EQ(ReadVersionFile(version.string())->Format(), "2.02b");
        EXPECT_FALSE(ReadVersionFile(empty.string()));
    }

    CVersionFileReader reader;
    auto view = reader.MapFileForReading(bootrom.string());
    ASSERT_TRUE(view);
    EXPECT_EQ(*view, "1.01");
    view = reader.MapFileForReading(version.string()); // the first mapping goes
    ASSERT_TRUE(view);
    EXPECT_EQ(*view, "2.02b");
    reader.UnmapFile(view);
    reader.UnmapFile(view); // nothing left to release
    EXPECT_FALSE(reader.MapFileForReading(empty.string()));
    reader.UnmapFile(std::nullopt); // closes the file that could not be mapped
    // Equal counts show that the repeated reads, the remapping, the double unmapping and the
    // failed map of the empty file left nothing open.
    EXPECT_EQ(OpenDescriptorCount(), before);
}
