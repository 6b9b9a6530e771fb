#include "procedures/AdapterVerification.h"

#include "adapter/AdapterFtpConnection.h"
#include "procedures/ConnectAdapter.h"
#include "procedures/IProgress.h"

unsigned VerifyAdapter(const std::string& adapter, const std::string& password, IProgress& progress, IPrompts& prompts,
                       InstalledVersions& versions)
{
    CAdapterFtpConnection connection;
    ReportThrough(connection, prompts);
    if (const unsigned failure = ConnectAdapter(connection, adapter, kAdminUser, password))
        return failure;
    progress.Advance();
    const CVersion firmware = connection.QueryFirmwareVersion();
    progress.Advance();
    const CVersion bootRom = connection.QueryBootRomVersion();
    progress.Advance();
    connection.Close();
    progress.Advance();
    versions = {bootRom, firmware};
    return 0;
}
