/*
 * Tests UpdateHistory, which keeps one JSON object per line in a history file under the state
 * folder and reads them back with a count of skipped lines. The fixture points XDG_STATE_HOME at a
 * temporary folder before building the history. Its helpers make a small record, append it and
 * compare every field read back. The cases cover round trips and file modes, the default path,
 * escaping of odd names, many writers at once, refusal of links and FIFOs, skipping of torn or
 * foreign lines, and filtering by adapter.
 */
#include "files/UpdateHistory.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The history lives in a state folder of the test's own.
class UpdateHistoryTest : public ::testing::Test
{
protected:
    TempFolder m_stateHome;
    ScopedEnvironment m_stateHomeScope{"XDG_STATE_HOME", m_stateHome.Str()};
    // Declared after the environment scope, so it is built once XDG_STATE_HOME already points at
    // the test's folder and DefaultPath lands there.
    UpdateHistory m_history{UpdateHistory::DefaultPath()};

    // Sets time, program, adapter, operation and outcome; every other field stays at its default,
    // so round trips also cover absent values.
    static UpdateRecord Record(const std::string& adapter, const std::string& operation = "verify")
    {
        UpdateRecord record;
        // A fixed time with a millisecond part, 123, which the file must keep, as the search at
        // the end of the first test shows.
        record.time = std::chrono::system_clock::time_point(1765606803123ms);
        record.program = "rq880";
        record.adapter = adapter;
        record.operation = operation;
        record.outcome = "ok";
        return record;
    }

    // An ASSERT inside this helper ends only the helper, not the calling test; on failure it shows
    // the problem text that Append filled in.
    void Append(const UpdateRecord& record) const
    {
        std::string problem;
        ASSERT_TRUE(m_history.Append(record, problem)) << problem;
    }

    // Versions are compared by their formatted text, with "(none)" standing for an absent one.
    static std::string Shown(const std::optional<CVersion>& version)
    {
        return version ? version->Format() : "(none)";
    }

    static void ExpectSame(const UpdateRecord& read, const UpdateRecord& written)
    {
        EXPECT_EQ(read.time, written.time);
        EXPECT_EQ(read.program, written.program);
        EXPECT_EQ(read.adapter, written.adapter);
        EXPECT_EQ(read.operation, written.operation);
        EXPECT_EQ(Shown(read.before.bootRom), Shown(written.before.bootRom));
        EXPECT_EQ(Shown(read.before.firmware), Shown(written.before.firmware));
        EXPECT_EQ(Shown(read.after.bootRom), Shown(written.after.bootRom));
        EXPECT_EQ(Shown(read.after.firmware), Shown(written.after.firmware));
        EXPECT_EQ(read.outcome, written.outcome);
        EXPECT_EQ(read.archive, written.archive);
        EXPECT_EQ(read.setupCopy, written.setupCopy);
        EXPECT_EQ(read.packageSha256, written.packageSha256);
    }
};

// Everything a record holds comes back as it went in, a record with most
// fields left out as well; the folder made for it and the file are the
// owner's alone.
TEST_F(UpdateHistoryTest, RecordsComeBackAsTheyWereWritten)
{
    UpdateRecord full = Record("127.0.0.1:2121", "update");
    full.program = "rq880-wizard";
    full.before = {CVersion("1.02"), CVersion("1.02a")};
    full.after = {CVersion("1.10"), CVersion()}; // the firmware unreadable after the restart
    full.outcome = "no-return";
    full.archive = "/home/lab/backups/before-1.10.zip";
    full.setupCopy = "/home/lab/.local/share/rq880/setup-copies/127.0.0.1:2121/setup-20261213T062003Z-001.rq880-setup";
    full.packageSha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    UpdateRecord sparse = Record("lab-4-01", "backup");
    // One second later, so the two records differ in time too.
    sparse.time += 1s;
    sparse.after.firmware = CVersion("2.01");
    Append(full);
    Append(sparse);

    const UpdateHistory::Reading reading = m_history.Read();
    EXPECT_EQ(reading.problem, "");
    EXPECT_EQ(reading.skipped, 0u);
    ASSERT_EQ(reading.records.size(), 2u);
    ExpectSame(reading.records[0], full);
    ExpectSame(reading.records[1], sparse);

    EXPECT_EQ(m_history.Path(), (m_stateHome.Path() / "rq880" / "history.jsonl").string());
    struct stat folder;
    struct stat file;
    ASSERT_EQ(::stat((m_stateHome.Path() / "rq880").c_str(), &folder), 0);
    ASSERT_EQ(::stat(m_history.Path().c_str(), &file), 0);
    // Masking with 0777 keeps only the permission bits, which must be owner-only on both the
    // folder and the file.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    // The raw line holds the time as UTC text with milliseconds and a Z suffix, not as a number.
    EXPECT_NE(ReadWholeFile(m_history.Path()).find("\"time\":\"2025-12-13T06:20:03.123Z\""), std::string::npos);
}

// Where the history goes by default, by the base directory rules.
TEST(UpdateHistoryPathTest, StateFolderFromTheEnvironment)
{
    struct Case
    {
        std::optional<std::string> stateHome;
        std::string expected;
    };
    const Case cases[] = {
        {"/var/lib/lab-state", "/var/lib/lab-state/rq880/history.jsonl"},
        {"relative/state", "/home/lab/.local/state/rq880/history.jsonl"},
        {std::nullopt, "/home/lab/.local/state/rq880/history.jsonl"},
    };
    // HOME stays set for every case, so the fallback path is known.
    const ScopedEnvironment home("HOME", "/home/lab");
    for (const Case& c : cases)
    {
        // Scoped inside the loop, so each case sets or unsets the variable anew, and the earlier
        // value returns after it.
        const ScopedEnvironment state("XDG_STATE_HOME", c.stateHome);
        EXPECT_EQ(UpdateHistory::DefaultPath(), c.expected) << c.stateHome.value_or("(unset)");
    }
}

// Odd names are escaped so that a line stays one line of ASCII JSON, and
// come back as they were; bytes that are not UTF-8 come back as the
// characters of their Latin-1 reading.
TEST_F(UpdateHistoryTest, OddNamesAreEscapedAndComeBack)
{
    struct Case
    {
        std::string name;
        std::string json;     // as it stands in the line
        std::string readBack; // as it comes back
    };
    // A name in valid UTF-8 comes back byte for byte, and a code point beyond the basic plane is
    // written as a surrogate pair. Each byte that is not valid UTF-8 is written as the Latin-1
    // character of that byte. For example, the lone byte 0xe9 is read back as the UTF-8 pair 0xc3
    // 0xa9, so there the read-back text differs from the name.
    const Case cases[] = {
        {"lab \"4\"", R"("lab \"4\"")", "lab \"4\""},
        {"C:\\lab\\4", R"("C:\\lab\\4")", "C:\\lab\\4"},
        {"a\tb\nc\rd\x01\x1f\x7f", R"("a\tb\nc\rd\u0001\u001f\u007f")", "a\tb\nc\rd\x01\x1f\x7f"},
        {"Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac", R"("Gr\u00fc\u00dfe \u20ac")", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac"},
        {"\xf0\x9d\x84\x9e clef", R"("\ud834\udd1e clef")", "\xf0\x9d\x84\x9e clef"},
        {"latin-1 \xe9t\xe9", R"("latin-1 \u00e9t\u00e9")", "latin-1 \xc3\xa9t\xc3\xa9"},
        {"cut \xe2\x82", R"("cut \u00e2\u0082")", "cut \xc3\xa2\xc2\x82"},
        {"overlong \xc0\xaf", R"("overlong \u00c0\u00af")", "overlong \xc3\x80\xc2\xaf"},
        {"surrogate \xed\xa0\x80", R"("surrogate \u00ed\u00a0\u0080")", "surrogate \xc3\xad\xc2\xa0\xc2\x80"},
    };
    for (const Case& c : cases)
    {
        UpdateRecord record = Record(c.name);
        record.archive = "/backups/" + c.name + ".zip";
        const std::string line = UpdateHistory::ToJsonLine(record);
        EXPECT_NE(line.find("\"adapter\":" + c.json), std::string::npos) << line;
        // Every byte of the line must be printable ASCII, so no raw line feed can split a record
        // and no byte above 0x7e gets in.
        for (const char ch : line)
        {
            const auto byte = static_cast<unsigned char>(ch);
            EXPECT_TRUE(byte >= 0x20 && byte < 0x7f) << "byte " << int(byte) << " in " << line;
        }
        Append(record);
    }
    const UpdateHistory::Reading reading = m_history.Read();
    EXPECT_EQ(reading.skipped, 0u);
    ASSERT_EQ(reading.records.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(reading.records[i].adapter, cases[i].readBack) << cases[i].json;
        EXPECT_EQ(reading.records[i].archive, "/backups/" + cases[i].readBack + ".zip");
        // A filter by the read-back name finds exactly one record, because every case's adapter
        // differs.
        EXPECT_EQ(m_history.Read(cases[i].readBack).records.size(), 1u) << cases[i].json;
    }
}

// Writers in threads and in processes at once: every record arrives, each
// on a whole line of its own.
TEST_F(UpdateHistoryTest, ConcurrentWritersLoseNoLine)
{
    constexpr int kProcesses = 4;
    constexpr int kThreads = 4;
    constexpr int kRecords = 50;
    // Long lines, so that writes that were not kept whole would show.
    const std::string longPath = "/backups/" + std::string(3000, 'x') + ".zip";
    const auto writeFromThreads = [&](int process) {
        bool allWritten = true;
        std::vector<std::thread> threads;
        // One char per thread and not std::vector<bool>, whose packed bits would make writes by
        // different threads to neighbouring elements a data race.
        std::vector<char> written(kThreads, 1);
        for (int t = 0; t < kThreads; ++t)
        {
            threads.emplace_back([&, t] {
                for (int n = 0; n < kRecords; ++n)
                {
                    UpdateRecord record = Record("writer-" + std::to_string(process) + "-" + std::to_string(t),
                                                 std::to_string(n));
                    record.archive = longPath;
                    std::string problem;
                    if (!m_history.Append(record, problem))
                        written[t] = 0;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (const char ok : written)
            allWritten = allWritten && ok;
        return allWritten;
    };

    // Every child is forked before the parent starts its own threads, so each child is a copy of a
    // process with one thread.
    std::vector<pid_t> children;
    for (int p = 1; p <= kProcesses; ++p)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // _exit ends the child without running destructors or the test framework's exit handling,
        // so the child neither removes the shared temporary folder nor reports results of its own.
        if (child == 0)
            ::_exit(writeFromThreads(p) ? 0 : 1);
        children.push_back(child);
    }
    EXPECT_TRUE(writeFromThreads(0));
    for (const pid_t child : children)
    {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer process " << child;
    }

    // 5 writers (the parent and four children) times 4 threads times 50 records: 1000.
    constexpr std::size_t kTotal = (kProcesses + 1) * kThreads * kRecords;
    const std::string content = ReadWholeFile(m_history.Path());
    // One line feed per record shows that no line was lost, merged or split.
    EXPECT_EQ(static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')), kTotal);
    const UpdateHistory::Reading reading = m_history.Read();
    EXPECT_EQ(reading.skipped, 0u);
    ASSERT_EQ(reading.records.size(), kTotal);
    // Each pair of writer name and record number is written once, so a record duplicated in place
    // of another would leave the set short of 1000.
    std::set<std::pair<std::string, std::string>> seen;
    for (const UpdateRecord& record : reading.records)
    {
        EXPECT_EQ(record.archive, longPath);
        seen.insert({record.adapter, record.operation});
    }
    EXPECT_EQ(seen.size(), kTotal) << "every writer's every record, once";
}

// A link, or anything but a plain file, where the history belongs is never
// written through nor read; what it points to stays as it was.
TEST_F(UpdateHistoryTest, APlantedLinkIsNotFollowed)
{
    struct Case
    {
        const char* name;
        bool dangling; // the link points nowhere yet
        bool fifo;
    };
    const Case cases[] = {{"link to a file", false, false}, {"dangling link", true, false}, {"FIFO", false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path history = m_history.Path();
        fs::create_directories(history.parent_path());
        const fs::path target = m_stateHome.Path() / "precious";
        // The previous case's link, FIFO or target is cleared first, so each case starts with
        // nothing where the history belongs.
        fs::remove(target);
        fs::remove(history);
        // For a dangling link the target is never made, so any file found there afterwards could
        // only have been created through the link.
        if (!c.dangling)
            m_stateHome.WriteFile("precious", "precious\n");
        if (c.fifo)
            ASSERT_EQ(::mkfifo(history.c_str(), 0600), 0);
        else
            fs::create_symlink(target, history);

        std::string problem;
        // Append must refuse and name the history's path; Read must then report a problem and
        // return no records instead of reading through the link.
        EXPECT_FALSE(m_history.Append(Record("lab-4-01"), problem));
        EXPECT_NE(problem.find(history.string()), std::string::npos) << problem;
        const UpdateHistory::Reading reading = m_history.Read();
        EXPECT_NE(reading.problem, "");
        EXPECT_TRUE(reading.records.empty());
        if (c.dangling)
            EXPECT_FALSE(fs::exists(target)) << "no file made where the link points";
        else
            EXPECT_EQ(ReadWholeFile(target), "precious\n");
    }
}

// Lines torn by a writer that died, or written by someone else, are skipped
// and counted; the next record after a torn line is whole.
TEST_F(UpdateHistoryTest, TornAndForeignLinesAreSkippedAndCounted)
{
    const UpdateRecord first = Record("lab-1", "backup");
    const UpdateRecord torn = Record("lab-2", "update");
    const UpdateRecord after = Record("lab-3", "restore");
    const std::string tornLine = UpdateHistory::ToJsonLine(torn);
    std::string newer = UpdateHistory::ToJsonLine(Record("lab-4", "update"));
    // Extra fields go in before the line's last character; the record must still be read, which
    // shows that unknown fields are ignored.
    newer.insert(newer.size() - 1, R"(,"duration_s":12.5,"steps":[{"step":"verify"}])");
    // Six of these nine lines are foreign and must be skipped: not JSON, an array, fields missing,
    // a number for the adapter, a day that does not exist, and a lone surrogate. The first line
    // and the newer writer's line are read, and the empty line is not counted.
    const std::string lines[] = {
        UpdateHistory::ToJsonLine(first),
        "not json at all",
        "[1,2,3]",
        R"({"time":"2026-12-13T06:20:03Z","adapter":"lab-5"})",                // fields missing
        R"({"time":"2026-12-13T06:20:03Z","program":"rq880","adapter":5,"operation":"verify","outcome":"ok"})",
        R"({"time":"2026-02-30T06:20:03Z","program":"rq880","adapter":"x","operation":"verify","outcome":"ok"})",
        R"({"time":"2026-12-13T06:20:03Z","program":"rq880","adapter":"\ud800","operation":"verify","outcome":"ok"})",
        "",
        newer + "\r", // a newer writer's fields, and a line end from elsewhere
    };
    fs::create_directories(fs::path(m_history.Path()).parent_path());
    {
        // Written directly in binary mode, without Append, so the bytes land exactly as given.
        std::ofstream out(m_history.Path(), std::ios::binary);
        for (const std::string& line : lines)
            out << line << '\n';
        out << tornLine.substr(0, tornLine.size() / 2); // the writer died here
    }
    // After the torn half, the appended record must still come out as a whole line: it is read
    // back as the third record and is not glued to the torn text.
    Append(after);

    const UpdateHistory::Reading reading = m_history.Read();
    EXPECT_EQ(reading.problem, "");
    EXPECT_EQ(reading.skipped, 7u) << "six foreign lines and the torn one; the empty line is no line";
    ASSERT_EQ(reading.records.size(), 3u);
    ExpectSame(reading.records[0], first);
    EXPECT_EQ(reading.records[1].adapter, "lab-4");
    ExpectSame(reading.records[2], after);
}

// The records of one adapter, by its name with letter case aside; nothing
// of adapters whose names merely begin alike.
TEST_F(UpdateHistoryTest, FilterByAdapter)
{
    // Two lowercase lab-1 records, one in capitals, and names that only begin with lab-1, to show
    // that matching takes the whole name and ignores letter case.
    for (const char* adapter : {"lab-1", "lab-10", "LAB-1", "lab-1:2121", "other", "lab-1"})
        Append(Record(adapter));
    struct Case
    {
        const char* filter;
        std::vector<std::string> expected;
    };
    // "lab-1" matches neither lab-10 nor lab-1:2121, "lab" matches nothing, and an empty filter
    // gives every record in the order appended.
    const Case cases[] = {
        {"lab-1", {"lab-1", "LAB-1", "lab-1"}},
        {"Lab-1:2121", {"lab-1:2121"}},
        {"lab", {}},
        {"", {"lab-1", "lab-10", "LAB-1", "lab-1:2121", "other", "lab-1"}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> found;
        for (const UpdateRecord& record : m_history.Read(c.filter).records)
            found.push_back(record.adapter);
        EXPECT_EQ(found, c.expected) << "filter " << c.filter;
    }
}
} // namespace
