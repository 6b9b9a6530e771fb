#pragma once
#include "adapter/FtpError.h"
#include "adapter/FtpLimits.h"
#include "adapter/FtpListing.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The bookkeeping of a walk over the adapter's folders, apart from the
// connection that lists them: what to list next, the files and folders
// found, and the first reason the list is not the whole adapter.
//
// Breadth first, one listing per folder: the root's files, then those of each
// first-level folder in listing order, and so on. Links wait until every real
// folder is known, so that a link into the tree is not walked instead of the
// folder it points to; a link is listed as a folder and counts only when the
// folder the server resolves it to was not walked yet, so no folder is walked
// twice and a link back up ends at once. The depth, folder and file limits
// end a runaway server. A listing with a line that was not understood, or an
// entry whose name cannot be one file name, makes the list incomplete.
class CRemoteWalk
{
public:
    struct File
    {
        std::string path;
        std::optional<std::uint64_t> size; // as the listing gave it
    };

    // A folder to list (ending with "/"), or a link (without it) to try as one.
    struct Step
    {
        std::string path;
        bool link = false;
    };

    explicit CRemoteWalk(const FtpLimits& limits) : m_limits(limits) {}

    // What to list next; none once the walk is over or has found a problem.
    std::optional<Step> Next();
    // The listing of the step's folder; for a link, resolved is the folder the
    // server says it leads to (empty when the server did not say).
    void Listed(const Step& step, const FtpListing& listing, const std::string& resolved = {});
    // A link that could not be entered as a folder: a link to a file (or to
    // nothing, which its download will tell).
    void NotAFolder(const Step& step);
    // The step could not be listed: the walk ends with that problem.
    void Fail(FtpError problem);

    const std::vector<File>& Files() const { return m_files; }
    // Every folder walked, parents first, "/" left out, without a trailing "/".
    const std::vector<std::string>& Folders() const { return m_folders; }
    // The first reason the list is incomplete; empty when it is whole.
    const FtpError& Problem() const { return m_problem; }

private:
    void Note(FtpError problem);
    void TooMany(const std::string& where, const std::string& what);

    FtpLimits m_limits;
    std::deque<std::string> m_queue{"/"};
    std::vector<std::string> m_links;
    std::size_t m_nextLink = 0;
    std::set<std::string> m_walked; // folders listed, as the server resolves them
    std::size_t m_folderCount = 0;
    std::vector<File> m_files;
    std::vector<std::string> m_folders;
    FtpError m_problem;
};
