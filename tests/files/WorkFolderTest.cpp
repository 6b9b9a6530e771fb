/*
 * Covers the working folders that CreateWorkFolder makes in the program folder and
 * RemoveWorkFolder deletes. Creation names the folder "$T$" plus the lowest counter whose name is
 * free, and any existing entry, even a dangling link, counts as taken. Removal acts only on a path
 * whose last part carries that exact mark. It deletes the whole tree, including read-only files
 * and folders, and removes symbolic links as links without following them. CreateFolderForFile is
 * checked to create only the file's immediate folder.
 */
#include "files/WorkFolder.h"
#include "platform/ProgramFolder.h"
#include "tests/support/CurrentFolderSwitch.h"
#include "tests/support/ScopedProgramFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// m_programFolder follows m_temp so the temporary folder exists before it becomes the program
// folder.
class WorkFolderTest : public ::testing::Test
{
protected:
    TempFolder m_temp;
    ScopedProgramFolder m_programFolder{m_temp.Str()};
};
} // namespace

TEST_F(WorkFolderTest, CounterPassesOverEveryTakenName)
{
    // Three kinds of entry that can occupy a counter name. The dangling link shows that a name is
    // taken even when nothing lies behind it.
    enum class Taken { Folder, File, DanglingLink };
    struct Row
    {
        std::vector<std::pair<int, Taken>> taken;
        int expected;
    };
    // The counter starts at zero and stops at the first free name, so a gap gets used: with only
    // "$T$1" present, "$T$0" is returned.
    const Row rows[] = {
        {{}, 0},
        {{{0, Taken::Folder}, {1, Taken::Folder}}, 2},
        {{{0, Taken::Folder}, {1, Taken::File}}, 2},
        {{{0, Taken::File}}, 1},
        {{{0, Taken::DanglingLink}}, 1},
        {{{1, Taken::Folder}}, 0},
    };
    for (const Row& row : rows)
    {
        TempFolder program;
        const ScopedProgramFolder programFolder(program.Str());
        for (const auto& [n, kind] : row.taken)
        {
            const fs::path name = program.Path() / ("$T$" + std::to_string(n));
            if (kind == Taken::Folder)
                fs::create_directory(name);
            else if (kind == Taken::File)
                program.WriteFile(name.filename().string(), "x");
            else
                fs::create_symlink(program.Path() / "nowhere", name);
        }
        // An empty string on failure makes the path check below fail with a readable message
        // instead of throwing.
        const std::string path = CreateWorkFolder().value_or(std::string());
        SCOPED_TRACE(path);
        EXPECT_EQ(path, program.Str() + "/$T$" + std::to_string(row.expected));
        // symlink_status makes a link to a folder fail here, so the result must be a real folder.
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(path)));
    }
}

TEST_F(WorkFolderTest, CreateFolderForFileMakesOnlyTheLastLevel)
{
    const fs::path root = m_temp.Path();
    fs::create_directory(root / "exists");
    m_temp.WriteFile("exists/keep.txt", "k");

    // Existing folders and their contents are left alone, and no file is ever created.
    CreateFolderForFile((root / "exists/file.txt").string());
    EXPECT_TRUE(fs::exists(root / "exists/keep.txt"));
    EXPECT_FALSE(fs::exists(root / "exists/file.txt"));

    CreateFolderForFile((root / "new/file.txt").string());
    EXPECT_TRUE(fs::is_directory(root / "new"));
    EXPECT_FALSE(fs::exists(root / "new/file.txt"));

    // Only one missing level is made, so a path under two missing folders creates nothing.
    CreateFolderForFile((root / "missing/parent/file.txt").string());
    EXPECT_FALSE(fs::exists(root / "missing"));
}

TEST_F(WorkFolderTest, LeavesAloneWhatIsNotAWorkingFolder)
{
    struct Row
    {
        std::string create; // made below the temporary folder, with a file inside
        std::string path;   // given to RemoveWorkFolder; relative ones start in the temporary folder
    };
    const std::string top = m_temp.Str();
    // Each row comes close to the mark without carrying it exactly. The rows cover a prefix before
    // "$T$", a lower-case t, a missing dollar sign, an empty last part, relative paths and a last
    // part of "..".
    const Row rows[] = {
        {"plain", top + "/plain"},
        {"x$T$0", top + "/x$T$0"},
        {"$t$0", top + "/$t$0"},
        {"$T0", top + "/$T0"},
        {"in/$T$0", top + "/in/$T$0/"}, // the last part is empty
        {"$T$1", "$T$1"},               // no separator at all
        {"a/$T$2", "a/$T$2"},           // separator at the second character
        {"$T$3", top + "/$T$3/.."},     // names the temporary folder itself
    };
    // Makes the relative rows resolve inside the temporary folder rather than the test's own
    // working folder.
    const CurrentFolderSwitch inside(m_temp.Path());
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        // create_directories also makes "in" for the nested row. keep.txt is the witness that
        // nothing was removed.
        fs::create_directories(m_temp.Path() / row.create);
        m_temp.WriteFile(row.create + "/keep.txt", "k");
        RemoveWorkFolder(row.path);
        EXPECT_TRUE(fs::exists(m_temp.Path() / row.create / "keep.txt"));
    }

    // A plain file that carries the mark is no folder and stays too.
    const fs::path file = m_temp.WriteFile("$T$9", "file");
    RemoveWorkFolder(file.string());
    EXPECT_TRUE(fs::is_regular_file(file));

    // An empty path and one that never existed must pass quietly and create nothing.
    RemoveWorkFolder("");
    RemoveWorkFolder(top + "/$T$404"); // never existed
    EXPECT_FALSE(fs::exists(m_temp.Path() / "$T$404"));
}

TEST_F(WorkFolderTest, RemovesEverythingBelowIncludingReadOnlyEntries)
{
    // In an empty program folder the first working folder is $T$0, which is why the files below
    // are written under that name through m_temp.
    const std::string work = CreateWorkFolder().value_or(std::string());
    const fs::path root = work;
    m_temp.WriteFile("$T$0/setup", "s");
    fs::permissions(root / "setup", fs::perms::owner_read);
    m_temp.WriteFile("$T$0/HTML/index.htm", "i");
    m_temp.WriteFile("$T$0/HTML/img/logo.gif", "g");
    m_temp.WriteFile("$T$0/HTML/.hidden", "h");
    fs::create_directories(root / "HTML/empty");
    m_temp.WriteFile("$T$0/locked/inside.txt", "l");
    // Without write permission on "locked", POSIX rules forbid unlinking its entry, so the removal
    // succeeds only if it gets past that.
    fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);

    RemoveWorkFolder(work);
    // symlink_status also catches a dangling link left at the path.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
}

TEST_F(WorkFolderTest, NeverFollowsSymbolicLinks)
{
    const fs::path outside = m_temp.Path() / "outside";
    m_temp.WriteFile("outside/sub/precious.txt", "p");
    const fs::path outsideFile = m_temp.WriteFile("outside/file.txt", "f");

    const std::string work = CreateWorkFolder().value_or(std::string());
    // Links to a folder, to a file, and to a folder from a nested level. Following any of them
    // would delete files outside the working folder.
    fs::create_symlink(outside, fs::path(work) / "folder-link");
    fs::create_symlink(outsideFile, fs::path(work) / "file-link");
    fs::create_directory(fs::path(work) / "HTML");
    fs::create_symlink(outside / "sub", fs::path(work) / "HTML/nested-link");

    // A working-folder path that is itself a link goes as a link.
    const fs::path linkedWork = m_temp.Path() / "$T$77";
    fs::create_symlink(outside, linkedWork);

    RemoveWorkFolder(work);
    RemoveWorkFolder(linkedWork.string());

    EXPECT_FALSE(fs::exists(fs::symlink_status(work)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(linkedWork)));
    // The targets outside must keep their content, which shows the links were removed and not
    // walked.
    EXPECT_EQ(ReadWholeFile(outside / "sub/precious.txt"), "p");
    EXPECT_EQ(ReadWholeFile(outsideFile), "f");
}
