/*
 * Checks FileSha256, which reads a file by its path and gives its SHA-256 as lowercase hex text,
 * or std::nullopt when the file cannot be read.
 */
#include "files/Sha256.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
// Published test vectors, the longest one read in several pieces.
TEST(Sha256, OfAFilesContents)
{
    struct Case
    {
        std::string content;
        const char* sha256;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    const TempFolder folder;
    for (const Case& one : cases)
    {
        // Every case rewrites the same file name, so each hash covers only that case's content and
        // nothing left from the one before.
        const auto path = folder.WriteFile("package.zip", one.content);
        EXPECT_EQ(FileSha256(path.string()), std::optional<std::string>(one.sha256)) << one.content.size() << " bytes";
    }
}

TEST(Sha256, NothingForAFileThatCannotBeRead)
{
    const TempFolder folder;
    EXPECT_EQ(FileSha256((folder.Path() / "missing.zip").string()), std::nullopt);
    // The folder exists but cannot be read as a file, so it gives nothing as well.
    EXPECT_EQ(FileSha256(folder.Str()), std::nullopt);
}
} // namespace
