/*
 * Maps a procedure's weighted steps onto one bar of kScale units, giving each step a slice in
 * proportion to its weight. The child progress maps whatever range a step sets onto that slice and
 * passes the fraction reached to MoveWithinStep, which turns it into a bar position. Next closes
 * one step and moves the slice's start; Finish closes them all. The position only grows, so a
 * child reset or a smaller fraction never moves the bar back.
 */
#include "procedures/ProgressSteps.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

class CProgressSteps::CChild : public IProgress
{
public:
    explicit CChild(CProgressSteps& steps) : m_steps(steps) {}

    void SetMessage(const std::string& text) override { m_steps.m_progress.SetMessage(text); }
    void SetRange(int lower, int upper, int) override
    {
        m_lower = lower;
        // An upper below lower is raised to lower, which gives an empty range; SetPosition then
        // reports the step as done.
        m_upper = std::max(upper, lower);
        m_position = std::clamp(m_position, m_lower, m_upper);
    }
    void Advance() override { SetPosition(m_position + 1); }
    void SetPosition(int position) override
    {
        m_position = std::clamp(position, m_lower, m_upper);
        const std::int64_t span = static_cast<std::int64_t>(m_upper) - m_lower;
        const std::int64_t done = static_cast<std::int64_t>(m_position) - m_lower;
        // Example: with range 0..4 at position 1, the fraction is 1*10000/4 = 2500, a quarter of
        // the step. An empty span reports the whole step. The products are taken in 64 bits so
        // that wide ranges cannot overflow.
        m_steps.MoveWithinStep(span > 0 ? static_cast<int>(done * kScale / span) : kScale);
    }
    void KeepAlive(bool cancelOnEscape) override { m_steps.m_progress.KeepAlive(cancelOnEscape); }
    bool IsCancelled() const override { return m_steps.m_progress.IsCancelled(); }
    bool Wait(int milliseconds) override { return m_steps.m_progress.Wait(milliseconds); }

    // A new step starts from its beginning.
    void Reset()
    {
        m_lower = 0;
        m_upper = kScale;
        m_position = 0;
    }

private:
    CProgressSteps& m_steps;
    int m_lower = 0;
    int m_upper = kScale;
    int m_position = 0;
};

CProgressSteps::CProgressSteps(IProgress& progress, std::vector<int> weights)
    : m_progress(progress), m_weights(std::move(weights)), m_child(std::make_unique<CChild>(*this))
{
    // Negative weights count as 0, so no step can shrink the total or pull the bar back.
    for (int& weight : m_weights)
        weight = std::max(weight, 0);
    // With no positive weight the total is 0: every step has no width, and after the first Next
    // every step starts at kScale, so the bar fills on the next move or at Finish.
    m_total = std::accumulate(m_weights.begin(), m_weights.end(), 0);
    // The whole given range is claimed, so the bar's position is always in kScale units.
    m_progress.SetRange(0, kScale, 1);
    m_progress.SetPosition(0);
}

CProgressSteps::~CProgressSteps() = default;

void CProgressSteps::MoveWithinStep(int fraction)
{
    // Past the last step the weight is 0, so moves after Finish, or after extra Next calls, add
    // nothing.
    const int weight = m_current < m_weights.size() ? m_weights[m_current] : 0;
    // Example: with weights 2, 8, 70 and 20 (total 100), the download step is 70*10000/100 = 7000
    // wide and starts at 1000; half-way through it the bar stands at 1000 + 3500 = 4500.
    const std::int64_t width = m_total > 0 ? static_cast<std::int64_t>(weight) * kScale / m_total : 0;
    const int position = m_stepStart + static_cast<int>(width * std::clamp(fraction, 0, kScale) / kScale);
    // The bar never goes back.
    if (position > m_position)
    {
        m_position = position;
        m_progress.SetPosition(m_position);
    }
}

void CProgressSteps::Next()
{
    if (m_current >= m_weights.size())
        return;
    MoveWithinStep(kScale);
    ++m_current;
    // The start is recomputed from the sum of the earlier weights, so integer rounding of each
    // step's width does not accumulate.
    const int before = std::accumulate(m_weights.begin(), m_weights.begin() + static_cast<std::ptrdiff_t>(m_current), 0);
    m_stepStart = m_total > 0 ? static_cast<int>(static_cast<std::int64_t>(before) * kScale / m_total) : kScale;
    // The child starts the new step at 0 of kScale until the step sets its own range.
    m_child->Reset();
}

void CProgressSteps::Finish()
{
    while (m_current < m_weights.size())
        Next();
    // Rounding can leave the last step short: with weights 1, 1 and 1 the last step ends at 6666 +
    // 3333 = 9999, and this sets the bar to 10000.
    if (m_position < kScale)
    {
        m_position = kScale;
        m_progress.SetPosition(m_position);
    }
}

IProgress& CProgressSteps::Child()
{
    return *m_child;
}
