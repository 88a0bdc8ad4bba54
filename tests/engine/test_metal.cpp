// SPDX-License-Identifier: AGPL-3.0-or-later
// The metal bank and the metallic voices: the bank against six plain square
// oscillators, the cowbell's pitches and envelopes, the cymbal's bands and
// length, and the hi-hats' lengths and colour.
#include "kit_measure.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kittest;

namespace
{

//==============================================================================
// Metal bank

// The bank's oscillators run side by side and skip their edge corrections
// where none is due; that must sound exactly like six Square oscillators
// summed into the two band-passes (away from 48 kHz: through the squares'
// 48 kHz top and the band-passes with their 48 kHz responses), over long
// runs, at any rate and pitch, across retunes.
TEST (MetalBank, MatchesSixPlainSquaresThroughTwoBandPasses)
{
    for (double sr : { 8000.0, 44100.0, 48000.0, 96000.0, 384000.0 })
        for (double p0 : { 0.25, 1.0, 1.4983070768766815, 4.0 })
        {
            vx::MetalBank bank;
            bank.pitch = p0; // prepare keeps the tuning the bank had
            bank.prepare (sr);
            vx::Square ref[6];
            vx::SVF low, high, top;
            float lowGain = 1.0f, highGain = 1.0f;
            const bool shaped = vx::metalvoicing::setSquareTop (top, sr);
            EXPECT_EQ (shaped, sr > 48000.0);
            auto retuneRef = [&] (double p) {
                for (int i = 0; i < 6; ++i)
                    ref[i].inc = vx::MetalBank::kOscHz[i] * p / sr;
                lowGain = (float) vx::metalvoicing::setBandPass (low, 3440.0 * p, 1.4, sr);
                highGain = (float) vx::metalvoicing::setBandPass (high, 7100.0 * p, 1.4, sr);
            };
            for (int i = 0; i < 6; ++i)
                ref[i].phase = vx::MetalBank::kStartPhase[i];
            retuneRef (p0);

            const double pitches[] = { p0, 0.5, 2.0, 0.8408964152537146, p0 };
            const int segment = (int) (0.8 * sr);
            float worst = 0.0f;
            for (double p : pitches)
            {
                bank.retune (p);
                retuneRef (p);
                for (int n = 0; n < segment; ++n)
                {
                    bank.tick();
                    float sum = 0.0f;
                    for (auto& o : ref)
                        sum += o.tick();
                    float x = sum * 0.16666667f;
                    if (shaped)
                        x = top.tick (x).lp;
                    worst = std::max (worst, std::fabs (low.tick (x).bp * lowGain - bank.out1));
                    worst = std::max (worst, std::fabs (high.tick (x).bp * highGain - bank.out2));
                }
                for (int i = 0; i < 6; ++i)
                    ASSERT_EQ (bank.osc[i].phase, ref[i].phase) << sr << " Hz, pitch " << p << ", osc " << i;
            }
            EXPECT_LT (worst, 2e-6f) << sr << " Hz, pitch " << p0;
        }
}

TEST (MetalBank, RetuneMovesIncrementsAndFiltersButNotPhasesOrStates)
{
    vx::MetalBank bank;
    bank.prepare (48000.0);
    for (int i = 0; i < 1000; ++i)
        bank.tick();
    double phases[6];
    for (int i = 0; i < 6; ++i)
        phases[i] = bank.osc[i].phase;
    const float ic1 = bank.bandLow.ic1eq, ic2 = bank.bandHigh.ic2eq;

    bank.retune (2.0);
    EXPECT_EQ (bank.pitch, 2.0);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (bank.osc[i].phase, phases[i]);
        EXPECT_DOUBLE_EQ (bank.osc[i].inc, vx::MetalBank::kOscHz[i] * 2.0 / 48000.0);
    }
    EXPECT_EQ (bank.bandLow.ic1eq, ic1);
    EXPECT_EQ (bank.bandHigh.ic2eq, ic2);
    vx::SVF expectLow, expectHigh;
    expectLow.set (6880.0, 1.4, 48000.0);
    expectHigh.set (14200.0, 1.4, 48000.0);
    EXPECT_EQ (bank.bandLow.a1, expectLow.a1);
    EXPECT_EQ (bank.bandHigh.a2, expectHigh.a2);
    EXPECT_FLOAT_EQ (bank.bandLow.k, 0.71428573f);
}

//==============================================================================
// Cowbell

std::unique_ptr<vx::Kit> makeKit (double sr = 48000.0)
{
    auto kit = std::make_unique<vx::Kit>();
    kit->prepare (sr);
    return kit;
}

TEST (Cowbell, PlaysItsTwoPitchesAndMovesWithTuning)
{
    struct Case
    {
        float tuning;
        double low, high;
    };
    const Case cases[] = { { 0.0f, 540.0, 800.0 }, { 12.0f, 1080.0, 1600.0 }, { -12.0f, 270.0, 400.0 } };
    for (const auto& c : cases)
    {
        auto kit = makeKit();
        kit->settings.cbTuning = c.tuning;
        kit->trigger (VxInst::CB, false);
        const auto y = renderUntilSilent (*kit, VxInst::CB, 1 << 20);
        const int from = 2400, to = 19200;
        const double pLow = tonePower (y, from, to, c.low, 48000.0);
        const double pHigh = tonePower (y, from, to, c.high, 48000.0);
        // Well above what lies between and around them.
        for (double other : { 0.5 * (c.low + c.high), 0.8 * c.low, 1.25 * c.high })
        {
            const double p = tonePower (y, from, to, other, 48000.0);
            EXPECT_GT (db (std::sqrt (pLow / p)), 20.0) << c.tuning << " st vs " << other << " Hz";
            EXPECT_GT (db (std::sqrt (pHigh / p)), 20.0) << c.tuning << " st vs " << other << " Hz";
        }
        // Always 0.55 s.
        EXPECT_NEAR ((double) y.size(), 0.55 * 48000.0, 1.5) << c.tuning;
    }
}

TEST (Cowbell, GlobalTuneAndOwnTuningAreTheSameShift)
{
    auto own = makeKit(), global = makeKit();
    own->settings.cbTuning = 7.0f;
    own->trigger (VxInst::CB, true);
    global->setGlobalTune (7.0f);
    global->trigger (VxInst::CB, true);
    const auto a = renderUntilSilent (*own, VxInst::CB, 1 << 20);
    const auto b = renderUntilSilent (*global, VxInst::CB, 1 << 20);
    EXPECT_EQ (a, b);
}

TEST (Cowbell, ClankThenRing)
{
    // A fast 0.06 s envelope for the strike over a 0.45 s ring: late in the
    // hit only the ring is left, falling 60 dB per 0.45 s.
    auto kit = makeKit (44100.0);
    kit->trigger (VxInst::CB, false);
    const auto y = renderUntilSilent (*kit, VxInst::CB, 1 << 20);
    const double sr = 44100.0;
    auto window = [&] (double t) { return rms (y, (int) (t * sr), (int) ((t + 0.03) * sr)); };
    const double lateSlope = db (window (0.45) / window (0.25)) / 0.2; // dB per second
    EXPECT_NEAR (lateSlope, -60.0 / 0.45, 4.0);
    const double earlySlope = db (window (0.03) / window (0.0)) / 0.03;
    EXPECT_LT (earlySlope, 2.0 * lateSlope); // the strike dies much faster
}

//==============================================================================
// Cymbal

TEST (Cymbal, DecayControlSetsTheLowBandAndTheLength)
{
    // The voice ends when the low and middle bands are 80 dB down: 4/3 of
    // the longer of the low band's 60 dB time and the middle band's 0.32 s.
    struct Case
    {
        float decay;
        double lowTime;
    };
    const Case cases[] = { { 0.0f, 0.45 }, { 0.5f, 0.45 * std::sqrt (5.0) }, { 1.0f, 2.25 } };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (vx::Cymbal::lowDecayTime (c.decay), c.lowTime, 1e-12);
        auto kit = makeKit();
        kit->settings.cyDecay = c.decay;
        kit->trigger (VxInst::CY, false);
        const auto y = renderUntilSilent (*kit, VxInst::CY, 1 << 22);
        // Single-precision envelopes: within a thousandth.
        const double expected = 4.0 / 3.0 * c.lowTime * 48000.0;
        EXPECT_NEAR ((double) y.size(), expected, 2.0 + 1e-3 * expected) << c.decay;
        EXPECT_EQ (y[0], 0.0f) << "the onset ramp starts from silence";
    }
}

TEST (Cymbal, ToneMovesWeightToTheSizzleWhichDiesFirst)
{
    auto renderTone = [] (float tone) {
        auto kit = makeKit();
        kit->settings.cyTone = tone;
        kit->trigger (VxInst::CY, false);
        return renderUntilSilent (*kit, VxInst::CY, 1 << 22);
    };
    const auto dark = renderTone (0.0f), bright = renderTone (1.0f);
    const int early = 2400; // 50 ms
    const double darkShare = energyAbove (dark, 0, early, 9000.0, 48000.0);
    const double brightShare = energyAbove (bright, 0, early, 9000.0, 48000.0);
    EXPECT_GT (brightShare, 30.0 * darkShare) << darkShare << " " << brightShare;
    EXPECT_GT (brightShare, 0.2) << darkShare << " " << brightShare;
    // 0.12 s sizzle: by 0.5 s it is gone while the cymbal rings on.
    const double lateShare = energyAbove (bright, 24000, 26400, 9000.0, 48000.0);
    EXPECT_LT (lateShare, 0.5 * brightShare) << lateShare;
    EXPECT_GT ((int) bright.size(), 30000);
    EXPECT_EQ (bright.size(), dark.size()); // tone does not change the length
}

//==============================================================================
// Hi-hats

TEST (HiHat, LengthsOfOpenAndClosedHats)
{
    // Each ends 80 dB down, 4/3 of its 60 dB time.
    struct Case
    {
        int inst;
        float ohDecay;
        double seconds; // 60 dB time
    };
    const Case cases[] = {
        { VxInst::OH, 0.0f, 0.09 },  { VxInst::OH, 0.4f, 0.09 * std::pow (9.0, 0.4) },
        { VxInst::OH, 1.0f, 0.81 },  { VxInst::CH, 0.0f, 0.05 },
        { VxInst::CH, 1.0f, 0.05 },  // the closed hat ignores the open hat's decay
    };
    for (double sr : { 44100.0, 48000.0 })
        for (const auto& c : cases)
        {
            auto kit = makeKit (sr);
            kit->settings.ohDecay = c.ohDecay;
            kit->trigger (c.inst, false);
            const auto y = renderUntilSilent (*kit, c.inst, 1 << 22);
            const double expected = 4.0 / 3.0 * c.seconds * sr;
            EXPECT_NEAR ((double) y.size(), expected, 2.0 + 1e-3 * expected) << VxInst::code[c.inst] << " " << c.ohDecay;
            EXPECT_EQ (y[0], 0.0f);
        }
    EXPECT_DOUBLE_EQ (vx::HiHat::decayTime (true, 0.4), 0.09 * std::pow (9.0, 0.4));
    EXPECT_NEAR (vx::HiHat::decayTime (true, 0.4), 0.217, 1e-3);
}

TEST (HiHat, IsAllHighs)
{
    auto kit = makeKit();
    kit->settings.ohDecay = 1.0f;
    kit->trigger (VxInst::OH, false);
    const auto y = renderUntilSilent (*kit, VxInst::OH, 1 << 20);
    EXPECT_GT (energyAbove (y, 0, 9600, 4000.0, 48000.0), 0.75);
}

TEST (HiHat, GlobalTuneLeavesASoundingHatsFilterAndMovesTheNextHit)
{
    auto kit = makeKit();
    kit->trigger (VxInst::OH, false);
    const float before = kit->oh.hp.g;
    kit->setGlobalTune (12.0f);
    renderSlot (*kit, VxInst::OH, 10);
    EXPECT_EQ (kit->oh.hp.g, before);
    kit->trigger (VxInst::OH, false);
    vx::SVF expect;
    expect.set (14400.0, 2.2, 48000.0);
    EXPECT_EQ (kit->oh.hp.g, expect.g);
}

} // namespace
