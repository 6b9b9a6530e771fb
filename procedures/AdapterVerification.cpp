#include "procedures/AdapterVerification.h"

#include "adapter/OperationDeadline.h"
#include "adapter/VersionReply.h"
#include "files/AdapterPassword.h"
#include "procedures/AdapterConnection.h"
#include "procedures/IProgress.h"
#include "procedures/ProgressSteps.h"
#include "procedures/OperationHistory.h"
#include "procedures/OperationOutcome.h"
#include "res/StringTable.h"

namespace
{
Result<InstalledVersions> ReadInstalledVersions(const std::string& adapter, const std::string& password,
                                                IProgress& progress, IPrompts& prompts)
{
    // The rule for a password, for both faces: one that could carry a
    // command of its own is not sent at all.
    if (std::string refused = AdapterPasswordProblem(password); !refused.empty())
        return MakeFailure(FailureKind::BadInput, std::move(refused), IDS_PASSWORD_REFUSED);
    const COperationDeadline deadline;
    // The login, the firmware's version, the boot ROM's, the close.
    CProgressSteps steps(progress, {2, 1, 1, 1});
    CAdapterConnection connection(prompts);
    if (Result<> login = connection.Connect(adapter, kAdminUser, password); !login)
        return std::move(login).error();
    steps.Next();
    // Not refused, but not answered either: no version was read that an
    // update could be decided on.
    const auto lost = [&] {
        Failure failure = MakeFailure(FailureKind::ConnectFailed, connection.LastProblem(), IDS_VERSIONS_NOT_READ);
        connection.Close();
        return failure;
    };
    InstalledVersions versions;
    versions.firmware = connection.Commands().QueryFirmwareVersion();
    steps.Next();
    if (!connection.Session().IsOpen())
        return lost();
    const Result<CVersion> bootRom = connection.Commands().ReadBootRomVersion();
    steps.Next();
    if (!bootRom && !connection.Session().IsOpen())
        return lost();
    // A refusal is an answer: shown as the adapter gave it, and read as the
    // fallback version.
    if (!bootRom)
        connection.Session().ReportLastFailure();
    versions.bootRom = bootRom.value_or(CVersion(BootRomVersionText({})));
    // A record that cannot be read is no record to tell of here; the update
    // that would need it stops on it.
    versions.unfinished = FindUnfinishedUpdate(connection.Session().AdapterKey()).value_or(std::nullopt);
    connection.Close();
    steps.Finish();
    return versions;
}
} // namespace

Result<InstalledVersions> VerifyAdapter(const std::string& adapter, const std::string& password, IProgress& progress,
                                        IPrompts& prompts)
{
    Result<InstalledVersions> verified = ReadInstalledVersions(adapter, password, progress, prompts);
    UpdateRecord record;
    record.adapter = adapter;
    record.operation = "verify";
    if (verified)
    {
        RememberVerifiedVersions(adapter, verified->bootRom, verified->firmware);
        record.before = {verified->bootRom, verified->firmware};
        record.outcome = "ok";
    }
    else
    {
        ForgetVerifiedVersions(adapter);
        record.outcome = OperationOutcome(Result<>(verified.error()), progress);
    }
    RecordOperation(std::move(record), prompts);
    return verified;
}

std::string DescribeUnfinishedUpdate(const UnfinishedUpdate& record)
{
    return LoadString(IDS_UNFINISHED_NOTE) + "\n" + DescribeUnfinishedRecord(record);
}
