// Where the update package is looked for and the working folders are made,
// for a program that can write its own folder and for an installed one.
#include "files/UpdatePackage.h"
#include "files/WorkFolder.h"
#include "platform/ProgramFolder.h"
#include "tests/support/CurrentFolderSwitch.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Sets (or, with nullopt, removes) an environment variable for the scope.
class ScopedEnvironment
{
public:
    // The current value is read before the new one is applied, so the destructor can put it back;
    // a variable that was unset is remembered as nullopt and is removed again on exit.
    ScopedEnvironment(const char* name, const std::optional<std::string>& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_previous = old;
        Apply(value);
    }
    // Restores the saved value. Copying is deleted so that only one object restores a given
    // variable.
    ~ScopedEnvironment() { Apply(m_previous); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // A value overwrites any existing setting, since the third argument of setenv is 1. nullopt
    // removes the variable.
    void Apply(const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(m_name, value->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

    // Only the pointer is kept, not a copy, so the name must outlive the object. The names used in
    // this file are string literals.
    const char* m_name;
    std::optional<std::string> m_previous;
};

// lstat does not follow symlinks, so a link reports as a link rather than as its target. A failed
// call gives 0, which makes S_ISDIR false and leaves no permission bits.
mode_t ModeOf(const fs::path& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

class InstalledFoldersTest : public ::testing::Test
{
protected:
    // Each test gets its own empty bin folder as the program folder.
    void SetUp() override
    {
        fs::create_directory(m_program.Path() / "bin");
        SetProgramFolderForTesting((m_program.Path() / "bin").string());
    }
    // Clears every override a test may have set, so none of them carries into the next test.
    void TearDown() override
    {
        SetProgramFolderWritableForTesting(std::nullopt);
        SetProgramFolderForTesting("");
        SetNamedUpdatePackage("");
    }

    fs::path ProgramFolder() const { return m_program.Path() / "bin"; }

    // Member order matters here. m_user is built before m_data, which reads its path, and m_data
    // is destroyed first, restoring XDG_DATA_HOME while the folders still exist.
    TempFolder m_program;
    TempFolder m_user;
    ScopedEnvironment m_data{"XDG_DATA_HOME", (m_user.Path() / "data").string()};
};
} // namespace

TEST_F(InstalledFoldersTest, PackageIsLookedForBesideAWritableProgramElseInTheUsersDataFolder)
{
    struct Row
    {
        bool writable;
        bool besideProgram; // v1.zip beside the program
        bool inDataFolder;  // v2.zip in $XDG_DATA_HOME/rq880
        std::string expected;
    };
    // Each row gives writability, v1.zip beside the program, v2.zip in the data folder, and the
    // expected source. With {true,false,true,""}, a writable program looks only beside itself, so
    // v2.zip goes unfound. With {false,true,true,"data"}, a read-only program ignores v1.zip.
    const Row rows[] = {
        {true, true, true, "program"},   {true, false, true, ""},     {true, true, false, "program"},
        {false, true, true, "data"},     {false, true, false, ""},    {false, false, true, "data"},
        {false, false, false, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.writable ? "writable" : "read-only") + ", expecting " + row.expected);
        // Both folders are rebuilt for every row, so a file left by an earlier row cannot satisfy
        // a later one.
        fs::remove_all(ProgramFolder());
        fs::remove_all(m_user.Path() / "data");
        fs::create_directories(ProgramFolder());
        fs::create_directories(m_user.Path() / "data/rq880");
        if (row.besideProgram)
            m_program.WriteFile("bin/v1.zip", "PK");
        if (row.inDataFolder)
            m_user.WriteFile("data/rq880/v2.zip", "PK");
        SetProgramFolderWritableForTesting(row.writable);

        // The folder searched depends only on writability, not on which files exist.
        EXPECT_EQ(UpdatePackageFolder(),
                  row.writable ? ProgramFolder().string() : (m_user.Path() / "data/rq880").string());
        // The sentinel shows whether FindUpdatePackage leaves path alone when nothing is found.
        std::string path = "untouched";
        const bool found = FindUpdatePackage(path);
        EXPECT_EQ(found, !row.expected.empty());
        if (row.expected == "program")
            EXPECT_EQ(path, (ProgramFolder() / "v1.zip").string());
        else if (row.expected == "data")
            EXPECT_EQ(path, (m_user.Path() / "data/rq880/v2.zip").string());
        else
            EXPECT_EQ(path, "untouched");
    }

}

TEST_F(InstalledFoldersTest, NamedPackageReplacesTheSearch)
{
    m_program.WriteFile("bin/v1.zip", "PK");
    m_user.WriteFile("elsewhere/update-1.10.zip", "PK");
    // a-folder.zip is a folder with a package's name, and dangling.zip points at nothing. Both
    // rows expect no match, while a link to a real file is accepted.
    fs::create_directory(m_user.Path() / "a-folder.zip");
    fs::create_symlink(m_user.Path() / "elsewhere/update-1.10.zip", m_user.Path() / "link.zip");
    fs::create_symlink(m_user.Path() / "nowhere.zip", m_user.Path() / "dangling.zip");
    const std::string absolute = (m_user.Path() / "elsewhere/update-1.10.zip").string();

    struct Row
    {
        std::string named;
        std::string expected; // empty: not found, even though v1.zip lies beside the program
    };
    // The expected result is the absolute, normalised path. A link is kept as named and not
    // replaced by its target.
    const Row rows[] = {
        {absolute, absolute},
        {"elsewhere/update-1.10.zip", absolute},               // relative to the current folder
        {"./elsewhere/../elsewhere/update-1.10.zip", absolute}, // made plain
        {(m_user.Path() / "link.zip").string(), (m_user.Path() / "link.zip").string()},
        {(m_user.Path() / "dangling.zip").string(), ""},
        {(m_user.Path() / "a-folder.zip").string(), ""},
        {(m_user.Path() / "missing.zip").string(), ""},
    };
    // Relative names in the rows resolve against the user's temporary folder.
    const CurrentFolderSwitch inUserFolder(m_user.Path());
    // Both writability states must give identical results, even though v1.zip lies beside the
    // program.
    for (const bool writable : {true, false})
    {
        SetProgramFolderWritableForTesting(writable);
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.named);
            std::string path = "untouched";
            EXPECT_EQ(FindUpdatePackage(path, row.named), !row.expected.empty());
            EXPECT_EQ(path, row.expected.empty() ? "untouched" : row.expected);

            // The same through the name kept for the whole program.
            SetNamedUpdatePackage(row.named);
            path = "untouched";
            EXPECT_EQ(FindUpdatePackage(path), !row.expected.empty());
            EXPECT_EQ(path, row.expected.empty() ? "untouched" : row.expected);
            // Resetting the name stops it leaking into the next row's direct call.
            SetNamedUpdatePackage("");
        }
    }
}

TEST_F(InstalledFoldersTest, InstalledProgramMakesWorkingFoldersInAPrivateTemporaryFolder)
{
    // TMPDIR is pointed at a folder this test owns, so a fallback parent can be located and
    // checked.
    TempFolder temp;
    const ScopedEnvironment tmpdir("TMPDIR", temp.Str());

    // A writable program folder keeps them beside the program.
    SetProgramFolderWritableForTesting(true);
    {
        const ScopedEnvironment runtime("XDG_RUNTIME_DIR", m_user.Str());
        // When the program folder is writable, XDG_RUNTIME_DIR is passed over and the first work
        // folder is $T$0 beside the program.
        const std::string work = CreateWorkFolder().value_or(std::string());
        EXPECT_EQ(work, (ProgramFolder() / "$T$0").string());
        RemoveWorkFolder(work);
    }
    SetProgramFolderWritableForTesting(false);

    enum class Runtime { Unset, Relative, Private, OpenToOthers, ProgramFolderIsLink, ProgramFolderIsFile };
    struct Row
    {
        Runtime runtime;
        bool inRuntime; // else in a new folder under $TMPDIR
    };
    // Only the Private case keeps the runtime folder as parent. Every other case expects a new
    // folder named rq880-… under $TMPDIR.
    const Row rows[] = {
        {Runtime::Private, true},
        {Runtime::Unset, false},
        {Runtime::Relative, false},
        {Runtime::OpenToOthers, false},
        {Runtime::ProgramFolderIsLink, false},
        {Runtime::ProgramFolderIsFile, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(static_cast<int>(row.runtime));
        TempFolder runtimeFolder;
        TempFolder elsewhere;
        std::optional<std::string> value = runtimeFolder.Str();
        if (row.runtime == Runtime::Unset)
            value = std::nullopt;
        else if (row.runtime == Runtime::Relative)
            value = "run/user";
        else if (row.runtime == Runtime::OpenToOthers)
            fs::permissions(runtimeFolder.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        else if (row.runtime == Runtime::ProgramFolderIsLink)
            fs::create_symlink(elsewhere.Path(), runtimeFolder.Path() / "rq880");
        else if (row.runtime == Runtime::ProgramFolderIsFile)
            runtimeFolder.WriteFile("rq880", "not a folder");
        const ScopedEnvironment runtime("XDG_RUNTIME_DIR", value);

        // value_or turns a failure into an empty string, which stops the row at the ASSERT.
        const std::string parent = WorkFolderParent().value_or(std::string());
        ASSERT_FALSE(parent.empty());
        if (row.inRuntime)
            EXPECT_EQ(parent, (runtimeFolder.Path() / "rq880").string());
        else
        {
            EXPECT_EQ(fs::path(parent).parent_path(), temp.Path());
            // rfind from position 0 can only match at the start, so this checks the prefix.
            EXPECT_EQ(fs::path(parent).filename().string().rfind("rq880-", 0), 0u) << parent;
        }
        EXPECT_TRUE(S_ISDIR(ModeOf(parent)));
        // The 0777 mask keeps just the permission bits; 0700 means owner only.
        EXPECT_EQ(ModeOf(parent) & 0777, 0700u);
        struct stat info;
        ASSERT_EQ(::lstat(parent.c_str(), &info), 0);
        // Ownership is checked as well as mode, since a folder with the right mode may belong to
        // another user.
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_EQ(WorkFolderParent().value_or(std::string()), parent) << "one folder for the whole run";

        const std::string first = CreateWorkFolder().value_or(std::string());
        const std::string second = CreateWorkFolder().value_or(std::string());
        // Work folders are numbered in creation order within the one parent.
        EXPECT_EQ(first, parent + "/$T$0");
        EXPECT_EQ(second, parent + "/$T$1");
        EXPECT_EQ(ModeOf(first) & 0777, 0700u);
        EXPECT_TRUE(fs::is_empty(elsewhere.Path())) << "nothing made through a planted link";
        RemoveWorkFolder(first);
        RemoveWorkFolder(second);
        EXPECT_FALSE(fs::exists(first));
        EXPECT_FALSE(fs::exists(ProgramFolder() / "$T$0")) << "nothing beside an installed program";
    }
}

TEST_F(InstalledFoldersTest, ProgramFolderThatCannotBeWrittenCountsAsInstalled)
{
    EXPECT_TRUE(ProgramFolderIsWritable());
    // Root passes permission checks, so removing the write bit would not make the folder
    // unwritable for it.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes to any folder; the installed program's test runs as another user";
    // Mode 0500: the owner can list and enter the folder but cannot write to it.
    fs::permissions(ProgramFolder(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(ProgramFolderIsWritable());
    // Write permission is restored so the folder can be changed and removed after the test.
    fs::permissions(ProgramFolder(), fs::perms::owner_all);
}
