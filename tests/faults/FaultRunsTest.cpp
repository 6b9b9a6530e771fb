// The fault table run row by row: see FaultRunFixture.h for what each row
// checks and FaultRows.cpp for the rows.
#include "tests/faults/FaultRunFixture.h"
#include "tests/support/CaseName.h"

using namespace fault_runs;

namespace
{

TEST_P(FaultRunTest, TellsTheUserLosesNothingAndComesBack)
{
    Prepare();
    Operate();
    CloseWizard();
    NoteCommands();
    ExpectNothingLost();
    if (Row().rerun && !HasFailure())
        RunAgain();
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultRunTest, testing::Range<std::size_t>(0, kRowCount),
                         [](const testing::TestParamInfo<std::size_t>& info) { return CaseName(kRows[info.param].name); });

} // namespace
