/*
 * Checks the wizard's parsers against properties that must hold for any input, and aborts with the
 * broken property named on stderr. Each Fuzz routine turns the raw bytes into the shape its parser
 * takes and runs it. It then works out the expected result by its own means: its own UTF-8 decoder
 * and unescaper, a direct libzip inspection, a line-by-line reading of listings, or scripted
 * chunks for a remote walk. Archive checks run in a fresh scratch folder below ScratchRoot, which
 * is removed when the routine returns. Only the scratch root and the fixed versions outlive one
 * input.
 */
#include "fuzz/FuzzTargets.h"

#include "adapter/FtpErrorCodes.h"
#include "adapter/FtpListing.h"
#include "adapter/RemoteWalk.h"
#include "adapter/VersionReply.h"
#include "files/BackupArchive.h"
#include "files/PrintableText.h"
#include "files/SafeName.h"
#include "files/Version.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
[[noreturn]] void Violated(const char* property)
{
    std::fprintf(stderr, "fuzz property violated: %s\n", property);
    // Flushes before aborting, so the property reaches stderr even though the process dies at
    // once.
    std::fflush(stderr);
    std::abort();
}

// Aborts through Violated when holds is false; property is the sentence that gets printed.
void Require(bool holds, const char* property)
{
    if (!holds)
        Violated(property);
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// What the order of two records must be, told from their fields alone.
VersionOrder ExpectedOrder(const CVersion& first, const CVersion& second)
{
    // Compares major, then minor, then the suffix letter; e.g. 1.2a against 1.10a gives
    // MinorOlder, since 2 < 10 as numbers.
    if (first.m_nMajor != second.m_nMajor)
        return first.m_nMajor > second.m_nMajor ? MajorNewer : MajorOlder;
    if (first.m_nMinor != second.m_nMinor)
        return first.m_nMinor > second.m_nMinor ? MinorNewer : MinorOlder;
    // The letters are widened as unsigned char, so a byte above 127 counts as higher rather than
    // negative.
    const auto mine = static_cast<unsigned char>(first.m_chLetter);
    const auto theirs = static_cast<unsigned char>(second.m_chLetter);
    if (mine == theirs)
        return Same;
    return mine > theirs ? LetterNewer : LetterOlder;
}

void CheckListingEntry(const FtpListingEntry& entry, std::string_view line)
{
    Require(!entry.name.empty(), "a listed name is never empty");
    Require(line.find(entry.name) != std::string_view::npos, "a listed name is taken from its line");
    Require(entry.name.front() != ' ' && entry.name.front() != '\t', "a listed name never starts with a blank");
}

// Field-by-field equality, used to match the whole-listing parse against the line-by-line one.
bool SameEntry(const FtpListingEntry& a, const FtpListingEntry& b)
{
    return a.name == b.name && a.kind == b.kind && a.size == b.size && a.linkTarget == b.linkTarget;
}

// A stored name that would put a member outside the destination folder on
// this or another system.
bool LeavesTheFolder(std::string_view name)
{
    if (!name.empty() && name.front() == '/')
        return true;
    // Any backslash is refused, because another system may take it as a separator.
    if (name.find('\\') != std::string_view::npos)
        return true;
    // A drive prefix such as "C:" refuses the name even with no separator after it, e.g. "C:x".
    if (name.size() >= 2 && name[1] == ':' && IsAsciiLetter(name[0]))
        return true;
    // Walks the parts between slashes; e.g. "a/../b" stops at its second part, while "a/..b"
    // passes every part.
    while (true)
    {
        const std::size_t slash = name.find('/');
        // When no slash is left, substr(0, npos) is the whole remainder, so the last part is
        // tested before false is returned.
        if (name.substr(0, slash) == "..")
            return true;
        if (slash == std::string_view::npos)
            return false;
        name.remove_prefix(slash + 1);
    }
}

struct ArchiveFacts
{
    // Whether libzip could open the file at all; when false, the other fields keep their defaults.
    bool opens = false;
    bool unsafe = false; // a member that leaves the folder or is a link
    // Sum of the members' declared uncompressed sizes, used to skip inputs that would unpack too
    // much.
    std::uint64_t declaredBytes = 0;
};

// Looks at the archive the way any reader would, independently of the code
// under test, to know what its result must be.
ArchiveFacts InspectArchive(const std::string& path)
{
    ArchiveFacts facts;
    int error = 0;
    // Opened read-only and let go with zip_discard, so this inspection writes nothing back to the
    // input.
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open(path.c_str(), ZIP_RDONLY, &error), &zip_discard);
    if (!archive)
        return facts;
    facts.opens = true;
    // A negative count, libzip's error value, is treated as no members.
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count < 0 ? 0 : count); ++index)
    {
        zip_stat_t info;
        zip_stat_init(&info);
        // ZIP_FL_ENC_RAW gives the name as its stored bytes, so LeavesTheFolder sees what the
        // archive holds rather than a converted name.
        if (zip_stat_index(archive.get(), index, ZIP_FL_ENC_RAW, &info) == 0)
        {
            if ((info.valid & ZIP_STAT_NAME) && LeavesTheFolder(info.name))
                facts.unsafe = true;
            if (info.valid & ZIP_STAT_SIZE)
                facts.declaredBytes += info.size < (1ull << 40) ? info.size : (1ull << 40);
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // In Unix archives the upper 16 bits of the external attributes hold the file mode; a
        // symlink type there makes the archive unsafe, whatever its name.
        if (zip_file_get_external_attributes(archive.get(), index, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK)
            facts.unsafe = true;
    }
    return facts;
}

// Members that unpack to more than this are not worth the memory of a
// RAM-backed temporary folder; their names were still checked above.
constexpr std::uint64_t kMaxDeclaredBytes = 16u << 20;

const fs::path& ScratchRoot()
{
    // Chosen once per process. RQ880_FUZZ_TMPDIR is used when set and non-empty, else /dev/shm if
    // it is a folder this process can write and enter, else the system temporary folder, or /tmp
    // when that lookup fails.
    static const fs::path root = [] {
        if (const char* chosen = std::getenv("RQ880_FUZZ_TMPDIR"); chosen && *chosen)
            return fs::path(chosen);
        std::error_code ec;
        if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK | X_OK) == 0)
            return fs::path("/dev/shm");
        const fs::path temp = fs::temp_directory_path(ec);
        return ec ? fs::path("/tmp") : temp;
    }();
    return root;
}

// A fresh folder for one input, gone again with everything in it afterwards.
struct ScratchParent
{
    ScratchParent()
    {
        // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable
        // std::string.
        std::string pattern = (ScratchRoot() / "rq880-fuzz-XXXXXX").string();
        // Without a scratch folder no check can run, so a failure aborts rather than returns.
        if (!::mkdtemp(pattern.data()))
        {
            std::perror("mkdtemp");
            std::abort();
        }
        path = pattern;
    }
    ~ScratchParent()
    {
        // Removal errors are ignored, so the destructor never throws.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // Not copyable: a copy would remove the same folder a second time.
    ScratchParent(const ScratchParent&) = delete;
    ScratchParent& operator=(const ScratchParent&) = delete;

    fs::path path;
};

bool IsRealFolder(const fs::path& path)
{
    std::error_code ec;
    // symlink_status does not follow links, so a link to a folder does not count as a real folder.
    return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}
} // namespace

void FuzzVersionText(const std::uint8_t* data, std::size_t size)
{
    // Takes the raw bytes by pointer and length, so they need no terminating NUL.
    const CVersion version(reinterpret_cast<const char*>(data), size);
    Require(version.m_nMajor >= 0 && version.m_nMinor >= 0, "version numbers are never negative");
    Require(version.m_chLetter == ' ' || IsAsciiLetter(version.m_chLetter), "the suffix is a blank or an ASCII letter");

    const std::string display = version.Format();
    // A zero major and minor with a blank suffix must display as Unknown. Every other version must
    // survive the round trip of display and parse.
    if (version.m_nMajor == 0 && version.m_nMinor == 0 && version.m_chLetter == ' ')
    {
        Require(display == "Unknown", "no version displays as Unknown");
    }
    else
    {
        const CVersion again(display);
        Require(again.m_nMajor == version.m_nMajor && again.m_nMinor == version.m_nMinor && again.m_chLetter == version.m_chLetter,
                "the display text parses back to the same version");
        Require(!display.empty() && display.back() == version.m_chLetter, "the display text ends in the suffix");
    }

    // Fixed partners for the order checks, built once: one with a letter suffix and two written
    // with a blank suffix.
    static const CVersion kFixed[] = {CVersion(std::string("1.02a")), CVersion(std::string("0.0 ")),
                                      CVersion(std::string("v0.0 "))};
    Require(version.Compare(version) == Same, "a version is the same as itself");
    for (const CVersion& fixed : kFixed)
    {
        const VersionOrder order = version.Compare(fixed);
        Require(order == ExpectedOrder(version, fixed), "the order follows major, minor, then suffix code");
        // Each order plus its reverse must equal twice Same. So the reversed comparison must sit
        // as far below Same as the forward one sits above it.
        Require(static_cast<int>(order) + static_cast<int>(fixed.Compare(version)) == 2 * Same,
                "swapping the two versions mirrors the order");
    }
}

void FuzzListing(const std::uint8_t* data, std::size_t size)
{
    const std::string_view listing(reinterpret_cast<const char*>(data), size);
    // The same bytes are tried first as a single line; any entry found must still come from that
    // text.
    if (const auto entry = ParseListingLine(listing))
        CheckListingEntry(*entry, listing);

    // Then as a whole reply, whose entries and unknown lines are matched against a line-by-line
    // reading of the same text.
    const FtpListing parsed = ParseListing(listing);
    std::size_t next = 0;
    std::size_t unknown = 0;
    std::string_view rest = listing;
    while (!rest.empty())
    {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // Lines of any other kind advance neither counter, so the whole parse must leave out
        // exactly those lines.
        const ListingLine read = ReadListingLine(line);
        if (read.kind == ListingLineKind::Entry)
        {
            Require(next < parsed.entries.size() && SameEntry(parsed.entries[next], read.entry),
                    "a whole listing gives the entries of its lines, in order");
            CheckListingEntry(parsed.entries[next], line);
            Require(read.entry.kind != FtpEntryKind::Special || !read.entry.size, "a device has no size");
            ++next;
        }
        else if (read.kind == ListingLineKind::Unknown)
        {
            // A prefix match: the kept line must begin its source line, so only its end may
            // differ.
            Require(unknown < parsed.unknownLines.size() && line.find(parsed.unknownLines[unknown]) == 0,
                    "every line not understood is kept, in order");
            ++unknown;
        }
        // A last line without a newline ends the loop here. After a trailing newline rest is
        // empty, so "a\n" yields just one line.
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    // Both counters must use up the parsed lists exactly.
    Require(next == parsed.entries.size(), "a whole listing gives no entry that its lines do not");
    Require(unknown == parsed.unknownLines.size(), "a whole listing keeps no line that was understood");
    Require(parsed.Complete() == (unknown == 0), "a listing is complete when every line was understood");
}

namespace
{
// A strict UTF-8 reading of its own, apart from the one under test: the code
// points, or none when the text is no valid UTF-8.
std::optional<std::vector<char32_t>> CodePoints(std::string_view text)
{
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Length comes from the lead byte: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and
        // 11110xxx is 4. A continuation byte, or 0xF8 and above, as a lead gives 0 and rejects the
        // text.
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return std::nullopt;
        // Keeps the lead's payload bits: 0x7F >> 2 keeps five for a 2-byte lead, >> 3 keeps four
        // and >> 4 keeps three.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        // The smallest code point each length may carry. E.g. C0 80 decodes to 0, which is below
        // 0x80, and is refused as overlong; surrogates and values past 0x10FFFF are refused too.
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        points.push_back(c);
        i += length;
    }
    return points;
}

// Encodes one code point as UTF-8, e.g. U+00E9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80)
        out += static_cast<char>(c);
    else if (c < 0x800)
    {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The text the escapes of a printable text stand for.
std::string Unescaped(std::string_view shown)
{
    std::string out;
    for (std::size_t i = 0; i < shown.size(); ++i)
    {
        if (shown[i] != '\\')
        {
            out += shown[i];
            continue;
        }
        Require(i + 1 < shown.size(), "no escape is cut off");
        const char kind = shown[++i];
        // Reads the given number of hex digits after the escape letter and leaves i on the last of
        // them, so the loop's ++i moves past the escape.
        const auto hex = [&](std::size_t digits) {
            Require(i + digits < shown.size(), "an escape has its digits");
            const unsigned long value = std::stoul(std::string(shown.substr(i + 1, digits)), nullptr, 16);
            i += digits;
            return value;
        };
        switch (kind)
        {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 'x':
            out += static_cast<char>(hex(2));
            break;
        case 'u':
            AppendUtf8(out, static_cast<char32_t>(hex(4)));
            break;
        case 'U':
            AppendUtf8(out, static_cast<char32_t>(hex(8)));
            break;
        default:
            Violated("every backslash begins a known escape");
        }
    }
    return out;
}
} // namespace

void FuzzPrintableText(const std::uint8_t* data, std::size_t size)
{
    // The first two bytes choose the options, so a shorter input has no text to show.
    if (size < 2)
        return;
    const LineBreaks lineBreaks = (data[0] & 1) ? LineBreaks::Kept : LineBreaks::Escaped;
    // 255 means no width limit; any other byte value, 0 included, is a column count.
    const std::size_t columns = data[1] == 255 ? kAnyWidth : data[1];
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string shown = PrintableText(text, lineBreaks, columns);

    const auto points = CodePoints(shown);
    Require(points.has_value(), "what is shown is valid UTF-8");
    for (const char32_t c : *points)
    {
        // Only a kept line break may fall below U+0020; with escaped breaks even a newline must
        // come out escaped.
        Require(c >= 0x20 || (c == '\n' && lineBreaks == LineBreaks::Kept), "no C0 control but a kept line break");
        Require(c < 0x7F || c > 0x9F, "no DEL, no C1 control");
        Require(!(c >= 0x202A && c <= 0x202E) && !(c >= 0x2066 && c <= 0x2069), "no direction override or isolate");
    }
    if (columns != kAnyWidth)
    {
        std::size_t start = 0;
        // The <= also measures the part after the last newline, even when it is empty. E.g.
        // "ab\ncd" is checked as "ab" and then "cd", and the loop ends when start passes the size.
        while (start <= shown.size())
        {
            const std::size_t end = std::min(shown.find('\n', start), shown.size());
            Require(PrintableWidth(std::string_view(shown).substr(start, end - start)) <= columns,
                    "no line is wider than the width");
            start = end + 1;
        }
        // A width may cut the text, so the round trip back to the input is required only when any
        // width is allowed.
        return;
    }
    std::string expected(text);
    // With kept breaks, a CRLF is expected to show as a bare LF. So the CR of each pair is dropped
    // from the expected text, and the search resumes at the LF.
    if (lineBreaks == LineBreaks::Kept)
    {
        for (std::size_t at = expected.find("\r\n"); at != std::string::npos; at = expected.find("\r\n", at))
            expected.erase(at, 1);
    }
    Require(Unescaped(shown) == expected, "the escapes give back the text");
}

void FuzzSafeName(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    bool control = false;
    // Control means a byte below 0x20, or 0x7F; bytes of 0x80 and above do not count.
    for (const char c : text)
        control = control || static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7f;
    Require(IsFreeOfControlCharacters(text) == !control, "control characters are found, and only they");

    const bool safe = IsSafePathPart(text);
    if (safe)
    {
        Require(!control, "a safe name holds no control character");
        Require(text.find('/') == std::string_view::npos && text.find('\\') == std::string_view::npos,
                "a safe name holds no separator");
        Require(text != "." && text != ".." && !text.empty(), "a safe name names an entry of its folder");
        // Below a folder it stays one entry of that folder, and in a command
        // it stays one line.
        const fs::path base("/base");
        // lexically_normal resolves "." and ".." parts, so a name that climbed out or stayed put
        // would not have /base as its parent.
        const fs::path joined = (base / fs::path(std::string(text))).lexically_normal();
        Require(joined.parent_path() == base, "a safe name stays inside its folder");
        // The only CR or LF in the command must be the terminator at its end.
        const std::string command = "RETR /base/" + std::string(text) + "\r\n";
        Require(command.find_first_of("\r\n") == command.size() - 2, "a safe name stays one command line");
    }
    else
    {
        // A refusal must match one of these causes, so every other name must be accepted.
        Require(control || text.empty() || text == "." || text == ".." || text.find('/') != std::string_view::npos ||
                    text.find('\\') != std::string_view::npos,
                "a name is refused only for a reason");
    }

}

void FuzzListingWalk(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // Splits the input at form feeds. A trailing form feed adds no empty chunk, and steps past the
    // last chunk get an empty listing.
    std::vector<std::string_view> chunks;
    while (!input.empty())
    {
        const std::size_t feed = input.find('\f');
        chunks.push_back(input.substr(0, feed));
        input.remove_prefix(feed == std::string_view::npos ? input.size() : feed + 1);
    }

    // Small limits, so that inputs reach them.
    FtpLimits limits;
    limits.walkDepth = 4;
    limits.walkFolders = 24;
    limits.walkFiles = 64;
    CRemoteWalk walk(limits);

    std::set<std::string> walked; // what each accepted step was, as the server resolved it
    bool mustBeIncomplete = false;
    std::size_t next = 0;
    std::size_t steps = 0;
    while (const std::optional<CRemoteWalk::Step> step = walk.Next())
    {
        // Stops a walk that never ends; 100000 steps is far above the 24 folders and 64 files the
        // limits allow.
        Require(++steps < 100000, "the walk ends");
        Require(!step->path.empty() && step->path.front() == '/', "the walk lists absolute paths");
        std::string_view chunk = next < chunks.size() ? chunks[next++] : std::string_view();
        std::string resolved;
        if (step->link)
        {
            // A "!" chunk refuses the link as a folder and is not parsed as a listing.
            if (chunk == "!")
            {
                walk.NotAFolder(*step);
                continue;
            }
            if (chunk.substr(0, 1) == "=")
            {
                // The first line after "=" is the resolved path and the rest is the listing. E.g.
                // "=/a/b\nlisting" gives resolved "/a/b" and leaves the chunk "listing".
                const std::size_t end = chunk.find('\n');
                resolved = std::string(chunk.substr(1, end == std::string_view::npos ? end : end - 1));
                chunk.remove_prefix(end == std::string_view::npos ? chunk.size() : end + 1);
            }
        }
        if (chunk == "?")
        {
            walk.Fail({FTP_ERROR_INTERNAL, step->path, {}, "listing failed"});
            // After Fail, Next must yield no further step.
            Require(!walk.Next(), "a failed listing ends the walk");
            break;
        }
        const FtpListing listing = ParseListing(chunk);
        // The folder count and any earlier problem are sampled before Listed, so its effect can be
        // told apart.
        const std::size_t foldersBefore = walk.Folders().size();
        const bool hadProblem = static_cast<bool>(walk.Problem());
        walk.Listed(*step, listing, resolved);
        // A step counts as accepted when it added a folder. The root itself, when not a link,
        // counts as accepted whether or not Folders grew.
        const bool accepted = walk.Folders().size() > foldersBefore || (step->path == "/" && !step->link);
        // Once a problem has been reported, later steps are not held to the checks below.
        if (!accepted || hadProblem)
            continue;
        // The identity is the resolved path for a link, else the step path minus its last
        // character. E.g. "/a/" is recorded as "/a", while "/" stays "/".
        const std::string identity =
            step->link ? resolved : (step->path.size() > 1 ? step->path.substr(0, step->path.size() - 1) : "/");
        Require(!identity.empty(), "a link whose folder the server did not name is not walked");
        Require(walked.insert(identity).second, "no folder is walked twice");
        // An incomplete listing, or any name other than "." and ".." that IsSafePathPart refuses,
        // must leave a reported problem by the end.
        bool unusable = !listing.Complete();
        for (const FtpListingEntry& entry : listing.entries)
            unusable = unusable || (entry.name != "." && entry.name != ".." && !IsSafePathPart(entry.name));
        mustBeIncomplete = mustBeIncomplete || unusable;
    }
    if (mustBeIncomplete)
        Require(static_cast<bool>(walk.Problem()), "a listing not read whole or an unusable name is reported");

    Require(walk.Folders().size() <= limits.walkFolders, "the walk keeps to its folder limit");
    Require(walk.Files().size() <= limits.walkFiles, "the walk keeps to its file limit");
    std::set<std::string> folders;
    for (const std::string& folder : walk.Folders())
    {
        Require(folders.insert(folder).second, "each folder is handed out once");
        // Depth is the count of '/' in a folder path and may be at most walkDepth, here 4.
        Require(static_cast<std::size_t>(std::count(folder.begin(), folder.end(), '/')) <= limits.walkDepth,
                "the walk keeps to its depth limit");
    }
    for (const CRemoteWalk::File& file : walk.Files())
    {
        Require(file.path.size() > 1 && file.path.front() == '/', "a file's path is absolute");
        std::string_view rest(file.path);
        rest.remove_prefix(1);
        // Counts the parts after the leading slash, each of which must be a usable name. E.g.
        // "/a/b/c/d/f" has 5 parts, the most that walkDepth 4 allows.
        std::size_t parts = 0;
        while (true)
        {
            const std::size_t slash = rest.find('/');
            Require(IsSafePathPart(rest.substr(0, slash)), "every part of a file's path is a usable name");
            ++parts;
            if (slash == std::string_view::npos)
                break;
            rest.remove_prefix(slash + 1);
        }
        Require(parts <= limits.walkDepth + 1, "no file lies deeper than the depth limit");
    }
}

void FuzzVersionReply(const std::uint8_t* data, std::size_t size)
{
    const std::string reply(reinterpret_cast<const char*>(data), size);
    const std::string text = BootRomVersionText(reply);
    const std::string_view kDefault = "v0.0 ";
    const std::string_view kMarker = "Boot:";

    const std::size_t marker = reply.find(kMarker);
    // A version counts as quoted only when a quote follows the first "Boot:" marker.
    const bool quoted = marker != std::string::npos && reply.find('"', marker + kMarker.size()) != std::string::npos;
    // A reply of 2048 bytes or more, or one without such a quote, must give the default text.
    if (reply.size() >= 2048 || !quoted)
    {
        Require(text == kDefault, "an unreadable reply or one without a quoted version gives the default");
    }
    else
    {
        // The text must be exactly what lies between the marker and the next quote; e.g.
        // Boot:1.02a" gives "1.02a".
        const std::size_t begin = marker + kMarker.size();
        Require(reply.compare(begin, text.size(), text) == 0, "the version text follows the first marker");
        Require(begin + text.size() < reply.size() && reply[begin + text.size()] == '"',
                "the version text ends at a quote");
        Require(text.find('"') == std::string::npos, "the version text ends at the first quote");
    }
    const CVersion version(text);
    // Whatever text comes back must parse into a version that compares equal to itself.
    Require(version.Compare(version) == Same, "the version text gives a usable version");
}

void FuzzExtractArchive(const std::uint8_t* data, std::size_t size)
{
    // Every file of this input lives below parent and goes when parent is destroyed on return.
    const ScratchParent parent;
    const fs::path archivePath = parent.path / "input.zip";
    const fs::path destination = parent.path / "dest";
    {
        std::ofstream out(archivePath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        Require(static_cast<bool>(out.flush()), "the input can be written to the scratch folder");
    }
    Require(::mkdir(destination.c_str(), 0777) == 0, "the destination can be made");

    // The facts come from libzip directly, before ExtractArchive runs, so they do not depend on
    // the code under test.
    const ArchiveFacts facts = InspectArchive(archivePath.string());
    // An archive that declares more than kMaxDeclaredBytes in all is not unpacked and passes
    // unchecked.
    if (facts.declaredBytes > kMaxDeclaredBytes)
        return;

    const bool unpacked = ExtractArchive(archivePath.string(), destination.string()).has_value();

    std::error_code ec;
    std::set<std::string> beside;
    // After unpacking, only the input and the destination may stand in the scratch folder.
    for (const auto& entry : fs::directory_iterator(parent.path, ec))
        beside.insert(entry.path().filename().string());
    Require(!ec, "the scratch folder can be listed");
    Require(beside == std::set<std::string>{"input.zip", "dest"}, "nothing appears beside the destination");
    // The archive must still be a regular file of the input's size.
    Require(fs::symlink_status(archivePath, ec).type() == fs::file_type::regular &&
                fs::file_size(archivePath, ec) == size,
            "the archive is left as it was");
    Require(IsRealFolder(destination), "the destination stays a real folder");

    std::size_t written = 0;
    // Walks with error codes rather than exceptions; each entry met counts as written.
    for (auto it = fs::recursive_directory_iterator(destination, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
    {
        ++written;
        const fs::file_type type = it->symlink_status(ec).type();
        Require(type != fs::file_type::symlink, "no link is ever unpacked");
        Require(type == fs::file_type::regular || type == fs::file_type::directory,
                "only files and folders are unpacked");
    }
    Require(!ec, "the destination can be walked");

    // Only refusal is required here: for an archive that opens and looks safe, unpacking may
    // succeed or fail.
    if (!facts.opens || facts.unsafe)
    {
        Require(!unpacked, "an unreadable or unsafe archive is refused");
        Require(written == 0, "a refused archive writes nothing");
    }
}
