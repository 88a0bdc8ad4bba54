// SPDX-License-Identifier: AGPL-3.0-or-later
#include "sequencer/Sequencer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using vx::Sequencer;
using vx::Variation;

namespace
{
// One emitted event. Tests compare whole vectors of these with operator==, so a missing, extra or
// reordered event fails just as a wrong offset, instrument or accent does.
struct Hit
{
    std::int32_t offset, instrument;
    bool accent;
    bool operator== (const Hit& o) const { return offset == o.offset && instrument == o.instrument && accent == o.accent; }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Hit. A failed comparison then prints, for example, {17,1,acc} instead of raw bytes.
std::ostream& operator<< (std::ostream& os, const Hit& h)
{
    return os << "{" << h.offset << "," << h.instrument << "," << (h.accent ? "acc" : "-") << "}";
}

// Runs exactly one step by calling doStep directly, so no clock or sample count is involved. The
// hits come back in the order they were emitted, and a silent step gives an empty vector.
std::vector<Hit> play (Sequencer& s, std::int32_t offset = 0)
{
    std::vector<Hit> hits;
    s.doStep (offset, [&hits] (std::int32_t o, std::int32_t i, bool a) { hits.push_back ({ o, i, a }); });
    return hits;
}

// What one step played: the pattern in play and the bit.
struct Played
{
    int pattern, variation;
    bool fill;
    // Position within a 32-bit row: 0 to 15 belong to the first part, 16 to 31 to the second.
    int bit;
    std::vector<int> instruments;
};

Played playOne (Sequencer& s)
{
    // The step has to run before the fields are read. A measure start inside doStep can change
    // pattern, variation and fill flag, and the copies must describe the step just played.
    const auto hits = play (s);
    Played p { s.playPattern, s.playVariation, s.playingFill, s.lastBit, {} };
    for (const auto& h : hits)
        p.instruments.push_back (h.instrument);
    return p;
}

// Marks a pattern so every step of it sounds `instrument`: which pattern
// played is then visible in what was emitted, not only in the fields.
void mark (Variation& v, int instrument)
{
    // All 32 bits are set so that both parts sound whatever the lengths are. Only the row is
    // written; the lengths and part2 stay as they were.
    v.rows[instrument].store (0xFFFFFFFFu);
}

// Writes the shape straight into the fields without a range check. last2 is stored even when part2
// is false, which lets tests show that it then has no effect on the loop.
void setShape (Variation& v, int last1, int last2, bool part2)
{
    v.last1.store (last1);
    v.last2.store (last2);
    v.part2.store (part2);
}

// Plays whole loops of the current rhythm and reports, per loop, whether its
// first step was an intro/fill loop and which instrument that loop sounded.
struct Loop { bool fill; int instrument; };

// A loop ends when s.measure changes, so call this at a loop start; called mid-loop, the first
// entry would describe only the remainder. An instrument of 0 means the first step was silent,
// since row 0 is the accent row and is not emitted as a hit.
std::vector<Loop> playLoops (Sequencer& s, int loops)
{
    std::vector<Loop> out;
    for (int n = 0; n < loops; ++n)
    {
        const int startMeasure = s.measure;
        const Played first = playOne (s);
        out.push_back ({ first.fill, first.instruments.empty() ? 0 : first.instruments.front() });
        // Bounds the inner loop to 63 further steps, so a measure count that stops moving fails
        // the test instead of hanging it. The longest loop is 32 steps and needs 31. With a
        // one-step loop the measure has already changed and the inner loop does not run.
        int guard = 64;
        while (s.measure == startMeasure && --guard > 0)
            playOne (s);
    }
    return out;
}

// Turns a run of loops into one letter each, F for fill and b for basic, so that a whole schedule
// can be compared as a string such as "bbbF".
std::string fillString (const std::vector<Loop>& loops)
{
    std::string s;
    for (const auto& l : loops)
        s += l.fill ? 'F' : 'b';
    return s;
}

// Row indexes into Variation::rows. They start at 1 because row 0 holds the accents.
constexpr int BD = 1, SD = 2, LT = 3, MT = 4, HT = 5, CY = 9, OH = 10, CH = 11;
} // namespace

//==============================================================================
TEST (Sequencer, ConstructionState)
{
    Sequencer s;
    for (auto& slot : s.patterns)
        for (auto& v : slot)
        {
            EXPECT_TRUE (v.isEmpty());
            // A length of 16 means the first part alone counts by default: 16 steps with part2
            // off.
            EXPECT_EQ (v.length(), 16);
        }
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE (s.versions[i].isEmpty());
        EXPECT_EQ (s.versions[i].last1.load(), 16);
        EXPECT_FALSE (s.versionWritten[i].load());
    }
    EXPECT_EQ (s.mode, 0);
    EXPECT_EQ (s.basicVariation, 0);
    EXPECT_EQ (s.fillVariation, 0);
    EXPECT_EQ (s.prescale, 2);
    EXPECT_EQ (s.autoFill, 0);
    EXPECT_EQ (s.selectedBasic.load(), 0);
    // Fill slots follow the basic ones: 0 to 11 are basic rhythms and 12 to 15 are fills, so 12 is
    // the first fill.
    EXPECT_EQ (s.selectedFill.load(), 12);
    // -1 stands for no choice waiting; 0 cannot serve because it is a valid rhythm. displayStep
    // and lastBit below use -1 in the same way, for nothing shown and nothing played.
    EXPECT_EQ (s.pendingBasic.load(), -1);
    EXPECT_EQ (s.displayStep.load(), -1);
    EXPECT_FALSE (s.running.load());
    EXPECT_FALSE (s.fillArmed.load());
    EXPECT_FALSE (s.fillNext.load());
    EXPECT_EQ (s.instrument, 1);
    EXPECT_EQ (s.step, 0);
    EXPECT_EQ (s.measure, 0);
    EXPECT_EQ (s.playPattern, 0);
    EXPECT_EQ (s.playVariation, 0);
    EXPECT_EQ (s.lastBit, -1);
    EXPECT_FALSE (s.playingFill);
    EXPECT_EQ (s.lastGlobalStep, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ (s.nextStepSamples, 0.0);
    EXPECT_FALSE (s.wasSynced);
}

TEST (Sequencer, ConstantTablesClampTheirIndex)
{
    // The argument is a switch position, not a number of measures: position 3 means every 8 loops.
    // Position 0 gives 0, which turns automatic fills off. Anything below 0 acts as 0 and anything
    // above 5 as 5.
    const std::pair<int, int> fills[] = { { -7, 0 }, { 0, 0 }, { 1, 16 }, { 2, 12 }, { 3, 8 }, { 4, 4 }, { 5, 2 }, { 6, 2 }, { 1000, 2 } };
    for (auto [i, n] : fills)
        EXPECT_EQ (Sequencer::autoFillMeasures (i), n) << i;

    // Length of one step in quarter notes. Valid positions are 0 to 3, so -1 reads the first entry
    // and 4 the last.
    const std::pair<int, double> steps[] = { { -1, 1.0 / 6 }, { 0, 1.0 / 6 }, { 1, 0.125 }, { 2, 0.25 }, { 3, 1.0 / 3 }, { 4, 1.0 / 3 } };
    for (auto [i, q] : steps)
        EXPECT_DOUBLE_EQ (Sequencer::stepQuarters (i), q) << i;

    // A 12-step rhythm at "4 (1/8 triplet)" loops every four quarter notes,
    // a 16-step one at "3 (1/16)" every four too.
    EXPECT_DOUBLE_EQ (12 * Sequencer::stepQuarters (3), 4.0);
    EXPECT_DOUBLE_EQ (16 * Sequencer::stepQuarters (2), 4.0);
}

TEST (Sequencer, StartStopAndReset)
{
    Sequencer s;
    mark (s.patterns[3][0], BD);
    s.selectedBasic = 3;
    // Both flags are raised before the start to show that starting does not consume them; that
    // happens at a measure start, when a step is played.
    s.fillNext = true;
    s.fillArmed = true;

    s.startStop();
    EXPECT_TRUE (s.running.load());
    EXPECT_EQ (s.playPattern, 3);
    EXPECT_TRUE (s.fillNext.load()) << "starting leaves the fill flags alone";
    EXPECT_TRUE (s.fillArmed.load());
    // Cleared by hand, or the first step below would consume them at its measure start.
    s.fillNext = false;
    s.fillArmed = false;

    // 21 steps are one loop of 16 plus 5. So measure is 1, step is 5 as the next one to play, and
    // displayStep is 4 as the last one played.
    for (int i = 0; i < 21; ++i)
        play (s);
    // Marker values written by hand: stopping has to keep the timing state, and the next start has
    // to clear it.
    s.nextStepSamples = 123.0;
    s.lastGlobalStep = 99;
    EXPECT_EQ (s.step, 5);
    EXPECT_EQ (s.measure, 1);
    EXPECT_EQ (s.displayStep.load(), 4);

    s.startStop(); // stop: position kept, lamp off
    EXPECT_FALSE (s.running.load());
    EXPECT_EQ (s.displayStep.load(), -1);
    EXPECT_EQ (s.step, 5);
    EXPECT_EQ (s.measure, 1);
    EXPECT_EQ (s.nextStepSamples, 123.0);

    s.selectedBasic = 0;
    s.startStop(); // start: rewinds to the newly selected rhythm
    EXPECT_TRUE (s.running.load());
    EXPECT_EQ (s.step, 0);
    EXPECT_EQ (s.measure, 0);
    EXPECT_EQ (s.nextStepSamples, 0.0);
    EXPECT_EQ (s.lastGlobalStep, Sequencer::kNoStep);
    EXPECT_EQ (s.playPattern, 0);
    EXPECT_EQ (s.playVariation, 0);

    // reset on its own keeps running and the fill state (prepareToPlay rewinds this way).
    play (s);
    // Set directly to tell apart what reset keeps, the running and fill flags, from what it
    // rewinds, the step, the variation and the lamp.
    s.playingFill = true;
    s.fillNext = true;
    s.playVariation = 1;
    s.reset();
    EXPECT_TRUE (s.running.load());
    EXPECT_TRUE (s.playingFill);
    EXPECT_TRUE (s.fillNext.load());
    EXPECT_EQ (s.step, 0);
    EXPECT_EQ (s.playVariation, 0);
    EXPECT_EQ (s.displayStep.load(), -1);
}

//==============================================================================
TEST (Sequencer, StepReportsInstrumentsInOrderWithAccent)
{
    Sequencer s;
    Variation& v = s.patterns[0][0];
    // Bit n of a row is step n counted from 0, so 0b0010 is the second step. The accent applies to
    // every instrument sounding on that step.
    v.rows[0].store (0b0010);          // accent on step 2
    v.rows[BD].store (0b0011);
    v.rows[SD].store (0b0010);
    v.rows[CH].store (0b0111);
    v.rows[OH].store (0b1000);
    // fetch_or adds bit 7 and keeps the accent already set on bit 1; a plain store would lose it.
    v.rows[0].fetch_or (0b1000'0000);  // accent alone on step 8: nothing sounds
    s.startStop();

    // One entry per step. Within a step the hits rise by instrument number, so BD (1) comes before
    // SD (2) and CH (11).
    const std::vector<std::vector<Hit>> want = {
        { { 17, BD, false }, { 17, CH, false } },
        { { 17, BD, true }, { 17, SD, true }, { 17, CH, true } },
        { { 17, CH, false } },
        { { 17, OH, false } },
        {}, {}, {},
        {},
    };
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ (play (s, 17), want[i]) << "step " << i;

    // The offset is passed through untouched.
    s.reset();
    // Needs the reset above: step 0 has hits, whereas the next step would be silent and front() on
    // an empty vector is undefined.
    EXPECT_EQ (play (s, -3).front().offset, -3);
}

TEST (Sequencer, EmitCanBeAFunctionObjectWithContext)
{
    // A fixed-capacity sink as the processor uses: no allocation on the step path.
    struct Sink
    {
        Hit events[4];
        int count = 0;
        void operator() (std::int32_t o, std::int32_t i, bool a)
        {
            // Drops events beyond the capacity, so emitting more than four cannot write past the
            // array.
            if (count < 4)
                events[count++] = { o, i, a };
        }
    };
    Sequencer s;
    // Puts eleven instruments on step 0, more than the sink holds, so the test also shows which
    // ones arrive first: 1 to 4.
    for (int inst = 1; inst <= 11; ++inst)
        s.patterns[0][0].set (inst, 0, true);
    Sink sink;
    // The sink is read after the call, so doStep has to work on this very object; on a copy, count
    // would still be 0 here.
    s.doStep (5, sink);
    // ASSERT, not EXPECT: with fewer than four events the checks below would read uninitialised
    // entries.
    ASSERT_EQ (sink.count, 4);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ (sink.events[0], (Hit { 5, 1, false }));
    EXPECT_EQ (sink.events[3], (Hit { 5, 4, false }));
}

TEST (Sequencer, LoopsOverOneAndTwoParts)
{
    struct Case
    {
        int last1, last2;
        bool part2;
        std::vector<int> bits; // two loops
    };
    // The second part starts at bit 16 however short the first is: lengths 3 and 2 play 0, 1, 2,
    // then 16, 17. With part2 false, last2 does not matter.
    const Case cases[] = {
        { 3, 16, false, { 0, 1, 2, 0, 1, 2 } },
        { 3, 2, true, { 0, 1, 2, 16, 17, 0, 1, 2, 16, 17 } },
        { 1, 16, false, { 0, 0 } },
        { 1, 1, true, { 0, 16, 0, 16 } },
        { 2, 3, true, { 0, 1, 16, 17, 18, 0, 1, 16, 17, 18 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.last1 << "/" << c.last2 << "/" << c.part2);
        Sequencer s;
        setShape (s.patterns[0][0], c.last1, c.last2, c.part2);
        s.startStop();
        std::vector<int> bits;
        for (std::size_t i = 0; i < c.bits.size(); ++i)
            bits.push_back (playOne (s).bit);
        EXPECT_EQ (bits, c.bits);
        // The measure count rises with the last step of a loop, not with the first step of the
        // next. After exactly two loops it is already 2 and step is back at 0.
        EXPECT_EQ (s.measure, 2);
        EXPECT_EQ (s.step, 0);
    }
}

TEST (Sequencer, TwelvePlusSixteenStepsPlayBitsAndShowSecondPartFromZero)
{
    Sequencer s;
    Variation& v = s.patterns[0][0];
    setShape (v, 12, 16, true);
    v.rows[BD].store (0xFFFFFFFFu);
    s.startStop();

    std::vector<int> bits, shown;
    int sounded = 0;
    // 29 steps are the 12 + 16 of one loop plus one more, which shows the return to bit 0.
    for (int i = 0; i < 29; ++i)
    {
        sounded += (int) playOne (s).instruments.size();
        bits.push_back (s.lastBit);
        shown.push_back (s.displayStep.load());
    }
    std::vector<int> wantBits, wantShown;
    for (int b = 0; b < 12; ++b) { wantBits.push_back (b); wantShown.push_back (b); }
    // The lamp restarts with the second part: bit 16 shows as 0 and bit 31 as 15.
    for (int b = 16; b < 32; ++b) { wantBits.push_back (b); wantShown.push_back (b - 16); }
    wantBits.push_back (0);
    wantShown.push_back (0);
    EXPECT_EQ (bits, wantBits);
    EXPECT_EQ (shown, wantShown);
    EXPECT_EQ (sounded, 29) << "bits 12..15 are never played";
}

TEST (Sequencer, StepsBeyondTheLengthAreKeptButSilent)
{
    Sequencer s;
    Variation& v = s.patterns[0][0];
    setShape (v, 12, 16, false);
    v.rows[SD].store (0xF000u | (1u << 20)); // steps 13..16 and a second-part step
    s.startStop();
    // 48 steps are four loops of 12, so the stored bits outside the loop get several chances to
    // sound by mistake.
    for (int i = 0; i < 48; ++i)
        EXPECT_TRUE (play (s).empty()) << i;
    // Playing leaves the row untouched, so steps hidden by a shorter length return when the length
    // grows again.
    EXPECT_EQ (v.row (SD), 0xF000u | (1u << 20));
}

TEST (Sequencer, ShorteningThePatternMidLoopRestartsTheLoop)
{
    Sequencer s;
    s.startStop();
    for (int i = 0; i < 10; ++i)
        play (s);
    EXPECT_EQ (s.step, 10);
    s.patterns[0][0].last1 = 8; // the editor shortens it under the running sequencer
    // Pattern 4 has 16 steps, so step 10 would fit there. Getting bit 0 shows that the step is
    // checked against the shortened pattern, and that the restart then takes the pending rhythm.
    s.pendingBasic = 4;
    mark (s.patterns[4][0], HT);
    const Played p = playOne (s);
    EXPECT_EQ (p.bit, 0);
    EXPECT_EQ (p.pattern, 4) << "the restart is a measure start";
    EXPECT_EQ (p.instruments, std::vector<int> { HT });
}

//==============================================================================
TEST (Sequencer, BasicRhythmChosenWhileRunningWaitsForTheMeasureStart)
{
    Sequencer s;
    mark (s.patterns[0][0], BD);
    mark (s.patterns[1][0], SD);
    s.startStop();
    for (int i = 0; i < 5; ++i)
        play (s);

    // While running, the choice only goes into pendingBasic; selectedBasic follows at the next
    // measure start.
    s.chooseBasic (1);
    EXPECT_EQ (s.pendingBasic.load(), 1);
    EXPECT_EQ (s.selectedBasic.load(), 0);
    for (int i = 5; i < 16; ++i)
        EXPECT_EQ (playOne (s).instruments, std::vector<int> { BD }) << "step " << i;

    EXPECT_EQ (playOne (s).instruments, std::vector<int> { SD });
    EXPECT_EQ (s.selectedBasic.load(), 1);
    EXPECT_EQ (s.pendingBasic.load(), -1);

    // The latest choice before the measure start wins.
    for (int i = 1; i < 16; ++i)
        play (s);
    s.chooseBasic (0);
    s.chooseBasic (2);
    // Marking after the choice still counts, because only the pattern's number was stored.
    mark (s.patterns[2][0], LT);
    EXPECT_EQ (playOne (s).instruments, std::vector<int> { LT });
}

TEST (Sequencer, BasicRhythmChosenWhileStoppedTakesEffectAtStart)
{
    Sequencer s;
    mark (s.patterns[0][0], BD);
    mark (s.patterns[7][0], MT);
    s.chooseBasic (7);
    EXPECT_EQ (s.selectedBasic.load(), 7);
    EXPECT_EQ (s.pendingBasic.load(), -1);
    s.startStop();
    EXPECT_EQ (playOne (s).instruments, std::vector<int> { MT });

    // Keys outside the basic or fill range are ignored.
    s.chooseBasic (12);
    s.chooseBasic (-1);
    // 11 and 16 lie just outside the fill range of 12 to 15, as 12 and -1 lie outside the basic
    // range of 0 to 11.
    s.chooseFill (11);
    s.chooseFill (16);
    // The sequencer is running here, so an accepted basic key would have shown up in pendingBasic.
    EXPECT_EQ (s.pendingBasic.load(), -1);
    EXPECT_EQ (s.selectedFill.load(), 12);
    s.chooseFill (15);
    EXPECT_EQ (s.selectedFill.load(), 15);
}

TEST (Sequencer, BasicVariationBFallsBackToAWhenEmpty)
{
    // basicVariation is what the user asks for and wantVariation what plays; they differ when B is
    // asked for but empty.
    struct Case { bool bHasSteps, bAccentOnly; int basicVariation; int wantVariation; };
    const Case cases[] = {
        { false, false, 1, 0 },
        { true, false, 1, 1 },
        { false, true, 1, 1 }, // an accent row alone is not empty
        { true, false, 0, 0 },
        { true, false, 7, 1 }, // anything from 1 up is B
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.bHasSteps << c.bAccentOnly << c.basicVariation);
        Sequencer s;
        mark (s.patterns[0][0], BD);
        if (c.bHasSteps) mark (s.patterns[0][1], SD);
        if (c.bAccentOnly) s.patterns[0][1].set (0, 0, true);
        s.basicVariation = c.basicVariation;
        s.startStop();
        const Played p = playOne (s);
        EXPECT_EQ (p.variation, c.wantVariation);
        // With only an accent in B, want stays empty: B is chosen and plays silence, with no
        // fallback to A.
        std::vector<int> want;
        if (c.wantVariation == 0) want = { BD };
        else if (c.bHasSteps) want = { SD };
        EXPECT_EQ (p.instruments, want);
    }
}

//==============================================================================
TEST (Sequencer, AutoFillEveryNLoops)
{
    // autoFill is a switch position, so 4, 5, 3, 2 and 1 mean a fill every 4, 2, 8, 12 and 16
    // loops. The fill is the last loop of each group. 33 loops cover two groups of 16 and the
    // start of a third.
    struct Case { int autoFill; bool fillHasSteps; std::string loops; };
    const Case cases[] = {
        { 0, true, "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb" },
        { 4, true, "bbbFbbbFbbbFbbbFbbbFbbbFbbbFbbbFb" },
        { 5, true, "bFbFbFbFbFbFbFbFbFbFbFbFbFbFbFbFb" },
        { 3, true, "bbbbbbbFbbbbbbbFbbbbbbbFbbbbbbbFb" },
        { 2, true, "bbbbbbbbbbbFbbbbbbbbbbbFbbbbbbbbb" },
        { 1, true, "bbbbbbbbbbbbbbbFbbbbbbbbbbbbbbbFb" },
        { 4, false, "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb" }, // empty fill: every loop basic
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "autofill " << c.autoFill << " fill " << c.fillHasSteps);
        Sequencer s;
        mark (s.patterns[0][0], BD);
        if (c.fillHasSteps)
        {
            mark (s.patterns[12][0], CY);
            // The 8-step fill shows that the schedule counts loops, not steps: a shorter fill does
            // not move the next one.
            setShape (s.patterns[12][0], 8, 16, false); // a fill of another length
        }
        s.autoFill = c.autoFill;
        s.startStop();
        const auto loops = playLoops (s, (int) c.loops.size());
        EXPECT_EQ (fillString (loops), c.loops);
        // Checks the sound as well as the flag, so a loop reported as a fill but playing the basic
        // pattern would fail.
        for (const auto& l : loops)
            EXPECT_EQ (l.instrument, l.fill ? CY : BD);
    }
}

TEST (Sequencer, TapArmedIntroPlaysFirstThenBasic)
{
    Sequencer s;
    mark (s.patterns[0][0], BD);
    mark (s.patterns[13][0], CY);
    s.chooseFill (13);

    // TAP while stopped toggles the armed intro: twice is back to nothing.
    s.fillArmed = ! s.fillArmed.load();
    s.fillArmed = ! s.fillArmed.load();
    s.startStop();
    EXPECT_EQ (fillString (playLoops (s, 2)), "bb");

    // Stops the sequencer first, so that the intro is armed while stopped and the next start
    // begins at a measure start.
    s.startStop();
    s.fillArmed = ! s.fillArmed.load();
    s.startStop();
    const auto loops = playLoops (s, 3);
    EXPECT_EQ (fillString (loops), "Fbb");
    EXPECT_EQ (loops[0].instrument, CY);
    EXPECT_FALSE (s.fillArmed.load());
}

TEST (Sequencer, FillRequestedWhileRunningPlaysOneFillLoop)
{
    Sequencer s;
    mark (s.patterns[0][0], BD);
    // Only variation B of the fill has steps, so the fill is heard only if fillVariation selects
    // it.
    mark (s.patterns[12][1], OH);
    s.fillVariation = 1;
    s.startStop();
    play (s);
    s.fillNext = true;
    for (int i = 1; i < 16; ++i)
        EXPECT_FALSE (playOne (s).fill) << "the fill waits for the measure start";
    EXPECT_EQ (fillString (playLoops (s, 3)), "Fbb");
    EXPECT_FALSE (s.fillNext.load());
}

TEST (Sequencer, ArmedAndRequestedFillAreConsumedOneEachMeasure)
{
    Sequencer s;
    mark (s.patterns[12][0], CY);
    s.startStop();
    // Setting the flags after startStop is early enough, since they are looked at when the first
    // step is played.
    s.fillArmed = true;
    s.fillNext = true;
    // Clearing both flags at one measure start would give "Fbb" instead.
    EXPECT_EQ (fillString (playLoops (s, 3)), "FFb");
}

TEST (Sequencer, EmptyFillFallsBackToBasicAndConsumesTheRequest)
{
    // fillA and fillB say which variations of fill slot 12 contain steps; wantFill is whether the
    // fill plays.
    struct Case { bool fillA, fillB; int fillVariation; bool wantFill; };
    const Case cases[] = {
        { false, false, 0, false },
        { true, false, 0, true },
        { true, false, 1, false }, // B asked for and empty: basic, not fill A
        { false, true, 1, true },
        { false, true, 0, false },
        { false, true, 3, true },  // anything from 1 up is B
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.fillA << c.fillB << c.fillVariation);
        Sequencer s;
        mark (s.patterns[0][0], BD);
        if (c.fillA) mark (s.patterns[12][0], CY);
        if (c.fillB) mark (s.patterns[12][1], OH);
        s.fillVariation = c.fillVariation;
        s.fillArmed = true;
        s.startStop();
        const Played p = playOne (s);
        // Holds for every case: the request is used up even when the fill is empty, so it does not
        // linger and fire in a later loop.
        EXPECT_FALSE (s.fillArmed.load());
        EXPECT_EQ (p.fill, c.wantFill);
        if (c.wantFill)
        {
            EXPECT_EQ (p.pattern, 12);
            EXPECT_EQ (p.variation, c.fillVariation >= 1 ? 1 : 0);
        }
        else
        {
            EXPECT_EQ (p.pattern, 0);
            EXPECT_EQ (p.instruments, std::vector<int> { BD });
        }
    }
}

TEST (Sequencer, FillAndBasicSelectionsOutOfRangeAreClampedWhenPlayed)
{
    Sequencer s;
    mark (s.patterns[11][0], BD);
    mark (s.patterns[12][0], CY);
    // Written directly, past the range check in chooseFill. When played, the value goes to the
    // nearest valid slot: 3 becomes 12, and 40 below becomes 11.
    s.selectedFill = 3;     // not a fill slot
    s.selectedBasic = 40;   // not a basic slot
    s.fillArmed = true;
    s.startStop();
    Played p = playOne (s);
    EXPECT_EQ (p.pattern, 12);
    // The fill has the default 16 steps; these 15 finish it, so the next step starts the basic
    // loop.
    for (int i = 1; i < 16; ++i)
        play (s);
    p = playOne (s);
    EXPECT_EQ (p.pattern, 11);
    EXPECT_EQ (p.instruments, std::vector<int> { BD });
}

//==============================================================================
TEST (Sequencer, VersionsLoopOnTheirFirstPartAndLeaveFillsAlone)
{
    for (int mode : { 1, 2 })
    {
        SCOPED_TRACE (mode);
        Sequencer s;
        mark (s.patterns[0][0], BD);
        mark (s.patterns[12][0], CY);
        // Mode 1 plays versions[0] and mode 2 plays versions[1]. The index 2 - mode below picks
        // the other one: 1 for mode 1, 0 for mode 2.
        Variation& ver = s.versions[mode - 1];
        setShape (ver, 12, 8, true); // a second part on a version is never played
        ver.rows[SD].store (0xFFFFFFFFu);
        s.versions[2 - mode].rows[HT].store (0xFFFFFFFFu); // the other version
        s.mode = mode;
        // Position 5 asks for a fill every second loop, so one would fall within the three loops
        // played if versions obeyed it.
        s.autoFill = 5;
        s.fillArmed = true;
        s.fillNext = true;
        s.pendingBasic = 3;
        s.startStop();

        std::vector<int> bits;
        for (int i = 0; i < 36; ++i)
        {
            const Played p = playOne (s);
            EXPECT_EQ (p.instruments, std::vector<int> { SD });
            EXPECT_FALSE (p.fill);
            bits.push_back (p.bit);
        }
        for (int i = 0; i < 36; ++i)
            EXPECT_EQ (bits[(std::size_t) i], i % 12);
        // 36 steps make three loops of 12. Counting the second part would give loops of 20 and a
        // measure of 1.
        EXPECT_EQ (s.measure, 3);
        EXPECT_TRUE (s.fillArmed.load()) << "fill flags are not consumed in the version positions";
        EXPECT_TRUE (s.fillNext.load());
        EXPECT_EQ (s.pendingBasic.load(), 3);
    }
}

TEST (Sequencer, SwitchingToAVersionEndsAFillLoop)
{
    Sequencer s;
    mark (s.patterns[12][0], CY);
    s.fillArmed = true;
    s.startStop();
    play (s);
    EXPECT_TRUE (s.playingFill);
    s.versions[0].last1 = 4;
    s.mode = 1;
    // Fifteen steps cover the rest of the 4-step loop (1, 2, 3) and three whole loops, so measure
    // starts certainly occur. The test does not pin the exact step at which the fill flag drops.
    for (int i = 1; i < 16; ++i)
        play (s); // step 1.. run past the version's 4 steps and restart it
    EXPECT_FALSE (s.playingFill);
}

TEST (Sequencer, ShorteningAVersionMidLoopRestartsIt)
{
    // The editor's shift-click moves a version's end under the running loop;
    // a second part on the version must not stretch the loop.
    Sequencer s;
    s.mode = 1;
    Variation& ver = s.versions[0];
    ver.set (SD, 16, true); // switches part2 on
    ver.set (BD, 0, true);
    s.startStop();
    for (int i = 0; i < 6; ++i)
        play (s);
    // The next step is 6, outside the new length of 3. Were part2 counted, the length would be 3 +
    // 16 = 19, step 6 would still fit and no restart would happen.
    ver.last1 = 3;
    const Played p = playOne (s);
    EXPECT_EQ (p.bit, 0);
    EXPECT_EQ (p.instruments, std::vector<int> { BD });
    EXPECT_EQ (playOne (s).bit, 1);
    EXPECT_EQ (playOne (s).bit, 2);
    EXPECT_EQ (playOne (s).bit, 0);
}

TEST (Sequencer, UnknownModeValuesPlayThePatterns)
{
    // Values on both sides of the valid version modes 1 and 2; they behave like mode 0.
    for (int mode : { -1, 3, 99 })
    {
        Sequencer s;
        mark (s.patterns[0][0], BD);
        mark (s.versions[0], SD);
        s.mode = mode;
        s.startStop();
        EXPECT_EQ (playOne (s).instruments, std::vector<int> { BD }) << mode;
    }
}

TEST (Sequencer, TapWriteOnTheLastSoundedStepPlaysNextLoop)
{
    // What the processor does on TAP in "1st": write the selected instrument
    // on the bit that sounded last.
    Sequencer s;
    s.mode = 1;
    s.versions[0].last1 = 8;
    s.startStop();
    for (int i = 0; i < 3; ++i)
        play (s);
    // ASSERT because lastBit is used as the step to write; after a step it is a bit index, but
    // before any step it is -1.
    ASSERT_EQ (s.lastBit, 2);
    s.versions[0].set (s.instrument, s.lastBit, true);
    s.versionWritten[0] = true;
    // Bit 2 has already gone by, so the rest of this loop stays silent and the new hit is first
    // heard in the next one.
    for (int i = 3; i < 8; ++i)
        EXPECT_TRUE (play (s).empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (playOne (s).instruments, i == 2 ? std::vector<int> { BD } : std::vector<int> {});
}

//==============================================================================
TEST (Sequencer, ResyncPlacesTheStepInTheLoop)
{
    // k is a step count from the start of the song. step and measure are the expected position,
    // and nextBit is the row bit the following step plays.
    struct Case
    {
        int mode, last1, last2;
        bool part2;
        std::int64_t k;
        int step, measure, nextBit;
    };
    // The loop length divides k: 37 = 2 * 16 + 5 gives measure 2, step 5. With 12 + 16 steps, k =
    // 20 is step 20 of the first loop, 8 into the second part, hence bit 24. Negative positions
    // land on step 0 of measure 0.
    const Case cases[] = {
        { 0, 16, 16, false, 0, 0, 0, 0 },
        { 0, 16, 16, false, -5, 0, 0, 0 },
        { 0, 16, 16, false, std::numeric_limits<std::int64_t>::min(), 0, 0, 0 },
        { 0, 16, 16, false, 37, 5, 2, 5 },
        { 0, 12, 16, true, 30, 2, 1, 2 },
        { 0, 12, 16, true, 20, 20, 0, 24 },
        { 0, 12, 16, true, 27, 27, 0, 31 },
        { 0, 7, 16, false, 7000, 0, 1000, 0 },
        { 1, 12, 16, true, 30, 6, 2, 6 },  // version: its last1 alone
        { 2, 5, 16, false, 14, 4, 2, 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "mode " << c.mode << " k " << c.k);
        Sequencer s;
        Variation& v = c.mode == 0 ? s.patterns[0][0] : s.versions[c.mode - 1];
        setShape (v, c.last1, c.last2, c.part2);
        s.mode = c.mode;
        // Starting rewinds to step 0, so it has to come before the resync.
        s.startStop();
        s.resyncTo (c.k);
        EXPECT_EQ (s.step, c.step);
        EXPECT_EQ (s.measure, c.measure);
        // Played only after step and measure are checked, because playing advances them.
        play (s);
        EXPECT_EQ (s.lastBit, c.nextBit);
    }
}

TEST (Sequencer, ResyncIsAMeasureStartInPlayMode)
{
    Sequencer s;
    mark (s.patterns[0][0], BD);
    mark (s.patterns[5][0], SD);
    mark (s.patterns[12][0], CY);
    s.startStop();
    play (s);

    // A pending rhythm and an armed fill are taken at the resync, mid-loop too.
    s.pendingBasic = 5;
    s.fillNext = true;
    // 16 * 3 + 6 lands on step 6 of measure 3.
    s.resyncTo (16 * 3 + 6);
    // The pending rhythm is taken over even though a fill plays first; it is heard once the fill
    // loop ends.
    EXPECT_EQ (s.selectedBasic.load(), 5);
    EXPECT_EQ (s.pendingBasic.load(), -1);
    EXPECT_FALSE (s.fillNext.load());
    EXPECT_TRUE (s.playingFill);
    Played p = playOne (s);
    EXPECT_EQ (p.bit, 6) << "a fill chosen at a resync starts in the middle of its loop";
    EXPECT_EQ (p.instruments, std::vector<int> { CY });
    for (int i = 7; i < 16; ++i)
        play (s);
    p = playOne (s);
    EXPECT_FALSE (p.fill);
    EXPECT_EQ (p.instruments, std::vector<int> { SD });
}

TEST (Sequencer, ResyncAutoFillFollowsTheSongPosition)
{
    // With "4", the loop at measure 3, 7, 11 ... (the 4th, 8th, 12th) is a fill
    // wherever the host jumps to.
    for (std::int64_t m : { 0, 2, 3, 4, 7, 8, 1001, 1003 })
    {
        Sequencer s;
        mark (s.patterns[0][0], BD);
        mark (s.patterns[12][0], CY);
        s.autoFill = 4;
        s.startStop();
        // m counts loops from 0, so the fill test uses m + 1: m = 3 is the 4th loop and a fill, m
        // = 4 is the 5th and not.
        s.resyncTo (m * 16);
        EXPECT_EQ (s.playingFill, (m + 1) % 4 == 0) << m;
        EXPECT_EQ (playOne (s).fill, (m + 1) % 4 == 0) << m;
    }
}

TEST (Sequencer, ResyncCountsInTheBasicLengthEvenWhenBIsEmpty)
{
    // Variation B is selected but empty: the position is counted in B's 16
    // steps, the measure start then picks A (12 steps), and the step that no
    // longer fits restarts the loop with a second measure start.
    Sequencer s;
    setShape (s.patterns[0][0], 12, 16, false);
    mark (s.patterns[0][0], BD);
    mark (s.patterns[12][0], CY);
    s.basicVariation = 1;
    s.startStop();
    // 44 = 2 * 16 + 12, so the position is step 12 of measure 2. Variation A has steps 0 to 11
    // only, which leaves step 12 outside.
    s.resyncTo (12 + 16 * 2);
    EXPECT_EQ (s.step, 12);
    EXPECT_EQ (s.measure, 2);
    EXPECT_EQ (s.playVariation, 0);
    s.fillNext = true; // consumed by the second measure start
    const Played p = playOne (s);
    EXPECT_EQ (p.bit, 0);
    EXPECT_TRUE (p.fill);
    // The restart counts as no finished loop, so the measure stays at 2.
    EXPECT_EQ (s.measure, 2);
}

TEST (Sequencer, ResyncInVersionModeEndsAFill)
{
    Sequencer s;
    // Set by hand to stand for a fill in progress. The resync has to end it yet leave the request
    // in fillNext for a return to pattern mode.
    s.playingFill = true;
    s.fillNext = true;
    s.mode = 2;
    s.resyncTo (3);
    EXPECT_FALSE (s.playingFill);
    EXPECT_TRUE (s.fillNext.load());
    EXPECT_EQ (s.step, 3);
}

TEST (Sequencer, FarSongPositionsKeepTheAutoFillPhase)
{
    Sequencer s;
    mark (s.patterns[0][0], BD);
    mark (s.patterns[12][0], CY);
    s.autoFill = 2; // every 12 loops
    s.startStop();

    // 48 is a multiple of 12, so base falls on the start of a group of 12 loops. The cast makes
    // the product 64 bits wide; in 32-bit int it would overflow.
    const std::int64_t base = (std::int64_t) 48 * 1000000007; // far beyond 32 bits of loops
    // Lands on the last step of loop base + 10, the 11th of its group, so a single step leads into
    // the fill loop.
    s.resyncTo ((base + 10) * 16 + 15);
    EXPECT_EQ (s.step, 15);
    EXPECT_FALSE (s.playingFill);
    play (s);
    EXPECT_EQ (playOne (s).fill, true) << "loop base + 11 is the 12th";
    EXPECT_GE (s.measure, 0);

    // The largest position possible. Only the bounds are checked: a step inside the 16-step loop
    // and a measure that has not turned negative.
    s.resyncTo (std::numeric_limits<std::int64_t>::max());
    EXPECT_GE (s.step, 0);
    EXPECT_LT (s.step, 16);
    EXPECT_GE (s.measure, 0);
    // 40 steps pass at least two loop ends from any starting step, so the measure count is also
    // raised from this extreme position and must still not go negative.
    for (int i = 0; i < 40; ++i)
        play (s);
    EXPECT_GE (s.measure, 0);
}
