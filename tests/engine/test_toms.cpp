// SPDX-License-Identifier: AGPL-3.0-or-later
// Toms and congas, measured from what they render: lengths, resting pitch,
// the glide after the strike, ring times, the tom's stick noise, and what a
// retrigger keeps.
#include "signal_measure.h"
#include "voice_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vxtest;

namespace
{

Hit drum (bool conga, int index, double sr = 48000.0, float tuning = 0.0f, double pitch = 1.0, float gain = 1.0f)
{
    Hit h { conga ? Sound::Conga : Sound::Tom };
    h.index = index;
    h.sampleRate = sr;
    h.tuning = tuning;
    h.pitch = pitch;
    h.gain = gain;
    return h;
}

std::vector<float> renderDrum (const Hit& h) { return renderCase (h, caseLength (h)); }

// Untuned pitch: the geometric mean of each drum's range.
double nominal (bool conga, int index)
{
    static const double tom[3] = { std::sqrt (80.0 * 100.0), std::sqrt (120.0 * 160.0), std::sqrt (165.0 * 220.0) };
    static const double cga[3] = { std::sqrt (165.0 * 220.0), std::sqrt (250.0 * 310.0), std::sqrt (370.0 * 455.0) };
    return conga ? cga[index] : tom[index];
}

double ringTime (bool conga, int index)
{
    static const double tom[3] = { 0.62, 0.5, 0.42 };
    static const double cga[3] = { 0.28, 0.22, 0.18 };
    return conga ? cga[index] : tom[index];
}

// Glide: the pitch starts sharp by `depth` and falls back with time constant tau.
struct Glide { double depth, tau; };
Glide glide (bool conga) { return conga ? Glide { 0.04, 0.02 } : Glide { 0.1, 0.06 }; }

// Mean pitch factor of the glide over [a, b] seconds.
double meanGlide (bool conga, double a, double b)
{
    const Glide g = glide (conga);
    return 1.0 + g.depth * g.tau * (std::exp (-a / g.tau) - std::exp (-b / g.tau)) / (b - a);
}

// Where the glide has settled to well under 0.02 %.
double settled (bool conga) { return conga ? 0.12 : 0.4; }

} // namespace

TEST (TomConga, LengthsDependOnDrumAndRateUnlessTunedFarDown)
{
    // Far down on tuning or global tune the ring may still be audible at the
    // usual end, and the drum rings on past it; untuned it ends on time.
    struct Case { bool conga; int index; double sr; int samples; };
    const Case cases[] = {
        { false, 0, 48000.0, 41089 }, { false, 1, 48000.0, 33601 }, { false, 2, 48000.0, 28609 },
        { true, 0, 48000.0, 19873 },  { true, 1, 48000.0, 16129 },
        // (0.18 * 1.3 + 0.05) * 48000 comes out a hair under 13632.
        { true, 2, 48000.0, 13632 },
        { false, 0, 44100.0, 37750 }, { false, 1, 44100.0, 30871 }, { false, 2, 44100.0, 26284 },
        { true, 0, 44100.0, 18258 },  { true, 1, 44100.0, 14818 },  { true, 2, 44100.0, 12525 },
    };
    for (const auto& c : cases)
        for (float tuning : { -24.0f, 0.0f, 24.0f })
            for (double pitch : { 0.25, 1.0, 4.0 })
            {
                const int length = caseLength (drum (c.conga, c.index, c.sr, tuning, pitch, 2.6f));
                if (tuning == 0.0f && pitch == 1.0)
                    EXPECT_EQ (length, c.samples);
                else
                    EXPECT_GE (length, c.samples);
                EXPECT_LT (length, 2 * c.samples) << (c.conga ? "conga " : "tom ") << c.index << " at " << c.sr
                                                  << ", tuning " << tuning << ", pitch " << pitch;
            }
}

TEST (TomConga, RestingPitchIsTheRangesGeometricMeanTimesTuning)
{
    struct Case { bool conga; int index; double sr; float tuning; double pitch; };
    const Case cases[] = {
        { false, 0, 48000.0, 0.0f, 1.0 },   { false, 1, 48000.0, 0.0f, 1.0 },  { false, 2, 48000.0, 0.0f, 1.0 },
        { true, 0, 48000.0, 0.0f, 1.0 },    { true, 1, 48000.0, 0.0f, 1.0 },   { true, 2, 48000.0, 0.0f, 1.0 },
        { false, 1, 44100.0, 12.0f, 1.0 },  { true, 2, 44100.0, -12.0f, 1.0 }, { false, 0, 48000.0, 0.0f, semis (7) },
        { true, 1, 48000.0, 5.0f, semis (-5) }, { false, 2, 96000.0, -19.0f, 2.0 },
    };
    for (const auto& c : cases)
    {
        const Hit h = drum (c.conga, c.index, c.sr, c.tuning, c.pitch);
        const auto x = renderDrum (h);
        const double measured = zeroCrossFreq (x, toSample (settled (c.conga), c.sr), (int) x.size(), c.sr);
        const double expected = nominal (c.conga, c.index) * semis (c.tuning) * c.pitch;
        EXPECT_NEAR (measured / expected, 1.0, 0.001)
            << (c.conga ? "conga " : "tom ") << c.index << ", tuning " << c.tuning << ", pitch " << c.pitch;
    }
}

TEST (TomConga, LowCongaAndHighTomShareAPitchButNotTheirSound)
{
    const auto lowConga = renderDrum (drum (true, 0));
    const auto hiTom = renderDrum (drum (false, 2));
    const double fc = zeroCrossFreq (lowConga, toSample (0.12, 48000.0), (int) lowConga.size(), 48000.0);
    const double ft = zeroCrossFreq (hiTom, toSample (0.4, 48000.0), (int) hiTom.size(), 48000.0);
    EXPECT_NEAR (fc, 190.526, 0.2);
    EXPECT_NEAR (ft, 190.526, 0.2);
    // The conga is the tighter skin: it rings 0.28 s against the tom's 0.42 s.
    EXPECT_LT (lowConga.size(), hiTom.size());
    const double rc = decayRateDb (lowConga, toSample (0.12, 48000.0), (int) lowConga.size(), 48000.0, 2048);
    const double rt = decayRateDb (hiTom, toSample (0.4, 48000.0), (int) hiTom.size(), 48000.0, 2048);
    EXPECT_NEAR (rc / rt, 0.42 / 0.28, 0.05);
}

TEST (TomConga, StrikeStartsSharpAndGlidesDown)
{
    // Mean pitch over an early window, against the pitch at rest.
    struct Case { bool conga; int index; double a, b; };
    const Case cases[] = {
        { false, 0, 0.06, 0.12 }, { false, 2, 0.03, 0.08 }, { false, 1, 0.1, 0.2 },
        { true, 0, 0.02, 0.06 },  { true, 2, 0.01, 0.04 },
    };
    for (const auto& c : cases)
    {
        const double sr = 48000.0;
        const auto x = renderDrum (drum (c.conga, c.index, sr));
        const double f = zeroCrossFreq (x, toSample (c.a, sr), toSample (c.b, sr), sr);
        const double rest = zeroCrossFreq (x, toSample (settled (c.conga), sr), (int) x.size(), sr);
        EXPECT_NEAR (f / rest, meanGlide (c.conga, c.a, c.b), 0.003)
            << (c.conga ? "conga " : "tom ") << c.index << " over " << c.a << ".." << c.b << " s";
    }
}

TEST (TomConga, RingTimeDependsOnTheDrumNotOnTuning)
{
    for (bool conga : { false, true })
        for (int index : { 0, 1, 2 })
            for (float tuning : { -12.0f, 0.0f, 12.0f })
            {
                const double sr = 48000.0;
                const auto x = renderDrum (drum (conga, index, sr, tuning));
                const double rate = decayRateDb (x, toSample (settled (conga), sr), (int) x.size(), sr, 2048);
                const double expected = -60.0 / ringTime (conga, index);
                EXPECT_NEAR (rate / expected, 1.0, 0.04)
                    << (conga ? "conga " : "tom ") << index << ", tuning " << tuning;
            }
}

TEST (TomConga, OnlyTheTomHasStickNoise)
{
    // Two voices that differ only in their noise generator's state: whatever
    // differs between their renders is noise.
    for (bool conga : { false, true })
    {
        const Hit h = drum (conga, 1);
        vx::TomConga a, b;
        a.index = b.index = h.index;
        b.noise = 0x2545F491u;
        a.prepare (h.sampleRate);
        b.prepare (h.sampleRate);
        triggerHit (a, h, 1.0f);
        triggerHit (b, h, 1.0f);
        const auto xa = renderHit (a, 1 << 20), xb = renderHit (b, 1 << 20);
        ASSERT_EQ (xa.size(), xb.size());
        double diff = 0.0;
        for (size_t i = 0; i < xa.size(); ++i) diff = std::fmax (diff, std::fabs (xa[i] - xb[i]));
        if (conga)
            EXPECT_EQ (diff, 0.0);
        else
            EXPECT_GT (diff, 0.01 * peakAbs (xa));
    }
}

namespace
{

// The stick noise of a tom hit, isolated: renders with different noise
// states minus the render with the default one, energies summed over pairs.
std::vector<double> noiseBlockEnergy (const Hit& h, int block, int blocks, std::vector<std::vector<float>>* parts)
{
    auto render = [&] (std::uint32_t seed) {
        vx::TomConga v;
        v.index = h.index;
        if (seed) v.noise = seed;
        v.prepare (h.sampleRate);
        triggerHit (v, h, h.gain);
        return renderHit (v, block * blocks);
    };
    const auto ref = render (0);
    std::vector<double> e ((size_t) blocks, 0.0);
    for (std::uint32_t seed : { 0x2545F491u, 0x1B873593u, 0xCC9E2D51u, 0x85EBCA6Bu, 0xC2B2AE35u, 0x27D4EB2Fu })
    {
        auto x = render (seed);
        for (size_t i = 0; i < x.size(); ++i) x[i] -= ref[i];
        for (int b = 0; b < blocks; ++b) e[(size_t) b] += energy (x, b * block, (b + 1) * block);
        if (parts) parts->push_back (x);
    }
    return e;
}

} // namespace

TEST (TomConga, StickNoiseFalls60DbIn50MsWhateverTheTuning)
{
    for (float tuning : { -12.0f, 0.0f, 12.0f })
        for (int index : { 0, 2 })
        {
            const double sr = 48000.0;
            const int block = 240; // 5 ms
            const auto e = noiseBlockEnergy (drum (false, index, sr, tuning), block, 12, nullptr);
            // Least-squares slope of the level from 5 ms to 60 ms.
            double st = 0, sl = 0, stt = 0, stl = 0;
            int count = 0;
            for (int b = 1; b < 12; ++b, ++count)
            {
                const double t = (b + 0.5) * block / sr, l = 10.0 * std::log10 (e[(size_t) b]);
                st += t; sl += l; stt += t * t; stl += t * l;
            }
            const double rate = (count * stl - st * sl) / (count * stt - st * st);
            EXPECT_NEAR (rate / (-60.0 / 0.05), 1.0, 0.08) << "tom " << index << ", tuning " << tuning;
        }
}

TEST (TomConga, StickNoiseBandFollowsThePitch)
{
    // The noise band sits at 2.6 times the drum's pitch, shaped by a fixed
    // 900 Hz low-pass; an octave up moves it up by nearly an octave.
    const double sr = 48000.0;
    auto centre = [&] (float tuning, double pitch) {
        std::vector<std::vector<float>> parts;
        const Hit h = drum (false, 0, sr, tuning, pitch);
        noiseBlockEnergy (h, 480, 6, &parts);
        LogSpectrum s;
        for (const auto& p : parts) addLogSpectrum (s, p, 0, (int) p.size(), sr, 40.0, 8000.0, 80, 1024);
        return s.logCentroid();
    };
    const double base = centre (0.0f, 1.0);
    EXPECT_NEAR (base / (2.6 * nominal (false, 0)), 1.0, 0.25);
    for (double up : { centre (12.0f, 1.0), centre (0.0f, 2.0) })
    {
        EXPECT_GT (up / base, 1.6);
        EXPECT_LT (up / base, 2.1);
    }
}

TEST (TomConga, CongaHitCutsTheTomsNoiseAtOnceAndKeepsItsRing)
{
    const double sr = 48000.0;
    const int k = 100; // the tom's noise is still loud here
    std::vector<std::vector<float>> after;
    for (std::uint32_t seed : { vx::kNoiseSeed, 0x2545F491u })
    {
        vx::TomConga v;
        v.index = 0;
        v.noise = seed;
        v.prepare (sr);
        triggerHit (v, drum (false, 0, sr), 1.0f);
        for (int i = 0; i < k; ++i) v.tick();
        triggerHit (v, drum (true, 0, sr), 1.0f);
        after.push_back (renderHit (v, 1 << 20));
    }
    ASSERT_EQ (after[0].size(), after[1].size());
    for (size_t i = 0; i < after[0].size(); ++i)
        ASSERT_EQ (after[0][i], after[1][i]) << "noise still audible " << i << " samples after the conga hit";

    // The conga started on a ringing resonator, unlike a fresh one.
    const auto fresh = renderDrum (drum (true, 0, sr));
    ASSERT_EQ (fresh.size(), after[0].size());
    double diff = 0.0;
    for (size_t i = 0; i < fresh.size(); ++i) diff = std::fmax (diff, std::fabs (fresh[i] - after[0][i]));
    EXPECT_GT (diff, 0.01 * peakAbs (fresh));
}

TEST (TomConga, RetriggerAddsANewStrikeToTheRingingResonator)
{
    // The resonator is linear, so a repeat is exactly: the new strike on a
    // silent resonator plus the old ring carried on under the new glide
    // (a copy hit with zero gain).
    struct Case { bool conga; int index; int at; };
    for (const Case c : { Case { false, 0, 1500 }, Case { true, 1, 700 }, Case { false, 2, 20 } })
    {
        const double sr = 48000.0;
        const Hit h = drum (c.conga, c.index, sr, 3.0f);
        vx::TomConga v;
        v.index = c.index;
        v.prepare (sr);
        triggerHit (v, h, 1.0f);
        for (int i = 0; i < c.at; ++i) v.tick();

        vx::TomConga silentStrike = v, emptyResonator = v;
        emptyResonator.body.ic1eq = emptyResonator.body.ic2eq = 0.0f;
        triggerHit (v, h, 1.8f);
        triggerHit (silentStrike, h, 0.0f);
        triggerHit (emptyResonator, h, 1.8f);
        const auto y = renderHit (v, 1 << 20);
        const auto ring = renderHit (silentStrike, 1 << 20);
        const auto strike = renderHit (emptyResonator, 1 << 20);
        ASSERT_EQ (y.size(), ring.size());
        ASSERT_EQ (y.size(), strike.size());
        EXPECT_GT (peakAbs (ring, 0, 100), 0.05) << "the old ring should still be audible";
        double worst = 0.0;
        for (size_t i = 0; i < y.size(); ++i) worst = std::fmax (worst, std::fabs (y[i] - (strike[i] + ring[i])));
        EXPECT_LT (worst, 1e-5 * peakAbs (y)) << (c.conga ? "conga " : "tom ") << c.index;
    }
}

TEST (TomConga, ExcitationScalesWithTheAccentGain)
{
    // Everything in the drum is linear in the strike, stick noise included.
    for (bool conga : { false, true })
    {
        const auto soft = renderDrum (drum (conga, 1, 48000.0, 0.0f, 1.0, 1.0f));
        const auto loud = renderDrum (drum (conga, 1, 48000.0, 0.0f, 1.0, 2.6f));
        ASSERT_EQ (soft.size(), loud.size());
        double worst = 0.0;
        for (size_t i = 0; i < soft.size(); ++i) worst = std::fmax (worst, std::fabs (loud[i] - 2.6f * soft[i]));
        EXPECT_LT (worst, 1e-5 * peakAbs (loud));
    }
}

namespace
{

// The drum's resonator as its formulas describe it, retuned afresh at every
// sample with SVF::set (std::tan).
struct PlainBody
{
    bool conga;
    double freq, q, sampleRate;
    float strike;
    int pulse;
    vx::SVF body;
    int n = 0;

    float tick()
    {
        const Glide g = glide (conga);
        body.set (freq * (1.0 + g.depth * std::exp (-(n / sampleRate) / g.tau)), q, sampleRate);
        return body.tick (n++ < pulse ? strike : 0.0f).bp;
    }
};

} // namespace

// The glide steps the resonator's coefficients between exact values a short
// stretch apart instead of working them out every sample. Through the strike
// and the glide, at the rates hosts run at and across the tuning range, for
// every drum, the resonator stays more than 60 dB below the plain formulas'
// (its states against theirs, relative to their peak), and so does a conga's
// sound (the resonator alone).
TEST (TomConga, GlideTracksTheExactCoefficients)
{
    for (double sr : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (float tuning : { -24.0f, -7.0f, 0.0f, 12.0f, 24.0f })
            for (bool conga : { false, true })
                for (int index : { 0, 1, 2 })
                {
                    const Hit h = drum (conga, index, sr, tuning, 1.0, 1.8f);
                    vx::TomConga v;
                    v.index = index;
                    v.prepare (sr);
                    v.pitch = h.pitch;
                    trigger (v, h.gain, [&] (vx::TomConga& d) { d.conga = conga; d.tuning = tuning; });
                    const double freq = nominal (conga, index) * std::pow (2.0, tuning / 12.0);
                    const double q = std::fmax (vx::ringQ (std::fmin (freq, 0.49 * sr), ringTime (conga, index)), 0.5);
                    PlainBody plain { conga, freq, q, sr, 1.4f * h.gain, std::max (1, (int) (0.001 * sr)) };

                    double peakState = 0.0, worstState = 0.0, peakOut = 0.0, worstOut = 0.0;
                    const int length = (int) ((conga ? 0.2 : 0.6) * sr); // well past the glide
                    for (int i = 0; i < length && v.active; ++i)
                    {
                        const double exact = plain.tick(), y = v.tick();
                        peakState = std::max ({ peakState, std::fabs ((double) plain.body.ic1eq), std::fabs ((double) plain.body.ic2eq) });
                        worstState = std::max ({ worstState, std::fabs ((double) v.body.ic1eq - plain.body.ic1eq),
                                                 std::fabs ((double) v.body.ic2eq - plain.body.ic2eq) });
                        peakOut = std::max (peakOut, std::fabs (exact));
                        worstOut = std::max (worstOut, std::fabs (y - exact));
                    }
                    const auto where = [&] {
                        return ::testing::Message() << (conga ? "conga " : "tom ") << index << " at " << sr << " Hz, tuning " << tuning;
                    };
                    ASSERT_GT (peakState, 0.01) << where();
                    EXPECT_LT (worstState, 1e-3 * peakState) << where();
                    if (conga)
                        EXPECT_LT (worstOut, 1e-3 * peakOut) << where();
                }
}
