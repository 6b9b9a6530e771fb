#pragma once
#include "files/AdapterLock.h"
#include "res/Failure.h"

#include <string>

// The adapter's lock (CAdapterLock) for a run of procedures: taken by the
// first procedure and held for the run's life, so that no other run works on
// the adapter meanwhile.
class CAdapterReservation
{
public:
    // Takes the lock unless it is held already. Busy (153, naming the
    // holder) when another run holds it; LocalFile (157) when it cannot be
    // taken. A name that does not resolve gets no login either: nothing to
    // keep anybody off, and nothing is taken.
    Result<> Take(const std::string& adapter, const std::string& operation);

private:
    CAdapterLock m_lock;
};
