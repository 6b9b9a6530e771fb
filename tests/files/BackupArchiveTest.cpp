/*
 * Tests CreateBackupArchive and ExtractArchive against trees built in temporary folders. Packing
 * is expected to keep only the members QRB.o, setup, startup, version.txt and the HTML folder,
 * without hidden names. A new archive must replace an existing one whole and leave no extra file
 * beside it. Any failure must leave the path's earlier file as it was. Extraction must reject
 * damaged archives, and archives with unsafe names or kinds, before writing anything. Contents
 * maps from TreeOf, ReadZip and the fixture's kFullArchive are compared directly, and a last test
 * round-trips archives through Info-ZIP.
 */
#include "files/BackupArchive.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ZipFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using Contents = std::map<std::string, std::string>;

// Every file and folder below `folder`, as relative names (folders end in
// "/") mapped to their contents.
Contents TreeOf(const fs::path& folder)
{
    Contents tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        // On POSIX, relative paths use "/", so extracted names line up with zip member names such
        // as "HTML/img/logo.gif".
        const std::string name = fs::relative(entry.path(), folder).string();
        // Folders get a trailing "/" and empty content, the same shape kFullArchive uses for
        // folder members, so an extracted tree compares equal to an archive listing.
        if (entry.is_directory())
            tree[name + "/"] = "";
        else
            tree[name] = ReadWholeFile(entry.path());
    }
    return tree;
}

// Only the top level is listed, not recursively. The tests use it to catch temporary files or
// folders left next to an archive or destination.
std::set<std::string> NamesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class BackupArchiveTest : public ::testing::Test
{
protected:
    // Root and archive share one TempFolder, so the archive sits beside the packed tree rather
    // than inside it.
    fs::path Root() const { return m_temp.Path() / "root"; }
    std::string Archive() const { return (m_temp.Path() / "backup.zip").string(); }

    void WriteRootFile(const std::string& relative, const std::string& content) const
    {
        m_temp.WriteFile("root/" + relative, content);
    }

    // The adapter's tree as a backup downloads it, with things that must
    // stay out of the archive.
    void WriteFullRoot() const
    {
        // A large repeated body with a distinct tail, so a short or mis-sized copy shows up as a
        // content mismatch.
        WriteRootFile("QRB.o", std::string(70000, 'q') + "end");
        WriteRootFile("setup", "ip=127.0.0.1\n");
        WriteRootFile("startup", "run\n");
        WriteRootFile("version.txt", "1.02a");
        WriteRootFile("HTML/index.htm", "<html></html>");
        WriteRootFile("HTML/img/logo.gif", "GIF89a");
        // No file creates this folder, so it is made directly; kFullArchive still expects
        // "HTML/empty/" as a member.
        fs::create_directories(Root() / "HTML/empty");
        // Hidden entries inside HTML, plus extra.txt and .profile at the top, are all absent from
        // kFullArchive, so packing must drop them.
        WriteRootFile("HTML/.hidden", "h");
        WriteRootFile("HTML/.cache/data", "c");
        WriteRootFile("extra.txt", "not listed");
        WriteRootFile(".profile", "hidden");
    }

    // Expected members after packing WriteFullRoot's tree, and the tree expected after extracting
    // it. Because the map is ordered, the comparison ignores member order in the zip.
    const Contents kFullArchive = {
        {"QRB.o", std::string(70000, 'q') + "end"},
        {"setup", "ip=127.0.0.1\n"},
        {"startup", "run\n"},
        {"version.txt", "1.02a"},
        {"HTML/", ""},
        {"HTML/empty/", ""},
        {"HTML/img/", ""},
        {"HTML/img/logo.gif", "GIF89a"},
        {"HTML/index.htm", "<html></html>"},
    };

    TempFolder m_temp;
};
} // namespace

TEST_F(BackupArchiveTest, PacksTheListedMembersWithTheirFolders)
{
    WriteFullRoot();
    ASSERT_TRUE(CreateBackupArchive(Archive(), Root().string()));
    EXPECT_EQ(ReadZip(Archive()), kFullArchive);
}

// setup, startup and version.txt are absent here, yet packing still succeeds and simply omits
// them.
TEST_F(BackupArchiveTest, LeavesOutMissingNames)
{
    WriteRootFile("QRB.o", "image");
    WriteRootFile("HTML/a.htm", "a");
    ASSERT_TRUE(CreateBackupArchive(Archive(), Root().string()));
    EXPECT_EQ(ReadZip(Archive()), (Contents{{"QRB.o", "image"}, {"HTML/", ""}, {"HTML/a.htm", "a"}}));
}

// A backup is what the adapter holds now: an earlier archive at the path is
// replaced whole (its members the adapter no longer has go with it), the
// new one is the owner's alone, and nothing is left beside it.
TEST_F(BackupArchiveTest, ReplacesAnExistingArchiveWhole)
{
    // The old archive has members the new root lacks (notes.txt, HTML/old.htm); none may survive
    // into the result.
    WriteZip(Archive(), {{"QRB.o", "old image"}, {"notes.txt", "keep me"}, {"HTML/old.htm", "old page"}});
    // Group and other read bits are set here so the later check proves the new file gets
    // owner-only permissions rather than inheriting these.
    fs::permissions(Archive(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::others_read);
    WriteRootFile("QRB.o", "new image");
    WriteRootFile("HTML/new.htm", "new page");

    ASSERT_TRUE(CreateBackupArchive(Archive(), Root().string()));
    EXPECT_EQ(ReadZip(Archive()), (Contents{{"QRB.o", "new image"}, {"HTML/", ""}, {"HTML/new.htm", "new page"}}));
    EXPECT_EQ(fs::status(Archive()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Any sibling whose name begins with "backup.zip" counts, so a leftover work file named after
    // the archive is caught.
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(fs::path(Archive()).parent_path()))
    {
        if (entry.path().filename().string().rfind("backup.zip", 0) == 0)
            beside.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(beside, std::vector<std::string>{fs::path(Archive()).filename().string()});
}

TEST_F(BackupArchiveTest, FailureLeavesTheFileAtThePathAsItWas)
{
    // Real zip bytes are built once in m_temp, so each row can plant them in its own fresh folder.
    const std::string zipBytes = [this] {
        const fs::path sample = m_temp.Path() / "sample.zip";
        WriteZip(sample, {{"notes.txt", "precious"}});
        return ReadWholeFile(sample);
    }();
    struct Row
    {
        std::string name;
        bool rootHasMembers;
        bool existing;
        std::string existingBytes;
    };
    const Row rows[] = {
        {"nothing to pack, no archive", false, false, ""},
        {"nothing to pack, user's archive", false, true, zipBytes},
        {"nothing to pack, empty file", false, true, ""},
        {"file at the path is no zip", true, true, "plain text, not an archive"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TempFolder place;
        const fs::path root = place.Path() / "root";
        fs::create_directory(root);
        fs::create_directory(root / "HTMLX"); // nearly a member, but not one
        if (row.rootHasMembers)
            place.WriteFile("root/QRB.o", "image");
        const fs::path archive = place.Path() / "backup.zip";
        if (row.existing)
            place.WriteFile("backup.zip", row.existingBytes);

        // With nothing to pack, or with a non-zip file at the path, the call must fail without
        // touching that file.
        EXPECT_FALSE(CreateBackupArchive(archive.string(), root.string()));
        if (row.existing)
        {
            EXPECT_EQ(ReadWholeFile(archive), row.existingBytes);
        }
        else
        {
            EXPECT_FALSE(fs::exists(archive));
        }
        // Each row's folder holds root, plus backup.zip when the row plants a file: 2 entries or
        // 1. Any third name is a leftover.
        EXPECT_EQ(NamesIn(place.Path()).size(), row.existing ? 2u : 1u) << "a temporary file was left behind";
    }
}

TEST_F(BackupArchiveTest, UnreadableMemberKeepsTheOldArchive)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads files whatever their permissions";
    // One unreadable file and one unreadable subfolder inside HTML, so both a failed read and a
    // failed listing are covered.
    for (const std::string locked : {"setup", "HTML/sub"})
    {
        SCOPED_TRACE(locked);
        TempFolder place;
        const fs::path archive = place.Path() / "backup.zip";
        WriteZip(archive, {{"notes.txt", "precious"}});
        const std::string before = ReadWholeFile(archive);
        place.WriteFile("root/QRB.o", "image");
        place.WriteFile("root/setup", "secret");
        place.WriteFile("root/HTML/sub/page.htm", "page");
        // Mode none makes the entry unreadable for a non-root user, which is why root skips the
        // test.
        fs::permissions(place.Path() / "root" / locked, fs::perms::none);

        EXPECT_FALSE(CreateBackupArchive(archive.string(), (place.Path() / "root").string()));
        EXPECT_EQ(ReadWholeFile(archive), before);
        // Only the original archive and root may remain, so no partial work file is left after the
        // failed read.
        EXPECT_EQ(NamesIn(place.Path()), (std::set<std::string>{"backup.zip", "root"}));
    }
}

TEST_F(BackupArchiveTest, ExtractsIntoAMissingFolderAndReplacesExistingFiles)
{
    WriteFullRoot();
    ASSERT_TRUE(CreateBackupArchive(Archive(), Root().string()));

    // The destination does not exist yet; ExtractArchive has to create it.
    const fs::path dest = m_temp.Path() / "$T$0";
    ASSERT_TRUE(ExtractArchive(Archive(), dest.string()));
    EXPECT_EQ(TreeOf(dest), kFullArchive);

    // Over the same folder again, with files changed and one added there.
    m_temp.WriteFile("$T$0/setup", "edited");
    m_temp.WriteFile("$T$0/HTML/index.htm", "edited");
    m_temp.WriteFile("$T$0/local.txt", "mine");
    // startup becomes a link to a file outside dest. Extracting must replace the link with the
    // archived file instead of writing through it, as the checks below confirm.
    fs::remove(dest / "startup");
    fs::create_symlink(m_temp.WriteFile("outside.txt", "outside"), dest / "startup");
    ASSERT_TRUE(ExtractArchive(Archive(), dest.string()));
    // local.txt is not in the archive and survives, so extraction overwrites members without
    // clearing the folder.
    Contents expected = kFullArchive;
    expected["local.txt"] = "mine";
    EXPECT_EQ(TreeOf(dest), expected);
    EXPECT_EQ(ReadWholeFile(m_temp.Path() / "outside.txt"), "outside") << "wrote through a link";
    // Exactly one startup entry remains: the link was replaced, not kept beside a second file.
    EXPECT_EQ(NamesIn(dest).count("startup"), 1u);
}

TEST_F(BackupArchiveTest, RejectsWhatIsNotASoundArchive)
{
    WriteZip(m_temp.Path() / "good.zip", {{"a.txt", std::string(5000, 'a')}, {"b.txt", "bee"}});
    const std::string good = ReadWholeFile(m_temp.Path() / "good.zip");
    std::string corrupt = good;
    corrupt[40] = static_cast<char>(corrupt[40] ^ 0x55); // inside a.txt's compressed data
    corrupt[41] = static_cast<char>(corrupt[41] ^ 0x55);

    struct Row
    {
        std::string name;
        std::string bytes;
        bool written; // false: no file at the path at all
    };
    const Row rows[] = {
        {"text file", "this is not a zip archive\n", true},
        {"empty file", "", true},
        {"truncated", good.substr(0, good.size() / 2), true},
        {"cut before the end record", good.substr(0, good.size() - 10), true},
        {"damaged data", corrupt, true},
        {"missing", "", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TempFolder place;
        const fs::path archive = place.Path() / "in.zip";
        if (row.written)
            place.WriteFile("in.zip", row.bytes);
        const fs::path dest = place.Path() / "dest";

        EXPECT_FALSE(ExtractArchive(archive.string(), dest.string()));
        if (fs::exists(dest))
        {
            // Only damaged data gets as far as writing; the damaged member
            // must not appear, not even half of it.
            const Contents tree = TreeOf(dest);
            EXPECT_EQ(tree.count("a.txt"), 0u);
            // Every remaining name must be b.txt. An empty tree also passes, since failing before
            // any write is allowed.
            for (const auto& [name, content] : tree)
                EXPECT_EQ(name, "b.txt");
        }
    }
}

TEST_F(BackupArchiveTest, RefusesWholeArchivesWithMembersThatLeaveTheFolderOrCarryControlCharacters)
{
    // The absolute member points inside m_temp, so an escape would leave something there. The
    // check uses symlink_status, so even a dangling link counts.
    const fs::path absoluteTarget = m_temp.Path() / "absolute-target";
    struct Row
    {
        std::string name;
        ZipMember evil;
    };
    const Row rows[] = {
        {"absolute", {absoluteTarget.string(), "x"}},
        {"parent", {"../x", "x"}},
        {"nested parent", {"a/../../x", "x"}},
        {"parent folder", {"a/../../y/", "", ZipMember::Kind::Folder}},
        {"backslashes", {"a\\..\\..\\x", "x"}},
        {"leading backslash", {"\\x", "x"}},
        {"drive", {"C:x", "x"}},
        {"drive and slash", {"c:/x", "x"}},
        {"symbolic link", {"link", "/etc", ZipMember::Kind::Symlink}},
        {"link in a folder", {"HTML/link", "../../x", ZipMember::Kind::Symlink}},
        {"encrypted", {"secret.txt", "hidden text", ZipMember::Kind::File, true}},
        // Unpacked names go on to the adapter in MKD and STOR commands.
        {"CR LF in a folder name", {"A\r\nsite reboot/", "", ZipMember::Kind::Folder}},
        {"CR LF in a file's folder", {"A\r\nSITE FFS FORMAT/x.txt", "x"}},
        {"LF in a file name", {"HTML/a\nb.txt", "x"}},
        {"tab", {"a\tb.txt", "x"}},
        {"escape", {"\x1b[2J", "x"}},
        {"delete", {"a\x7f.txt", "x"}},
    };
    for (const Row& row : rows)
    {
        // Each bad member is tried with the destination both absent and present. A missing folder
        // must not be created, and an existing one must stay empty.
        for (const bool destExists : {false, true})
        {
            SCOPED_TRACE(row.name + (destExists ? ", folder there" : ", folder missing"));
            TempFolder place;
            const fs::path archive = place.Path() / "evil.zip";
            // Sound members around the bad one: none of them may be written.
            WriteZip(archive, {{"first.txt", "1"}, {"HTML/", "", ZipMember::Kind::Folder}, row.evil, {"last.txt", "2"}});
            // Index 2 is the bad member's position. This confirms the writer stored the name
            // unchanged, so the row tests the intended name.
            ASSERT_EQ(ZipNames(archive).at(2), row.evil.name) << "libzip changed the stored name";

            const fs::path parent = place.Path() / "parent";
            const fs::path dest = parent / "dest";
            // Creates either dest itself or only its parent, matching destExists.
            fs::create_directories(destExists ? dest : parent);

            EXPECT_FALSE(ExtractArchive(archive.string(), dest.string()));
            EXPECT_EQ(NamesIn(parent), destExists ? std::set<std::string>{"dest"} : std::set<std::string>{});
            EXPECT_TRUE(!destExists || fs::is_empty(dest));
            // Nothing may be created beside the archive or parent, such as a staging folder.
            EXPECT_EQ(NamesIn(place.Path()), (std::set<std::string>{"evil.zip", "parent"}));
            EXPECT_FALSE(fs::exists(fs::symlink_status(absoluteTarget)));
        }
    }
}

TEST_F(BackupArchiveTest, SharesArchivesWithInfoZip)
{
    // command -v exits nonzero for a missing program, and system returns the shell's status, so
    // any nonzero value means a tool is missing.
    if (std::system("command -v zip >/dev/null && command -v unzip >/dev/null") != 0)
        GTEST_SKIP() << "zip and unzip are not installed";
    WriteFullRoot();

    // Ours, checked by unzip.
    ASSERT_TRUE(CreateBackupArchive(Archive(), Root().string()));
    // unzip -t verifies every member's data, and -qq silences output; exit status 0 means the
    // archive is sound.
    EXPECT_EQ(std::system(("unzip -tqq '" + Archive() + "'").c_str()), 0);

    // Theirs, unpacked by us.
    const fs::path theirs = m_temp.Path() / "theirs.zip";
    const std::string command =
        "cd '" + Root().string() + "' && zip -qr '" + theirs.string() + "' QRB.o setup startup version.txt HTML -x '*/.*'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const fs::path dest = m_temp.Path() / "dest";
    ASSERT_TRUE(ExtractArchive(theirs.string(), dest.string()));
    EXPECT_EQ(TreeOf(dest), kFullArchive);
}
