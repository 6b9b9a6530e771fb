/*
 * Shows a failure through the prompts, and turns the exception being handled into a failure.
 */
#include "procedures/FailureMessages.h"

#include "procedures/IPrompts.h"

#include <exception>
#include <new>

void ShowFailure(IPrompts& prompts, const Failure& failure)
{
    const unsigned loginMessage = LoginMessage(failure.kind);
    // The failure's own id comes first, then its kind's login message, then the general connect
    // message; a login message is shown without the failure's text.
    const unsigned id = failure.id != 0 ? failure.id : (loginMessage != 0 ? loginMessage : IDS_ERR_CONNECT);
    if (id == loginMessage)
        prompts.ShowError(id);
    else
        prompts.ShowError(id, failure.Text());
}

Failure CaughtFailure(unsigned message)
{
    try
    {
        // Rethrows the handled exception so that its type picks the handler; bad_alloc comes first
        // because it derives from std::exception.
        throw;
    }
    catch (const std::bad_alloc&)
    {
        return MakeFailure(FailureKind::Unexpected, "out of memory", message);
    }
    catch (const std::exception& error)
    {
        return MakeFailure(FailureKind::Unexpected, error.what(), message);
    }
    catch (...)
    {
        return MakeFailure(FailureKind::Unexpected, "an unexpected error", message);
    }
}
