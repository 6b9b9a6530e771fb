#include "procedures/AdapterVerification.h"

#include "adapter/AdapterFtpConnection.h"
#include "adapter/OperationDeadline.h"
#include "adapter/VersionReply.h"
#include "files/AdapterPassword.h"
#include "procedures/ConnectAdapter.h"
#include "procedures/IProgress.h"
#include "res/StringTable.h"

unsigned VerifyAdapter(const std::string& adapter, const std::string& password, IProgress& progress, IPrompts& prompts,
                       InstalledVersions& versions)
{
    // The rule for a password, for both faces: one that could carry a
    // command of its own is not sent at all.
    if (std::string refused = AdapterPasswordProblem(password); !refused.empty())
    {
        versions.problem = std::move(refused);
        return IDS_PASSWORD_REFUSED;
    }
    const COperationDeadline deadline;
    CAdapterFtpConnection connection;
    ReportThrough(connection, prompts);
    if (const unsigned failure = ConnectAdapter(connection, adapter, kAdminUser, password))
        return failure;
    progress.Advance();
    // Not refused, but not answered either: no version was read that an
    // update could be decided on.
    const auto lost = [&] {
        versions.problem = DescribeFtpError(connection.LastError());
        connection.Close();
        return IDS_VERSIONS_NOT_READ;
    };
    const CVersion firmware = connection.QueryFirmwareVersion();
    progress.Advance();
    if (!connection.IsOpen())
        return lost();
    std::optional<CVersion> bootRom = connection.ReadBootRomVersion();
    progress.Advance();
    if (!bootRom)
    {
        if (!connection.IsOpen())
            return lost();
        // A refusal is an answer: shown as the adapter gave it.
        connection.ReportCommandFailure();
        bootRom = CVersion(BootRomVersionText({}));
    }
    std::string problem;
    versions.unfinished = FindUnfinishedUpdate(connection.AdapterKey(), problem);
    connection.Close();
    progress.Advance();
    versions.bootRom = *bootRom;
    versions.firmware = firmware;
    return 0;
}

std::string DescribeUnfinishedUpdate(const UnfinishedUpdate& record)
{
    const std::string copy = record.setupCopy.empty() ? "the adapter had no setup file of its own" : record.setupCopy;
    return LoadString(IDS_UNFINISHED_NOTE) + "\n" + copy + " (" + record.operation + " begun " + record.began + ")";
}
