/*
 * Wires the prompts' report into one session and the commands and tree over it; the members'
 * declaration order is what builds them in that order.
 */
#include "procedures/AdapterConnection.h"

CAdapterConnection::CAdapterConnection(IPrompts& prompts)
    : m_report(prompts)
    , m_session(m_report)
    , m_commands(m_session)
    , m_tree(m_session)
{
}

Result<> CAdapterConnection::Connect(const std::string& adapter, const std::string& user, const std::string& password)
{
    return m_session.Connect(adapter, user, password);
}

Result<> CAdapterConnection::Connect(const SessionAccount& account)
{
    return Connect(account.adapter, account.user, account.password);
}
