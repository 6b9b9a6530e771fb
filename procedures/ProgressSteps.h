#pragma once
#include "procedures/IProgress.h"

#include <memory>
#include <vector>

// A procedure's share of the bar, declared before it begins: its steps and
// what each weighs (a backup: login 2, listing 8, download 70, archive 20).
// The object takes the whole range of the progress it is given and moves the
// bar itself; a step that does not run this time weighs 0. Next() ends the
// current step; Child() is the current step's own progress, for its
// sub-steps: its range, whatever the step sets (one sub-step per file), is
// mapped onto the step, and a CProgressSteps made over it declares steps
// within the step. So no caller needs to know how many steps a procedure
// takes. A procedure that runs to its end says so (Finish) and the bar ends
// full; one that stops early leaves the bar where it stopped, beside the
// message that tells why.
class CProgressSteps
{
public:
    CProgressSteps(IProgress& progress, std::vector<int> weights);
    ~CProgressSteps();
    CProgressSteps(const CProgressSteps&) = delete;
    CProgressSteps& operator=(const CProgressSteps&) = delete;

    // The current step is over: the bar stands at its end.
    void Next();
    // Every step is over: the bar stands at its end.
    void Finish();
    // The current step's progress: messages, waits and IsCancelled pass
    // through; SetRange, Advance and SetPosition move within the step.
    IProgress& Child();

    // The range a CProgressSteps spreads its steps over.
    static constexpr int kScale = 10000;

private:
    class CChild;

    // Where the bar stands at fraction (of kScale) into the current step.
    void MoveWithinStep(int fraction);

    IProgress& m_progress;
    std::vector<int> m_weights;
    int m_total = 0;
    std::size_t m_current = 0;
    int m_stepStart = 0; // of kScale, where the current step begins
    int m_position = 0;
    std::unique_ptr<CChild> m_child;
};
