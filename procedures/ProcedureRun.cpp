/*
 * Gives every procedure one way to start and stop: the adapter's lock is taken before any login,
 * and each failure on the way is shown once before it is handed back.
 */
#include "procedures/ProcedureRun.h"

#include "procedures/AdapterConnection.h"
#include "procedures/FailureMessages.h"

Failure ProcedureRun::Stop(Failure failure)
{
    ShowFailure(prompts, failure);
    return failure;
}

Result<> ProcedureRun::Reserve()
{
    // The lock is taken under the adapter's name and the run's operation word.
    if (Result<> taken = reservation.Take(account.adapter, operation); !taken)
        return Stop(std::move(taken).error());
    return {};
}

Result<> ProcedureRun::LogIn(CAdapterConnection& connection)
{
    // The lock first: nothing is sent to an adapter that another run holds.
    if (Result<> reserved = Reserve(); !reserved)
        return reserved;
    // A refused lock returns above without Stop, because Reserve has already shown it; a failed
    // login is shown here.
    if (Result<> login = connection.Connect(account); !login)
        return Stop(std::move(login).error());
    return {};
}
