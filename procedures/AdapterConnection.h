#pragma once
#include "adapter/AdapterCommands.h"
#include "adapter/FtpSession.h"
#include "adapter/RemoteTree.h"
#include "procedures/PromptsFtpReport.h"
#include "procedures/SessionAccount.h"

class IPrompts;

// One login of a procedure on the adapter, its FTP layer speaking through
// the procedure's prompts: the session, the adapter's commands and its
// files over that one login.
class CAdapterConnection
{
public:
    explicit CAdapterConnection(IPrompts& prompts);
    CAdapterConnection(const CAdapterConnection&) = delete;
    CAdapterConnection& operator=(const CAdapterConnection&) = delete;

    Result<> Connect(const std::string& adapter, const std::string& user, const std::string& password);
    Result<> Connect(const SessionAccount& account);
    void Close() { m_session.Close(); }

    CFtpSession& Session() { return m_session; }
    CAdapterCommands& Commands() { return m_commands; }
    CRemoteTree& Tree() { return m_tree; }
    // What went wrong with the request sent last, as a failure, and as the
    // line a message names it with: the command or path, and the adapter's
    // reply or what became of the line.
    Failure LastFailure() const { return m_session.LastFailure(); }
    std::string LastProblem() const { return DescribeFtpError(m_session.LastError()); }

private:
    CPromptsFtpReport m_report;
    CFtpSession m_session;
    CAdapterCommands m_commands;
    CRemoteTree m_tree;
};
