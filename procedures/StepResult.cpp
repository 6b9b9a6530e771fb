/*
 * Names a step's result for reports; NotDone reads "failed".
 */
#include "procedures/StepResult.h"

const char* StepResultName(StepResult result)
{
    switch (result)
    {
    case StepResult::Done:
        return "done";
    case StepResult::NotDone:
        return "failed";
    case StepResult::Unverified:
        return "unverified";
    }
    // A value outside the enumerators, for example one made by a cast, also reads "failed".
    return "failed";
}
