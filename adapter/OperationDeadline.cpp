/*
 * Keeps each thread's operation deadline in one thread-local record, which only the first live
 * COperationDeadline on that thread sets and, when destroyed, clears. The static queries read that
 * record, so End gives nothing and Passed gives false while no owner is alive on the thread.
 */
#include "adapter/OperationDeadline.h"

#include <string>

namespace
{
struct ThreadDeadline
{
    bool running = false;
    COperationDeadline::Clock::time_point end{};
    std::chrono::seconds limit{};
};

thread_local ThreadDeadline t_deadline;
} // namespace

COperationDeadline::COperationDeadline(std::chrono::seconds limit)
{
    // A nested object leaves m_bOwner false, so its destruction keeps the outer deadline.
    if (t_deadline.running)
        return;
    m_bOwner = true;
    t_deadline = {true, Clock::now() + limit, limit};
}

COperationDeadline::~COperationDeadline()
{
    if (m_bOwner)
        t_deadline = {};
}

std::optional<COperationDeadline::Clock::time_point> COperationDeadline::End()
{
    if (!t_deadline.running)
        return std::nullopt;
    return t_deadline.end;
}

std::chrono::seconds COperationDeadline::Limit()
{
    return t_deadline.limit;
}

bool COperationDeadline::Passed()
{
    return t_deadline.running && Clock::now() >= t_deadline.end;
}

std::string COperationDeadline::Describe()
{
    return "the time allowed for the whole operation (" + std::to_string(t_deadline.limit.count()) + " s) ran out";
}
