#pragma once
#include "procedures/AdapterCheck.h"
#include "procedures/SessionAccount.h"
#include "res/Failure.h"

class CAdapterConnection;
class CRestartWatch;
class IProgress;

// What follows a command that restarts the adapter (a burn, a reboot): the
// wait for it, the logins until it answers, and the versions it reports
// then. A restart counts only when the adapter was seen going away (the
// watch, started before the command) and then answered a login.
class CRestartCheck
{
public:
    CRestartCheck(const SessionAccount& account, IProgress& progress) : m_account(account), m_progress(progress) {}

    enum class Restart
    {
        Seen,         // went away, and a login succeeded afterwards
        NotRestarted, // a login succeeded, and it was never seen away
        NotBack,      // no login succeeded
        Cancelled,    // the user ended the wait
    };
    // Waits for the adapter told to restart and logs in again and again,
    // spaced, until it answers or the attempts are used up; on Seen and
    // NotRestarted the connection is open.
    Restart Await(CRestartWatch& watch, CAdapterConnection& connection);
    // Why the last login failed (NotBack).
    const Failure& LastLogin() const { return m_lastLogin; }
    // Reads the versions after the restart into check (which keeps what was
    // installed) and closes the connection.
    static void Check(CAdapterConnection& connection, Restart restart, AdapterCheck& check);

    // How long the adapter gets to restart before the first login, how many
    // logins then, and their least spacing.
    static constexpr int kRestartWaitMs = 30000;
    static constexpr int kLoginAttempts = 6;
    // Six logins six seconds apart cover half a minute after the first.
    static constexpr int kLoginSpacingMs = 6000;

private:
    const SessionAccount& m_account;
    IProgress& m_progress;
    Failure m_lastLogin;
};
