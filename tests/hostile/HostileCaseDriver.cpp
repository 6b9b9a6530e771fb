// Runs the procedure of one case of the hostile table, in a process of its
// own that the test started with a memory limit, and writes what the user
// was told and what the procedure returned to a result file:
//
//   hostile_case_driver INDEX ADAPTER PROGRAM_FOLDER ARCHIVE RESULT_FILE
//
// An exception that escapes the procedure ends this process abnormally,
// which the test reports as such.
#include "adapter/FtpLimits.h"
#include "adapter/FtpTimeouts.h"
#include "adapter/OperationDeadline.h"
#include "files/BackupArchive.h"
#include "files/WorkFolder.h"
#include "platform/ProgramFolder.h"
#include "procedures/AdapterVerification.h"
#include "procedures/FailureMessages.h"
#include "procedures/FirmwareProcedures.h"
#include "procedures/UnpackedArchive.h"
#include "procedures/UpdateRun.h"
#include "res/StringTable.h"
#include "tests/hostile/HostileCase.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/RecordingPrompts.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

namespace
{
// Waits for a restarting adapter for a moment, not for half a minute.
class ShortWaits : public RecordingProgress
{
public:
    bool Wait(int milliseconds) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, 300)));
        return RecordingProgress::Wait(milliseconds);
    }
};

std::string OneLine(const std::string& text)
{
    std::string line;
    for (const char c : text)
    {
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
    return line;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf(stderr, "usage: %s INDEX ADAPTER PROGRAM_FOLDER ARCHIVE RESULT_FILE\n", argv[0]);
        return 2;
    }
    const std::size_t index = std::strtoul(argv[1], nullptr, 10);
    if (index >= HostileCases().size())
        return 2;
    const HostileCase& hostile = HostileCases()[index];
    const std::string adapter = argv[2];
    const std::string archive = argv[4];

    // Memory, the size of any one file written (an unpacking that runs past
    // what a member declared ends the process), and no core file.
    const rlimit memory{kHostileMemoryLimit, kHostileMemoryLimit};
    const rlimit fileSize{kHostileFileSizeLimit, kHostileFileSizeLimit};
    const rlimit core{0, 0};
    if (::setrlimit(RLIMIT_AS, &memory) != 0 || ::setrlimit(RLIMIT_FSIZE, &fileSize) != 0 ||
        ::setrlimit(RLIMIT_CORE, &core) != 0)
        return 3;
    SetProgramFolderForTesting(argv[3]);
    CurrentArchiveLimits().unpackedBytes = kHostileUnpackLimit;
    // A server that stops sending is given up after a few seconds.
    CurrentFtpTimeouts().connectMs = 3000;
    CurrentFtpTimeouts().replyMs = 3000;
    CurrentFtpTimeouts().acceptMs = 3000;
    CurrentFtpTimeouts().stallSeconds = 2;
    // ... and one that only trickles, after a few seconds of it.
    CurrentFtpLimits().averageWindowSeconds = 3;
    // The case's time for the whole operation, where it sets one.
    std::optional<COperationDeadline> deadline;
    if (hostile.operationSeconds > 0)
        deadline.emplace(std::chrono::seconds(hostile.operationSeconds));

    ShortWaits progress;
    if (hostile.cancelAfterTurns)
        progress.CancelWhen([&progress, &hostile] { return progress.KeepAlives() > hostile.cancelAfterTurns; });
    RecordingPrompts prompts;
    bool returned = false;
    std::string versions;
    const SessionAccount account{adapter, kHostileUser, kHostilePassword};
    switch (hostile.op)
    {
    case HostileOp::Verify:
    {
        const Result<InstalledVersions> installed =
            VerifyAdapter(adapter, hostile.password ? hostile.password : kHostilePassword, progress, prompts);
        // As the access page tells it.
        if (installed)
            prompts.ShowError(IDS_VERIFIED, {});
        else
            ShowFailure(prompts, installed.error());
        returned = installed.has_value();
        if (returned)
            versions = installed->bootRom.Format() + "\t" + installed->firmware.Format();
        break;
    }
    case HostileOp::Backup:
        returned =
            CFirmwareProcedures(account, progress, prompts).BackupAdapter(std::string(argv[3]) + "/backup.zip").has_value();
        break;
    case HostileOp::PutBack:
        // As the selection page and rq880 restore run it.
        returned = CFirmwareProcedures(account, progress, prompts).PutBackSetup(archive).has_value();
        break;
    case HostileOp::Restore:
    {
        // As the selection page and the update page run a restore.
        const Result<UnpackedArchive> unpacked = UnpackIntoNewWorkFolder(archive);
        if (!unpacked)
            ShowFailure(prompts, unpacked.error());
        else if (!unpacked->whole)
        {
            RemoveWorkFolder(unpacked->folder);
            prompts.ShowError(IDS_RESTORE_INVALID);
        }
        else
        {
            UpdateChoice choice;
            choice.firmware = true;
            returned = RunUpdate(account, choice, unpacked->folder, true, progress, prompts).firmwareUpdated();
            RemoveWorkFolder(unpacked->folder);
        }
        break;
    }
    }

    std::ofstream out(argv[5], std::ios::trunc);
    for (const RecordingPrompts::Shown& shown : prompts.Messages())
        out << "told\t" << shown.id << "\t" << OneLine(shown.detail) << "\n";
    out << "versions\t" << versions << "\n";
    out << "keepalives\t" << progress.KeepAlives() << "\n";
    out << "returned\t" << (returned ? 1 : 0) << "\n";
    return out ? 0 : 4;
}
