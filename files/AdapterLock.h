#pragma once
#include "files/FileDescriptor.h"
#include "res/Failure.h"

#include <string>
#include <vector>

// Keeps a second run of the wizard or of rq880 off an adapter that a run is
// working on: one lock file per address and port in the program's lock
// folder (ProgramLockFolder), held with flock for as long as the object
// lives. flock belongs to the open file, so two threads of one process (a
// fleet) exclude each other as two processes do; a lock goes with its
// holder, however that ends.
class CAdapterLock
{
public:
    CAdapterLock() = default;
    CAdapterLock(CAdapterLock&&) = default;
    CAdapterLock& operator=(CAdapterLock&&) = default;

    // Takes the locks of all the adapter's keys (ResolveAdapter), without
    // waiting. A failure holds nothing: Busy when another run holds one (the
    // detail says who: "rq880, process 4711, update"), LocalFile when a lock
    // could not be made (the detail says why).
    ::Result<> Take(const std::vector<std::string>& keys, const std::string& program, const std::string& operation);
    bool Held() const { return !m_files.empty(); }
    void Release() { m_files.clear(); }

    // The name of the program that takes locks in this process.
    static void SetProgramName(std::string name);
    static const std::string& ProgramName();

private:
    std::vector<CFileDescriptor> m_files;
};
