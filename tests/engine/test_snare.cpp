// SPDX-License-Identifier: AGPL-3.0-or-later
// Snare drum, measured from what it renders: length, body pitches and ring,
// the snares' band, level and decay, and what tuning does and does not move.
#include "signal_measure.h"
#include "voice_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vxtest;

namespace
{

Hit snare (double sr, float tuning, float tone, float snappy, double pitch = 1.0, float gain = 1.0f)
{
    Hit h { Sound::Snare };
    h.sampleRate = sr;
    h.tuning = tuning;
    h.tone = tone;
    h.snappy = snappy;
    h.pitch = pitch;
    h.gain = gain;
    return h;
}

// A mode tuned to f that rings 60 dB down in T seconds sounds slightly below
// f while it rings freely: at f * sqrt(1 - 1 / 4Q^2), Q = pi f T / ln 1000.
double ringing (double f, double T)
{
    const double q = std::fmax (3.14159265358979 * f * T / 6.907755, 0.5);
    return f * std::sqrt (1.0 - 1.0 / (4.0 * q * q));
}

std::vector<float> renderSnare (const Hit& h) { return renderCase (h, caseLength (h)); }

// The snares alone: late in the hit the saturator is linear, so the snappy
// render minus the body-only render is what the snares add.
std::vector<float> snaresOnly (Hit h)
{
    const auto with = renderSnare (h);
    h.snappy = 0.0f;
    const auto without = renderSnare (h);
    std::vector<float> d (with.size());
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = with[i] - without[i];
    return d;
}

} // namespace

TEST (SnareDrum, LastsThePrescribedTimeWhateverTheSettings)
{
    struct Rate { double sr; int samples; };
    const Rate rates[] = { { 48000.0, 21601 }, { 44100.0, 19846 }, { 96000.0, 43201 }, { 8000.0, 3601 } };
    struct Setting { float tuning, tone, snappy; double pitch; float gain; };
    const Setting settings[] = { { 0.0f, 0.5f, 0.5f, 1.0, 1.0f },   { -24.0f, 0.0f, 1.0f, 0.25, 2.6f },
                                 { 24.0f, 1.0f, 0.0f, 4.0, 1.8f },  { 7.0f, 0.3f, 0.8f, semis (-5), 1.0f } };
    for (const auto& r : rates)
        for (const auto& s : settings)
        {
            const Hit h = snare (r.sr, s.tuning, s.tone, s.snappy, s.pitch, s.gain);
            // Except at 8 kHz with the drum tuned four octaves up, where its
            // modes sit at the filters' limit and ring on past the usual end.
            if (r.sr < 10000.0 && s.pitch > 1.0 && s.tuning > 0.0f)
                EXPECT_GT (caseLength (h), r.samples) << r.sr << " Hz, tuning " << s.tuning;
            else
                EXPECT_EQ (caseLength (h), r.samples) << r.sr << " Hz, tuning " << s.tuning;
        }
}

TEST (SnareDrum, BodyModesSitAnOctaveApartAndFollowTuningAndGlobalPitch)
{
    struct Case { double sr; float tuning; double pitch; double scale; };
    const Case cases[] = {
        { 48000.0, 0.0f, 1.0, 1.0 },
        { 44100.0, 0.0f, 1.0, 1.0 },
        { 48000.0, 12.0f, 1.0, 2.0 },
        { 48000.0, -7.0f, 1.0, semis (-7) },
        { 48000.0, -24.0f, 1.0, 0.25 },
        { 48000.0, 0.0f, semis (5), semis (5) },
        { 44100.0, 5.0f, semis (-5), 1.0 }, // tuning and global tune cancel
        { 96000.0, 24.0f, 1.0, 4.0 },
    };
    for (const auto& c : cases)
    {
        const auto x = renderSnare (snare (c.sr, c.tuning, 0.5f, 0.0f, c.pitch));
        const int from = toSample (0.04, c.sr), to = toSample (0.3, c.sr);
        const double f1 = 238.0 * c.scale, f2 = 476.0 * c.scale;
        const double m1 = peakFreq (x, from, to, c.sr, 0.75 * f1, 1.25 * f1);
        const double m2 = peakFreq (x, from, to, c.sr, 0.8 * f2, 1.2 * f2);
        EXPECT_NEAR (m1 / ringing (f1, 0.16), 1.0, 0.005) << "lower mode, tuning " << c.tuning << " pitch " << c.pitch;
        EXPECT_NEAR (m2 / ringing (f2, 0.11), 1.0, 0.005) << "upper mode, tuning " << c.tuning << " pitch " << c.pitch;
    }
}

TEST (SnareDrum, BodyRingTimeDoesNotDependOnTuning)
{
    // Late in the hit the lower mode (60 dB in 0.16 s) dominates the body.
    for (float tuning : { -12.0f, 0.0f, 12.0f })
        for (double sr : { 48000.0, 44100.0 })
        {
            const auto x = renderSnare (snare (sr, tuning, 0.0f, 0.0f));
            const double rate = decayRateDb (x, toSample (0.15, sr), toSample (0.45, sr), sr, 2048);
            EXPECT_NEAR (rate, -60.0 / 0.16, 0.05 * 60.0 / 0.16) << "tuning " << tuning << " at " << sr;
        }
}

TEST (SnareDrum, SnaresIgnoreTuningAndGlobalPitch)
{
    const double sr = 48000.0;
    const int from = toSample (0.2, sr), to = toSample (0.45, sr);
    const auto ref = snaresOnly (snare (sr, 0.0f, 0.5f, 1.0f));
    const double refPeak = peakAbs (ref, from, to);
    ASSERT_GT (refPeak, 1e-6);

    struct Case { float tuning; double pitch; };
    for (const Case c : { Case { -24.0f, 1.0 }, Case { 12.0f, 1.0 }, Case { 0.0f, 4.0 }, Case { 7.0f, semis (-9) } })
    {
        const auto d = snaresOnly (snare (sr, c.tuning, 0.5f, 1.0f, c.pitch));
        double worst = 0.0;
        for (int i = from; i < to; ++i)
            worst = std::fmax (worst, std::fabs (d[(size_t) i] - ref[(size_t) i]));
        EXPECT_LT (worst, 1e-3 * refPeak) << "tuning " << c.tuning << " pitch " << c.pitch;
    }
}

TEST (SnareDrum, SnaresFall60DbIn240MsAndScaleWithSnappy)
{
    for (double sr : { 48000.0, 44100.0, 96000.0 })
    {
        const int from = toSample (0.2, sr), to = toSample (0.45, sr);
        const auto full = snaresOnly (snare (sr, 0.0f, 0.5f, 1.0f));
        EXPECT_NEAR (decayRateDb (full, from, to, sr, toSample (0.01, sr)), -60.0 / 0.24, 0.05 * 60.0 / 0.24) << sr;

        const auto quarter = snaresOnly (snare (sr, 0.0f, 0.5f, 0.25f));
        EXPECT_NEAR (std::sqrt (energy (quarter, from, to) / energy (full, from, to)), 0.25, 0.002) << sr;
    }
}

TEST (SnareDrum, SnappyZeroLeavesOnlyTheBody)
{
    // Without snares the noise generator's state must not matter at all.
    for (float snappy : { 0.0f, 0.3f })
    {
        Hit h = snare (48000.0, 3.0f, 0.7f, snappy);
        vx::SnareDrum a, b;
        b.noise = 0x12345678u;
        a.prepare (h.sampleRate);
        b.prepare (h.sampleRate);
        triggerHit (a, h, 1.0f);
        triggerHit (b, h, 1.0f);
        const auto xa = renderHit (a, 30000), xb = renderHit (b, 30000);
        ASSERT_EQ (xa.size(), xb.size());
        double diff = 0.0;
        for (size_t i = 0; i < xa.size(); ++i)
            diff = std::fmax (diff, std::fabs (xa[i] - xb[i]));
        if (snappy == 0.0f)
            EXPECT_EQ (diff, 0.0);
        else
            EXPECT_GT (diff, 0.01);
    }
}

TEST (SnareDrum, ToneOpensTheSnareBandUpwardsOnly)
{
    // Snare band: 1100 Hz up to 5200 Hz (tone 0) or 12200 Hz (tone 1).
    const double sr = 48000.0;
    const int from = toSample (0.15, sr), to = toSample (0.45, sr);
    const auto darkSnares = snaresOnly (snare (sr, 0.0f, 0.0f, 1.0f));
    const auto brightSnares = snaresOnly (snare (sr, 0.0f, 1.0f, 1.0f));
    auto spectrum = [&] (const std::vector<float>& x) {
        LogSpectrum s;
        addLogSpectrum (s, x, from, to, sr, 100.0, 22000.0, 90, 1024);
        return s;
    };
    const LogSpectrum dark = spectrum (darkSnares), bright = spectrum (brightSnares);

    // Little below the high-pass, and the same below it for both tones (the
    // two renders share their noise).
    EXPECT_LT (dark.shareBelow (550.0), 0.04);
    EXPECT_LT (bright.shareBelow (550.0), 0.04);
    double lowDark = 0.0, lowBright = 0.0;
    for (double f = 300.0; f <= 800.0; f += 50.0)
    {
        lowDark += tonePower (darkSnares, from, to, f, sr);
        lowBright += tonePower (brightSnares, from, to, f, sr);
    }
    EXPECT_NEAR (lowBright / lowDark, 1.0, 0.1);
    // The top of the band moves up by about 12200 / 5200.
    const double ratio = bright.quantile (0.9) / dark.quantile (0.9);
    EXPECT_GT (ratio, 1.6);
    EXPECT_LT (ratio, 2.8);
    EXPECT_LT (1.0 - bright.shareBelow (8000.0), 0.5);
    EXPECT_GT (1.0 - bright.shareBelow (8000.0), 3.0 * (1.0 - dark.shareBelow (8000.0)));
}

TEST (SnareDrum, ToneShiftsTheBodyTowardsTheUpperMode)
{
    const double sr = 48000.0;
    const int from = toSample (0.03, sr), to = toSample (0.1, sr);
    auto upperOverLower = [&] (float tone) {
        const auto x = renderSnare (snare (sr, 0.0f, tone, 0.0f));
        return tonePower (x, from, to, 476.0, sr) / tonePower (x, from, to, 238.0, sr);
    };
    const double dark = upperOverLower (0.0f), mid = upperOverLower (0.5f), bright = upperOverLower (1.0f);
    EXPECT_LT (dark, mid);
    EXPECT_LT (mid, bright);
    // Mode weights 0.45/1.15 at tone 0 and 1.1/0.6 at tone 1: a power ratio of
    // (1.1/0.6)^2 / (0.45/1.15)^2 = 22 between the extremes (before saturation).
    EXPECT_GT (bright / dark, 15.0);
    EXPECT_LT (bright / dark, 30.0);
}

TEST (SnareDrum, RetriggerKeepsTheBodyRingingAndPrepareSilencesIt)
{
    const double sr = 48000.0;
    const Hit h = snare (sr, 0.0f, 0.5f, 0.0f);
    const auto single = renderSnare (h);

    // Retrigger where the first hit is loud.
    int k = toSample (0.02, sr);
    for (int i = k; i < k + 200; ++i)
        if (std::fabs (single[(size_t) i]) > std::fabs (single[(size_t) k])) k = i;
    ASSERT_GT (std::fabs (single[(size_t) k]), 0.05);

    vx::SnareDrum v;
    v.prepare (sr);
    triggerHit (v, h, 1.0f);
    for (int i = 0; i < k; ++i) v.tick();
    vx::SnareDrum cleared = v;

    triggerHit (v, h, 1.0f);
    const auto again = renderHit (v, 30000);
    // No click: the new hit's first sample continues the old ring.
    EXPECT_NEAR (again[0], single[(size_t) k], 0.1 * std::fabs (single[(size_t) k]));
    // The repeat is the new hit on top of the old ring, not a fresh hit.
    double diff = 0.0;
    for (size_t i = 0; i < 2000; ++i) diff = std::fmax (diff, std::fabs (again[i] - single[i]));
    EXPECT_GT (diff, 0.05);

    // A new sample rate (even the same one) starts the body from silence.
    cleared.prepare (sr);
    triggerHit (cleared, h, 1.0f);
    const auto fresh = renderHit (cleared, 30000);
    ASSERT_EQ (fresh.size(), single.size());
    for (size_t i = 0; i < fresh.size(); ++i)
        ASSERT_EQ (fresh[i], single[i]) << i;
}

TEST (SnareDrum, AccentGainRaisesTheStrike)
{
    const double sr = 48000.0;
    const int early = toSample (0.03, sr);
    for (float snappy : { 0.0f, 1.0f })
    {
        const auto soft = renderSnare (snare (sr, 0.0f, 0.5f, snappy, 1.0, 1.0f));
        const auto loud = renderSnare (snare (sr, 0.0f, 0.5f, snappy, 1.0, 2.6f));
        // The saturator keeps the accented peak below 1 / 1.1 ...
        EXPECT_LE (peakAbs (loud), 1.0 / 1.1 + 1e-6);
        // ... while the accented strike carries clearly more energy.
        EXPECT_GT (energy (loud, 0, early), 1.5 * energy (soft, 0, early)) << snappy;
    }
}
