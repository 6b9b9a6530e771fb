/*
 * Takes the adapter lock once per run under the keys the name resolves to, relabelling a failure
 * as busy or no-lock.
 */
#include "procedures/AdapterReservation.h"

#include "adapter/AdapterProbe.h"

Result<> CAdapterReservation::Take(const std::string& adapter, const std::string& operation)
{
    if (m_lock.Held())
        return {};
    const std::vector<std::string> keys = ResolveAdapter(adapter);
    // An unresolved name gives success with nothing held, so a later call tries again.
    if (keys.empty())
        return {};
    Result<> taken = m_lock.Take(keys, CAdapterLock::ProgramName(), operation);
    if (!taken)
    {
        Failure failure = std::move(taken).error();
        return failure.As(failure.kind == FailureKind::Busy ? IDS_ADAPTER_BUSY : IDS_NO_LOCK);
    }
    return {};
}
