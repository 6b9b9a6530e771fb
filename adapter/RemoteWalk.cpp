#include "adapter/RemoteWalk.h"

#include "adapter/FtpErrorCodes.h"
#include "files/SafeName.h"

#include <algorithm>

namespace
{
// "/a/b/" -> "/a/b"; the root stays "/".
std::string WithoutSlash(const std::string& folder)
{
    return folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
}

std::size_t Depth(const std::string& folder)
{
    return static_cast<std::size_t>(std::count(folder.begin(), folder.end(), '/')) - 1;
}
} // namespace

std::optional<CRemoteWalk::Step> CRemoteWalk::Next()
{
    if (m_problem)
        return std::nullopt;
    if (!m_queue.empty())
    {
        Step step{m_queue.front(), false};
        m_queue.pop_front();
        return step;
    }
    if (m_nextLink < m_links.size())
        return Step{m_links[m_nextLink++], true};
    return std::nullopt;
}

void CRemoteWalk::Note(FtpError problem)
{
    if (!m_problem)
        m_problem = std::move(problem);
}

void CRemoteWalk::TooMany(const std::string& where, const std::string& what)
{
    Note({FTP_ERROR_INTERNAL, where, {}, what});
}

void CRemoteWalk::Fail(FtpError problem)
{
    Note(std::move(problem));
}

void CRemoteWalk::NotAFolder(const Step& step)
{
    if (m_files.size() >= m_limits.walkFiles)
    {
        TooMany(step.path, "more than " + std::to_string(m_limits.walkFiles) + " files");
        return;
    }
    m_files.push_back({step.path, std::nullopt});
}

void CRemoteWalk::Listed(const Step& step, const FtpListing& listing, const std::string& resolved)
{
    if (m_problem)
        return;
    std::string folder = step.path;
    if (step.link)
    {
        // The same folder twice, reached by another way (a link into the
        // tree, or a link to a folder above it): its files are in the list
        // already, under their own path.
        if (resolved.empty() || m_walked.count(step.path) || !m_walked.insert(resolved).second)
            return;
        m_walked.insert(step.path);
        folder = step.path + "/";
    }
    else if (!m_walked.insert(WithoutSlash(folder)).second)
    {
        return; // named twice by its folder's listing
    }

    if (++m_folderCount > m_limits.walkFolders)
    {
        TooMany(folder, "more than " + std::to_string(m_limits.walkFolders) + " folders");
        return;
    }
    if (folder != "/")
        m_folders.push_back(WithoutSlash(folder));
    if (!listing.Complete())
    {
        // A line that is no entry might have been one: the listing cannot be
        // trusted to name every file.
        Note({FTP_ERROR_INTERNAL, folder, {},
              "a listing line not understood: \"" + listing.unknownLines.front().substr(0, 200) + "\""});
        return;
    }
    for (const FtpListingEntry& entry : listing.entries)
    {
        if (entry.name == "." || entry.name == "..")
            continue;
        if (!IsSafePathPart(entry.name))
        {
            // A name that cannot be one local name, or that would carry a
            // control character into the next command, is never used; the
            // list is then not the whole adapter.
            Note({FTP_ERROR_INTERNAL, folder + entry.name, {}, "a name that cannot be used as a file name"});
            continue;
        }
        const std::string path = folder + entry.name;
        switch (entry.kind)
        {
        case FtpEntryKind::Folder:
        case FtpEntryKind::Link:
            if (Depth(path + "/") > m_limits.walkDepth)
                TooMany(path, "folders more than " + std::to_string(m_limits.walkDepth) + " deep");
            else if (entry.kind == FtpEntryKind::Folder)
                m_queue.push_back(path + "/");
            else
                m_links.push_back(path);
            break;
        case FtpEntryKind::File:
            if (m_files.size() >= m_limits.walkFiles)
                TooMany(path, "more than " + std::to_string(m_limits.walkFiles) + " files");
            else
                m_files.push_back({path, entry.size});
            break;
        case FtpEntryKind::Special:
            break; // a device or a pipe holds nothing to keep
        }
    }
}
