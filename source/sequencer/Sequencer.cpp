// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Sequencer.h"

#include <algorithm>

namespace vx
{

namespace
{
// `measure` only feeds the auto fill-in decision, whose periods (16, 12, 8,
// 4, 2) all divide 48. Wrapping at a multiple of 48 keeps every period in
// phase while a far song position can never overflow the 32-bit counter.
constexpr std::int64_t kMeasureWrap = 48LL * (1LL << 24);

int clampSlot (int v, int lo, int hi) { return std::clamp (v, lo, hi); }
int clampVariation (int v) { return v >= 1 ? 1 : 0; }
} // namespace

Sequencer::Sequencer()
{
    for (auto& slot : patterns)
        for (auto& v : slot)
            v.clear();
    for (auto& v : versions)
        v.clear();
    for (auto& w : versionWritten)
        w.store (false);
}

//==============================================================================
int Sequencer::autoFillMeasures (int index)
{
    static constexpr int table[] = { 0, 16, 12, 8, 4, 2 };
    // Indexes outside the table take its nearest end, so a stray setting can never read past it.
    return table[std::clamp (index, 0, 5)];
}

double Sequencer::stepQuarters (int index)
{
    static constexpr double table[] = { 1.0 / 6.0, 1.0 / 8.0, 1.0 / 4.0, 1.0 / 3.0 };
    return table[std::clamp (index, 0, 3)];
}

//==============================================================================
void Sequencer::reset()
{
    step = 0;
    measure = 0;
    lastGlobalStep = kNoStep;
    nextStepSamples = 0.0;
    displayStep.store (-1);
    // Gives upcomingStep and currentLength a valid slot before the first step. The fill decision
    // and the A or B choice wait for measureStart, which beginStep calls because step is 0.
    playPattern = clampSlot (selectedBasic.load(), 0, kNumBasic - 1);
    playVariation = 0;
}

void Sequencer::startStop()
{
    if (running.load())
    {
        running.store (false);
        displayStep.store (-1);
        return;
    }
    reset();
    running.store (true);
}

//==============================================================================
const Variation& Sequencer::currentSource() const
{
    if (inVersionMode())
        return versionAt (mode - 1);
    return patternAt (clampSlot (playPattern, 0, kNumSlots - 1), clampVariation (playVariation));
}

int Sequencer::currentLength() const
{
    const Variation& src = currentSource();
    // A version loops over its first part only, and the floor of 1 keeps a zero length from
    // stalling the loop.
    if (inVersionMode())
        return std::max (1, (int) src.last1.load (std::memory_order_relaxed));
    return src.length();
}

void Sequencer::measureStart()
{
    // Exchanged rather than loaded and cleared, so a rhythm key pressed right
    // now is kept for the next measure instead of being wiped.
    const int pending = pendingBasic.exchange (-1);
    if (pending >= 0)
        selectedBasic.store (clampSlot (pending, 0, kNumBasic - 1));

    // With a period of 4 the fill falls where measure is 3, since (3 + 1) % 4 is 0: three basic
    // loops, then one fill. A period of 0 leaves only the requested fills, and the n > 0 test also
    // guards the modulo.
    const int n = autoFillMeasures (autoFill);

    // A flag consumed here stays consumed even when the fill turns out empty.
    bool fill;
    if (fillArmed.exchange (false))
        fill = true;
    else if (fillNext.exchange (false))
        fill = true;
    else
        fill = n > 0 && ((std::int64_t) measure + 1) % n == 0;

    if (fill)
    {
        playingFill = true;
        const int slot = clampSlot (selectedFill.load(), kFirstFill, kLastFill);
        const int var = clampVariation (fillVariation);
        if (! patternAt (slot, var).isEmpty())
        {
            playPattern = slot;
            playVariation = var;
            return;
        }
        // An empty fill plays the basic rhythm instead.
    }

    playingFill = false;
    playPattern = clampSlot (selectedBasic.load(), 0, kNumBasic - 1);
    playVariation = clampVariation (basicVariation);
    if (playVariation == 1 && patternAt (playPattern, 1).isEmpty())
        playVariation = 0; // a rhythm without a B variation plays A
}

Sequencer::Plan Sequencer::beginStep()
{
    // The loop may have become shorter since the last step, through an edit or a change of mode.
    // Step 12 in a loop now 8 long restarts at 0 and so counts as a measure start below.
    if (step >= currentLength())
        step = 0;

    if (step == 0)
    {
        if (inVersionMode())
            playingFill = false;
        else
            measureStart();
    }

    Plan plan;
    // Fetched only after measureStart, which may just have switched the slot or variation in play.
    plan.source = &currentSource();
    if (inVersionMode())
    {
        plan.length = std::max (1, (int) plan.source->last1.load (std::memory_order_relaxed));
        plan.bit = step;
    }
    else
    {
        // Length and bit come from one snapshot. With last1 12, last2 8 and the second part on,
        // the loop has 20 steps and step 13 plays bit 16 + (13 - 12) = 17.
        const Variation::Shape shape = plan.source->shape();
        plan.length = shape.length();
        plan.bit = shape.bitForStep (step);
    }
    // isSet shifts a 32-bit word by this value, and a shift of 32 or more is undefined.
    plan.bit = std::clamp (plan.bit, 0, 31);
    return plan;
}

void Sequencer::endStep (const Plan& plan)
{
    lastBit = plan.bit;
    // Both parts share sixteen lamps, so bit 17 lights the same one as bit 1.
    displayStep.store (plan.bit % Variation::kPartSteps);

    // Compares with the length beginStep planned with, so an edit made while the step was sounding
    // takes effect at the next beginStep.
    if (step + 1 < plan.length)
    {
        ++step;
    }
    else
    {
        // The wrap point is 805306368, which fits in 32 bits, and the sum is made in 64 bits
        // before the cast.
        measure = (std::int32_t) (((std::int64_t) measure + 1) % kMeasureWrap);
        step = 0;
    }
}

//==============================================================================
int Sequencer::resyncLength() const
{
    if (inVersionMode())
        return std::max (1, (int) versionAt (mode - 1).last1.load (std::memory_order_relaxed));
    return patternAt (clampSlot (selectedBasic.load(), 0, kNumBasic - 1), clampVariation (basicVariation)).length();
}

double Sequencer::swingFraction() const
{
    if (prescale != 1 && prescale != 2)
        return 0.0;
    return std::clamp (shuffle, 0, 6) / 12.0;
}

// Applies the same wrap as beginStep but changes nothing, so the clock can ask whether the next
// step is offbeat before it decides to play it.
int Sequencer::upcomingStep() const
{
    return step >= currentLength() ? 0 : step;
}

int Sequencer::stepForSongStep (std::int64_t k) const
{
    return (int) (std::max<std::int64_t> (k, 0) % resyncLength());
}

void Sequencer::resyncTo (std::int64_t k)
{
    const int length = resyncLength();
    const std::int64_t g = std::max<std::int64_t> (k, 0);
    // Song step 37 in a loop of 16 lands on step 5 with measure 2, so the auto fill-in count
    // follows the song position and not the number of loops actually played.
    step = (std::int32_t) (g % length);
    measure = (std::int32_t) ((g / length) % kMeasureWrap);

    if (inVersionMode())
    {
        playingFill = false;
        return;
    }
    // beginStep picks a pattern only at step 0, so without this call a landing in mid-loop would
    // go on with whatever played before the jump.
    measureStart();
}

//==============================================================================
void Sequencer::chooseBasic (int slot)
{
    if (slot < 0 || slot >= kNumBasic)
        return;
    if (running.load())
    {
        pendingBasic.store (slot);
    }
    else
    {
        selectedBasic.store (slot);
        // Drops a choice left waiting from when the sequencer ran; otherwise the first
        // measureStart would put it over this newer one.
        pendingBasic.store (-1);
    }
}

void Sequencer::chooseFill (int slot)
{
    if (slot < kFirstFill || slot > kLastFill)
        return;
    selectedFill.store (slot);
}

} // namespace vx
