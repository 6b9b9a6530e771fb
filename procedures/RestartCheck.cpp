#include "procedures/RestartCheck.h"

#include "adapter/RestartWatch.h"
#include "procedures/AdapterConnection.h"
#include "procedures/IProgress.h"

#include <chrono>

CRestartCheck::Restart CRestartCheck::Await(CRestartWatch& watch, CAdapterConnection& connection)
{
    m_progress.SetMessage("Waiting for adapter to come back from reboot.");
    if (!m_progress.Wait(kRestartWaitMs))
        return Restart::Cancelled;
    // Everything the watch saw comes before the first login.
    watch.Stop();
    bool away = watch.SeenAway();
    for (int attempt = 0; attempt < kLoginAttempts; ++attempt)
    {
        const auto started = std::chrono::steady_clock::now();
        Result<> login = connection.Connect(m_account);
        if (login)
            return away ? Restart::Seen : Restart::NotRestarted;
        // Refused or unanswered is an adapter that is away; a refused
        // password is one that is there.
        m_lastLogin = std::move(login).error();
        if (m_lastLogin.kind == FailureKind::Timeout || m_lastLogin.kind == FailureKind::ConnectFailed)
            away = true;
        connection.Close();
        if (attempt + 1 < kLoginAttempts)
        {
            // A restarting adapter refuses a connection at once; without a
            // pause the attempts would be used up in a moment.
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            if (spent.count() < kLoginSpacingMs && !m_progress.Wait(kLoginSpacingMs - static_cast<int>(spent.count())))
                return Restart::Cancelled;
        }
    }
    return Restart::NotBack;
}

void CRestartCheck::Check(CAdapterConnection& connection, Restart restart, AdapterCheck& check)
{
    const AdapterCheck installed = check;
    check = {};
    check.installedBootRom = installed.installedBootRom;
    check.installedFirmware = installed.installedFirmware;
    switch (restart)
    {
    case Restart::NotBack:
        check.result = AdapterCheck::Result::NoReturn;
        break;
    case Restart::Cancelled:
        check.result = AdapterCheck::Result::Cancelled;
        break;
    case Restart::NotRestarted:
        check.result = AdapterCheck::Result::NotRestarted;
        break;
    case Restart::Seen:
    {
        // Read as the access page reads them: the firmware's version file,
        // then the boot ROM's version reply. Only what the adapter answered
        // counts.
        const Result<CVersion> firmware = connection.Commands().ReadFirmwareVersion();
        const Result<CVersion> bootRom =
            firmware ? connection.Commands().ReadBootRomVersion() : Result<CVersion>(firmware.error());
        if (!bootRom)
        {
            check.result = AdapterCheck::Result::Unreadable;
            check.problem = bootRom.error().Text();
            break;
        }
        check.firmware = *firmware;
        check.bootRom = *bootRom;
        check.Judge();
        break;
    }
    }
    connection.Close();
}
