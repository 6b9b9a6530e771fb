#pragma once
// The FTP layer as the tests drive it: a report that records what the layer
// says, and one login with its commands and files.
#include "adapter/AdapterCommands.h"
#include "adapter/FtpSession.h"
#include "adapter/IFtpReport.h"
#include "adapter/RemoteTree.h"

#include <algorithm>
#include <string>
#include <vector>

// A report that keeps everything to itself: for a session whose words no
// test looks at.
class CSilentFtpReport : public IFtpReport
{
public:
    void ShowMessage(const std::string&) override {}
    void LogLine(const std::string&) override {}
};

// What the FTP layer had to say: every message, in order, and the lines of
// the conversation.
class RecordingFtpReport : public IFtpReport
{
public:
    void ShowMessage(const std::string& text) override { m_messages.push_back(text); }
    void LogLine(const std::string& line) override { m_lines.push_back(line); }

    const std::vector<std::string>& Messages() const { return m_messages; }
    const std::vector<std::string>& Lines() const { return m_lines; }
    void Clear()
    {
        m_messages.clear();
        m_lines.clear();
    }

private:
    std::vector<std::string> m_messages;
    std::vector<std::string> m_lines;
};

// One login as the tests use it: the session, the adapter's commands and its
// files over it. The list of the last walk is kept, and a download of a file
// it holds expects the size it was listed with, as a backup's does.
struct TestConnection
{
    explicit TestConnection(IFtpReport& report) : session(report), commands(session), tree(session) {}

    const RemoteFileList& Walk()
    {
        list = tree.Walk();
        return list;
    }
    std::vector<std::string> Paths() const
    {
        std::vector<std::string> paths;
        for (const CRemoteWalk::File& file : list.files)
            paths.push_back(file.path);
        return paths;
    }
    Result<> Fetch(const std::string& remote, const std::string& local)
    {
        const auto listed = std::find_if(list.files.begin(), list.files.end(),
                                         [&](const CRemoteWalk::File& file) { return file.path == remote; });
        return tree.FetchFile(remote, local, listed != list.files.end() ? listed->size : std::nullopt);
    }

    CFtpSession session;
    CAdapterCommands commands;
    CRemoteTree tree;
    RemoteFileList list;
};

// How a download ended: the adapter answering that there is no such file is
// told apart from every other failure (lost connection, cut short, ...).
enum class Fetched { Ok, NoSuchFile, Failed };
inline Fetched FetchedOf(const Result<>& result)
{
    if (result)
        return Fetched::Ok;
    return result.error().kind == FailureKind::NoSuchFile ? Fetched::NoSuchFile : Fetched::Failed;
}
