#include "files/SetupCopies.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>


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
        const Result<std::string> copy = SaveSetupCopy("127.0.0.1:2121", setup.string());
        ASSERT_TRUE(copy) << copy.error().Text();
        EXPECT_TRUE(IsSetupCopyName(*copy));
    }
    const Result<std::string> other = SaveSetupCopy("adapter-2", (m_work.Path() / "setup").string());
    ASSERT_TRUE(other) << other.error().Text();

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
        const Result<std::string> copy = SaveSetupCopy(adapter, setup.string());
        ASSERT_TRUE(copy) << adapter << ": " << copy.error().Text();
        const fs::path folder = fs::path(*copy).parent_path();
        EXPECT_EQ(folder.parent_path(), m_dataHome.Path() / "rq880" / "setup-copies") << adapter;
        EXPECT_NE(folder.filename().string().front(), '.') << adapter;
    }
}

// What can go up as the adapter's setup file: a user's copy must be lines of
// text; the copy this PC saved of the adapter's own goes up whatever it holds.
TEST_F(SetupCopiesTest, OnlyWhatCanBeASetupFileGoesUp)
{
    enum class Kind { File, Fifo, Link, Folder };
    struct Row
    {
        const char* name;
        Kind kind;
        std::string content;
        bool text;     // taken as a user's copy
        bool anyBytes; // taken as the adapter's own, saved here
    };
    const Row rows[] = {
        {"lines of text", Kind::File, "hostname=rq880\r\nip=dhcp\r\n", true, true},
        {"text with a tab, no line end", Kind::File, "name=\tlab 4", true, true},
        {"beyond ASCII", Kind::File, "location=B\xc3\xbcro 4\n", true, true},
        {"empty", Kind::File, "", false, false},
        {"one byte too many", Kind::File, std::string(kSetupFileMaxBytes + 1, 'x'), false, false},
        {"exactly the most", Kind::File, std::string(kSetupFileMaxBytes, 'x'), true, true},
        {"a zip archive", Kind::File, std::string("PK\x03\x04\x14\0\0\0", 8), false, true},
        {"a NUL in the text", Kind::File, std::string("name=a\0b", 8), false, true},
        {"an escape in the text", Kind::File, "name=\x1b[31m", false, true},
        {"a FIFO", Kind::Fifo, "", false, false},
        {"a link to a good copy", Kind::Link, "hostname=rq880\r\n", false, false},
        {"a folder", Kind::Folder, "", false, false},
    };
    int n = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const fs::path path = m_work.Path() / ("copy-" + std::to_string(n++) + kSetupCopySuffix);
        switch (row.kind)
        {
        case Kind::File:
            m_work.WriteFile(path.filename().string(), row.content);
            break;
        case Kind::Fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Kind::Link:
            fs::create_symlink(m_work.WriteFile("target-" + std::to_string(n), row.content), path);
            break;
        case Kind::Folder:
            fs::create_directory(path);
            break;
        }
        const Result<> text = CheckSetupCopy(path.string());
        EXPECT_EQ(text.has_value(), row.text) << (text ? std::string() : text.error().Text());
        if (!row.text && !text)
        {
            EXPECT_NE(text.error().detail, "");
            EXPECT_EQ(text.error().detail.rfind(path.string(), 0), 0u) << "the file is named: " << text.error().detail;
        }
        const Result<> anyBytes = CheckSetupCopy(path.string(), SetupCopyContent::AnyBytes);
        EXPECT_EQ(anyBytes.has_value(), row.anyBytes) << (anyBytes ? std::string() : anyBytes.error().Text());
    }
}

} // namespace
