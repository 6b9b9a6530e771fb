/*
 * Checks that CProgressSteps spreads a progress bar over weighted steps, each step filled in turn,
 * with the step's Child taking sub-step ranges, nested step lists, and messages, waits,
 * keep-alives and cancelling. Each test drives a RecordingProgress and reads back the position the
 * steps set.
 */
#include "procedures/ProgressSteps.h"
#include "tests/support/RecordingProgress.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Expected positions below are written against this full range: with weights summing to 100, a
// weight of 2 stands at 200.
constexpr int kFull = CProgressSteps::kScale;

// One thing a procedure does to its declared steps, and where the bar is to
// stand afterwards.
struct Move
{
    std::function<void(CProgressSteps&)> act;
    // Absolute bar position expected after act runs, not an offset within the current step.
    int position;
};

TEST(ProgressStepsTest, TheBarMovesByTheDeclaredWeights)
{
    const auto next = [](CProgressSteps& steps) { steps.Next(); };
    const auto finish = [](CProgressSteps& steps) { steps.Finish(); };
    const auto files = [](int count) {
        // SetRange(0, count, 1) splits the current step into count equal sub-steps.
        return [count](CProgressSteps& steps) { steps.Child().SetRange(0, count, 1); };
    };
    const auto file = [](CProgressSteps& steps) { steps.Child().Advance(); };
    struct Row
    {
        const char* name;
        std::vector<int> weights;
        std::vector<Move> moves;
    };
    // Trace for the first row: weights 2, 8, 70, 20 out of 100; two Next calls reach 1000; the 70
    // step spans 1000 to 8000, so each of four files adds 1750 (2750, 4500, 6250, 8000).
    const Row rows[] = {
        {"a backup of four files",
         {2, 8, 70, 20},
         {{next, 200}, {next, 1000}, {files(4), 1000}, {file, 2750}, {file, 4500}, {file, 6250}, {file, 8000},
          {next, 8000}, {finish, kFull}}},
        {"steps that do not run this time weigh nothing",
         {0, 50, 0, 50},
         {{next, 0}, {next, 5000}, {next, 5000}, {finish, kFull}}},
        {"a step without sub-steps jumps to its end", {1, 1}, {{files(0), 0}, {next, 5000}, {next, kFull}}},
        {"sub-steps beyond the range stay at the step's end",
         {1, 3},
         {{next, 2500}, {files(1), 2500}, {file, kFull}, {file, kFull}, {finish, kFull}}},
        {"a sub-step set back does not move the bar back",
         {1, 1},
         {{files(10), 0}, {[](CProgressSteps& s) { s.Child().SetPosition(8); }, 4000},
          {[](CProgressSteps& s) { s.Child().SetPosition(2); }, 4000}, {next, 5000}}},
        {"Next past the last step changes nothing", {1}, {{next, kFull}, {next, kFull}, {finish, kFull}}},
    };
    // A fresh RecordingProgress per row keeps one row's positions out of the next.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        RecordingProgress progress;
        CProgressSteps steps(progress, row.weights);
        EXPECT_EQ(progress.Upper(), kFull) << "the steps take the whole range";
        EXPECT_EQ(progress.Position(), 0);
        for (std::size_t i = 0; i < row.moves.size(); ++i)
        {
            row.moves[i].act(steps);
            EXPECT_EQ(progress.Position(), row.moves[i].position) << "after move " << i;
        }
    }
}

// A procedure inside another declares its steps within the outer step it
// runs in: the update run gives its procedures the current step's progress.
TEST(ProgressStepsTest, StepsWithinAStepFillOnlyThatStep)
{
    RecordingProgress progress;
    CProgressSteps run(progress, {30, 70});
    {
        // The inner steps fill the outer first step, 0 to 3000, so half of them is 1500.
        CProgressSteps backup(run.Child(), {1, 1});
        EXPECT_EQ(progress.Upper(), kFull) << "the inner steps do not change the bar's range";
        backup.Next();
        EXPECT_EQ(progress.Position(), 1500);
        backup.Finish();
        EXPECT_EQ(progress.Position(), 3000);
    }
    run.Next();
    {
        // Inside the 3000 to 10000 step, one of weights 1 and 3 is a quarter of 7000.
        CProgressSteps update(run.Child(), {1, 3});
        update.Next();
        EXPECT_EQ(progress.Position(), 3000 + 7000 / 4);
        // Stopped early: the bar stays where the procedure stopped.
    }
    // Leaving scope without Finish does not advance the bar.
    EXPECT_EQ(progress.Position(), 3000 + 7000 / 4);
    run.Finish();
    EXPECT_EQ(progress.Position(), kFull);
}

TEST(ProgressStepsTest, TheChildPassesMessagesWaitsAndCancellingThrough)
{
    RecordingProgress progress;
    CProgressSteps steps(progress, {1, 1});
    IProgress& child = steps.Child();
    child.SetMessage("Uploading the new Boot ROM file.");
    EXPECT_TRUE(child.Wait(30000));
    child.KeepAlive(true);
    EXPECT_EQ(progress.Messages(), std::vector<std::string>{"Uploading the new Boot ROM file."});
    EXPECT_EQ(progress.Waits(), std::vector<int>{30000});
    EXPECT_EQ(progress.KeepAlives(), 1);
    // Cancelling is only seen through the child after the next KeepAlive.
    progress.CancelWhen([] { return true; });
    child.KeepAlive(true);
    EXPECT_TRUE(child.IsCancelled());
}
} // namespace
