// SPDX-License-Identifier: AGPL-3.0-or-later
// The metal bank and the metallic voices: the bank against six plain square
// oscillators, the cowbell's pitches and envelopes, the cymbal's bands and
// length, and the hi-hats' lengths and colour.
#include "kit_measure.h"
#include "spectrum_measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <utility>

using namespace kittest;

namespace
{

//==============================================================================
// Metal bank

// The bank's squares run free as plain Square oscillators do, over
// long runs, at any rate and pitch, across retunes; and below 10 kHz their
// band-limited edges sound like the plain squares' edge corrections at
// 48 kHz, the sound the bank was voiced with (octave bands of both bands
// within 0.1 dB).
TEST (MetalBank, RunsLikeSixPlainSquaresAndKeepsTheirSound)
{
    for (double sr : { 8000.0, 44100.0, 48000.0 })
        for (double p0 : { 0.25, 1.0, 1.4983070768766815, 4.0 })
        {
            vx::MetalBank bank;
            bank.pitch = p0; // prepare keeps the tuning the bank had
            bank.prepare (sr);
            // The bank sounds from its spread phases; it draws its squares'
            // edges bank.delay() samples late, so its phases run that far ahead.
            vx::Square ref[6];
            for (int i = 0; i < 6; ++i)
            {
                ref[i].phase = vx::MetalBank::kStartPhase[i];
                ref[i].inc = vx::MetalBank::kOscHz[i] * p0 / sr;
                for (int k = 0; k < bank.delay(); ++k)
                    ref[i].tick();
            }
            const double pitches[] = { p0, 0.5, 2.0, 0.8408964152537146, p0 };
            const int segment = (int) (0.8 * sr);
            for (double p : pitches)
            {
                bank.retune (p);
                for (int i = 0; i < 6; ++i)
                    ref[i].inc = vx::MetalBank::kOscHz[i] * p / sr;
                for (int n = 0; n < segment; ++n)
                {
                    bank.tick();
                    for (auto& o : ref)
                        o.tick();
                }
                for (int i = 0; i < 6; ++i)
                    ASSERT_NEAR (bank.osc[i].phase, ref[i].phase, 1e-9) << sr << " Hz, pitch " << p << ", osc " << i;
            }
        }

    // The sound: both bands against six plain squares into the same band-passes.
    constexpr double sr = 48000.0;
    vx::MetalBank bank;
    bank.prepare (sr);
    vx::Square ref[6];
    vx::SVF low, high;
    for (int i = 0; i < 6; ++i)
        ref[i] = bank.osc[i], ref[i].phase = vx::MetalBank::kStartPhase[i];
    low.set (3440.0, 1.4, sr);
    high.set (7100.0, 1.4, sr);
    std::vector<float> bankLow, bankHigh, refLow, refHigh;
    for (int n = 0; n < (int) sr; ++n)
    {
        bank.tick();
        float sum = 0.0f;
        for (auto& o : ref)
            sum += o.tick();
        const float x = sum * 0.16666667f;
        bankLow.push_back (bank.out1), bankHigh.push_back (bank.out2);
        refLow.push_back (low.tick (x).bp), refHigh.push_back (high.tick (x).bp);
    }
    using W = spectest::PowerSpectrum::Window;
    const spectest::PowerSpectrum bl (bankLow, sr, W::blackmanHarris), bh (bankHigh, sr, W::blackmanHarris);
    const spectest::PowerSpectrum rl (refLow, sr, W::blackmanHarris), rh (refHigh, sr, W::blackmanHarris);
    for (double centre : spectest::octaveCentres (8000.0))
    {
        if (centre < 250.0)
            continue; // below the lowest square's pitch: nothing but leakage there
        std::printf ("  octave at %5.0f Hz: low band %+.3f dB, high band %+.3f dB\n", centre,
                     spectest::db10 (spectest::octave (bl, centre) / spectest::octave (rl, centre)),
                     spectest::db10 (spectest::octave (bh, centre) / spectest::octave (rh, centre)));
        EXPECT_NEAR (spectest::db10 (spectest::octave (bl, centre) / spectest::octave (rl, centre)), 0.0, 0.1)
            << "low band, octave at " << centre << " Hz";
        EXPECT_NEAR (spectest::db10 (spectest::octave (bh, centre) / spectest::octave (rh, centre)), 0.0, 0.1)
            << "high band, octave at " << centre << " Hz";
    }
}

// Above 48 kHz the bank runs at 48 kHz and carries its bands to the rate:
// the same bands as at 48 kHz below 20 kHz (octave bands within 0.1 dB),
// and next to nothing above 24 kHz (under -50 dB of the band even with the
// band tuned up to 24 kHz itself).
TEST (MetalBank, AboveFortyEightKilohertzHasTheFortyEightKilohertzBands)
{
    auto bands = [] (double sr, double pitch) {
        vx::MetalBank bank;
        bank.pitch = pitch;
        bank.prepare (sr);
        std::vector<float> low, high;
        for (int n = 0; n < (int) (0.1 * sr); ++n)
            bank.tick();
        for (int n = 0; n < (int) sr; ++n)
        {
            bank.tick();
            low.push_back (bank.out1), high.push_back (bank.out2);
        }
        using W = spectest::PowerSpectrum::Window;
        return std::make_pair (spectest::PowerSpectrum (low, sr, W::blackmanHarris),
                               spectest::PowerSpectrum (high, sr, W::blackmanHarris));
    };
    for (double pitch : { 1.0, 4.0 })
    {
        const auto ref = bands (48000.0, pitch);
        for (double sr : { 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 })
        {
            vx::MetalBank probe;
            probe.prepare (sr);
            EXPECT_EQ (probe.coreRate(), 48000.0) << sr;
            const auto b = bands (sr, pitch);
            for (double centre : spectest::octaveCentres (16000.0))
            {
                if (centre < 250.0 * pitch)
                    continue; // below the lowest square's pitch: nothing but leakage there
                const double hi = std::min (centre * 1.4142135623730951, 20000.0);
                const double lo = centre * 0.70710678118654752;
                EXPECT_NEAR (spectest::db10 (b.first.band (lo, hi) / ref.first.band (lo, hi)), 0.0, 0.1)
                    << "low band at " << sr << " Hz, pitch " << pitch << ", octave at " << centre << " Hz";
                EXPECT_NEAR (spectest::db10 (b.second.band (lo, hi) / ref.second.band (lo, hi)), 0.0, 0.1)
                    << "high band at " << sr << " Hz, pitch " << pitch << ", octave at " << centre << " Hz";
            }
            EXPECT_LT (spectest::db10 (b.second.band (24000.0, sr) / b.second.band (0.0, sr)), -50.0)
                << sr << " Hz, pitch " << pitch;
        }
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

//==============================================================================
// Tuned up, nothing folds back

namespace aliasing
{
// A steady stretch of one metal voice at the given tunings: its envelopes
// held at full level after the trigger, so its spectrum is lines at the
// harmonics of its squares and whatever folded back between them.
struct Steady
{
    std::vector<float> sound;
    std::vector<double> fundamentals;
};

Steady steady (int inst, double sr, float global, float cbTuning, float cyTone)
{
    auto kit = makeKit (sr);
    kit->setGlobalTune (global);
    kit->settings.cbTuning = cbTuning;
    kit->settings.cyTone = cyTone;
    kit->trigger (inst, false);
    kit->cb.decayFast = kit->cb.decaySlow = 1.0f;
    kit->cy.decayLow = kit->cy.decayMid = kit->cy.decaySizzle = 1.0f;
    kit->oh.envDecay = kit->ch.envDecay = 1.0f;
    renderSlot (*kit, inst, (int) (0.3 * sr)); // the filters settle
    Steady s;
    s.sound = renderSlot (*kit, inst, 1 << 16);
    if (inst == VxInst::CB)
        s.fundamentals = { kit->cb.osc1.inc * sr, kit->cb.osc2.inc * sr };
    else
        for (const auto& o : kit->metal.osc)
            s.fundamentals.push_back (o.inc * kit->metal.coreRate());
    return s;
}
} // namespace aliasing

// At 44.1 and 48 kHz, at every tuning from two octaves down to two octaves up
// (the cowbell's own tuning on top of the global one), less than a millionth
// of each metal voice's sound below 20 kHz lies off its squares' harmonics.
// (Plain edge corrections left up to a tenth there with the hats at +24.)
TEST (MetalAliasing, NoMetalVoiceFoldsBackAtAnyTuning)
{
    struct Case
    {
        const char* name;
        int inst;
        float cyTone;
        std::vector<float> cbTunings;
    };
    const Case cases[] = {
        { "cowbell", VxInst::CB, 0.5f, { -24.0f, 0.0f, 12.0f, 24.0f } },
        { "cymbal, tone 0", VxInst::CY, 0.0f, { 0.0f } },
        { "cymbal, tone 1", VxInst::CY, 1.0f, { 0.0f } },
        { "open hat", VxInst::OH, 0.5f, { 0.0f } },
        { "closed hat", VxInst::CH, 0.5f, { 0.0f } },
    };
    for (double sr : { 44100.0, 48000.0 })
        for (const auto& c : cases)
            for (float global : { -24.0f, 0.0f, 12.0f, 24.0f })
                for (float cb : c.cbTunings)
                {
                    const auto s = aliasing::steady (c.inst, sr, global, cb, c.cyTone);
                    const double off = spectest::db10 (spectest::offHarmonicShare (s.sound, sr, s.fundamentals, 6.0));
                    EXPECT_LE (off, -60.0) << c.name << " at " << sr << " Hz, global tune " << global
                                           << ", cowbell tuning " << cb;
                }
}
