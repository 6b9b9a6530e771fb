#include "files/SetupCopies.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>


namespace
{
namespace fs = std::filesystem;

// The copies live in a data folder of the test's own.
class SetupCopiesTest : public ::testing::Test
{
protected:
    TempFolder m_dataHome;
    ScopedEnvironment m_dataHomeScope{"XDG_DATA_HOME", m_dataHome.Str()};
    TempFolder m_work;
};

// Many copies within one second: the newest twenty stay, in the order they
// were made, each with its own bytes; another adapter's copies are apart.
TEST_F(SetupCopiesTest, KeepsTheNewestTwentyInTheOrderTheyWereMade)
{
    for (int i = 0; i < 25; ++i)
    {
        const fs::path setup = m_work.WriteFile("setup", "copy " + std::to_string(i) + "\r\n");
        std::string problem;
        const std::string copy = SaveSetupCopy("127.0.0.1:2121", setup.string(), problem);
        ASSERT_FALSE(copy.empty()) << problem;
        EXPECT_TRUE(IsSetupCopyName(copy));
    }
    std::string problem;
    ASSERT_FALSE(SaveSetupCopy("adapter-2", (m_work.Path() / "setup").string(), problem).empty()) << problem;

    const auto copies = SetupCopies("127.0.0.1:2121");
    ASSERT_EQ(copies.size(), kSetupCopiesKept);
    for (std::size_t i = 0; i < copies.size(); ++i)
        EXPECT_EQ(ReadWholeFile(copies[i]), "copy " + std::to_string(i + 5) + "\r\n") << copies[i];
    EXPECT_EQ(SetupCopies("adapter-2").size(), 1u);
    EXPECT_EQ(fs::path(copies.front()).parent_path().parent_path(), m_dataHome.Path() / "rq880" / "setup-copies");
    for (const auto& entry : fs::recursive_directory_iterator(m_dataHome.Path()))
        EXPECT_TRUE(entry.is_directory() || IsSetupCopyName(entry.path().string())) << "left over: " << entry.path();
}

// Names that could leave the folder or hide it become one plain folder name.
TEST_F(SetupCopiesTest, AnAdaptersNameStaysOneFolder)
{
    const fs::path setup = m_work.WriteFile("setup", "x");
    for (const std::string adapter : {"../../escape", ".hidden", "[::1]:2121", "a/b"})
    {
        std::string problem;
        const std::string copy = SaveSetupCopy(adapter, setup.string(), problem);
        ASSERT_FALSE(copy.empty()) << adapter << ": " << problem;
        const fs::path folder = fs::path(copy).parent_path();
        EXPECT_EQ(folder.parent_path(), m_dataHome.Path() / "rq880" / "setup-copies") << adapter;
        EXPECT_NE(folder.filename().string().front(), '.') << adapter;
    }
}

} // namespace
