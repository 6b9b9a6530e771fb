/*
 * Appends one record per operation to the update history and fills in what the caller leaves out:
 * the time, the program's name, root-based paths for the archive and setup copy, and, when the
 * record has no "before" versions, those the last verification of the same adapter left. The
 * remembered versions live in a process-wide map keyed by adapter name and guarded by a mutex,
 * because fleet threads remember, forget and record at once.
 */
#include "procedures/OperationHistory.h"

#include "files/AdapterLock.h"
#include "files/UpdateHistory.h"
#include "platform/AbsolutePath.h"
#include "procedures/IPrompts.h"
#include "res/StringTable.h"

#include <map>
#include <mutex>
#include <utility>

namespace
{
struct Remembered
{
    std::mutex lock;
    std::map<std::string, UpdateRecord::Versions> versions;
};

// A fleet's threads verify and record at once, each its own adapter.
Remembered& Verified()
{
    // A function-local static is built on the first call, with thread-safe initialisation, and is
    // shared by every thread for the life of the process.
    static Remembered remembered;
    return remembered;
}
} // namespace

std::string OperationHistoryPath()
{
    return UpdateHistory::DefaultPath();
}

void RememberVerifiedVersions(const std::string& adapter, const CVersion& bootRom, const CVersion& firmware)
{
    Remembered& remembered = Verified();
    const std::lock_guard lock(remembered.lock);
    // A later verification of the same adapter replaces the earlier pair.
    remembered.versions[adapter] = UpdateRecord::Versions{bootRom, firmware};
}

void ForgetVerifiedVersions(const std::string& adapter)
{
    Remembered& remembered = Verified();
    const std::lock_guard lock(remembered.lock);
    remembered.versions.erase(adapter);
}

void RecordOperation(UpdateRecord record, IPrompts& prompts)
{
    record.time = std::chrono::system_clock::now();
    // The name the adapter's lock gives this program too: "rq880" or
    // "rq880-wizard".
    record.program = CAdapterLock::ProgramName();
    record.archive = AbsolutePath(record.archive);
    record.setupCopy = AbsolutePath(record.setupCopy);
    // Only a record with neither version gets the remembered pair; a record with either one keeps
    // its own, so remembered versions are never mixed into a half-filled before.
    if (!record.before.bootRom && !record.before.firmware)
    {
        Remembered& remembered = Verified();
        const std::lock_guard lock(remembered.lock);
        if (const auto found = remembered.versions.find(record.adapter); found != remembered.versions.end())
            record.before = found->second;
    }
    std::string problem;
    // A failed append never changes the operation's result; the reason only reaches the user as
    // information.
    if (!UpdateHistory(OperationHistoryPath()).Append(record, problem))
        prompts.ShowInformation(IDS_HISTORY_NOT_WRITTEN, problem);
}
