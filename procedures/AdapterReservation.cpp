#include "procedures/AdapterReservation.h"

#include "adapter/AdapterProbe.h"

Result<> CAdapterReservation::Take(const std::string& adapter, const std::string& operation)
{
    if (m_lock.Held())
        return {};
    const std::vector<std::string> keys = ResolveAdapter(adapter);
    if (keys.empty())
        return {};
    AdapterLockHolder holder;
    std::string problem;
    switch (m_lock.Take(keys, CAdapterLock::ProgramName(), operation, holder, problem))
    {
    case CAdapterLock::Result::Taken:
        return {};
    case CAdapterLock::Result::Busy:
    {
        std::string who = holder.program.empty() ? std::string("another run") : holder.program;
        if (holder.pid > 0)
            who += ", process " + std::to_string(holder.pid);
        if (!holder.operation.empty())
            who += ", " + holder.operation;
        return MakeFailure(FailureKind::Busy, who, IDS_ADAPTER_BUSY);
    }
    case CAdapterLock::Result::Failed:
        break;
    }
    return MakeFailure(FailureKind::LocalFile, problem, IDS_NO_LOCK);
}
