// SPDX-License-Identifier: AGPL-3.0-or-later
// Rim shot/claves and hand clap/maracas, measured from what they render:
// lengths, resonances and decays, the clap's bursts and tail, the maracas'
// fade-in, and what the global pitch moves.
#include "signal_measure.h"
#include "voice_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vxtest;

namespace
{

Hit hit (Sound s, double sr = 48000.0, double pitch = 1.0, float gain = 1.0f)
{
    Hit h { s };
    h.sampleRate = sr;
    h.pitch = pitch;
    h.gain = gain;
    return h;
}

std::vector<float> renderOne (const Hit& h) { return renderCase (h, caseLength (h)); }

// Burst shape of the clap as described: three falling 10.5 ms ramps from
// 0, 10.5 and 21 ms, nothing from 31.5 ms on.
double burstShape (int n, double sr)
{
    const double t = n / sr;
    double b = 0.0;
    for (double s : { 0.0, 0.0105, 0.021 })
        if (t - s >= 0.0 && t - s < 0.0105) b = 1.0 - (t - s) / 0.0105;
    return b;
}

// Renders a clap on one voice, triggering it at each of the given samples.
std::vector<float> clapHits (double sr, std::vector<int> at, int samples)
{
    vx::ClapMaracas v;
    v.prepare (sr);
    std::vector<float> out ((size_t) samples, 0.0f);
    for (int i = 0; i < samples; ++i)
    {
        for (int a : at)
            if (a == i) triggerHit (v, hit (Sound::Clap, sr), 1.0f);
        if (v.active) out[(size_t) i] = v.tick();
    }
    return out;
}

// Two renders that share their noise and filter states differ only by their
// envelopes, so where both are well above zero their sample ratio is the
// ratio of their envelopes, free of noise.
struct Ratio
{
    const std::vector<float>& num;
    const std::vector<float>& den;
    double floor;
    bool usable (int i) const { return std::fabs (den[(size_t) i]) > floor && std::fabs (num[(size_t) i]) > floor; }
    double at (int i) const { return num[(size_t) i] / (double) den[(size_t) i]; }
};

} // namespace

// Fixed per sound and rate, except the claves two octaves down: its ring,
// damped for its own pitch, lasts four times as long and goes on past 0.12 s,
// and the claves at 8 kHz, whose ring the low rate's filter stretches.
TEST (RimClapLengths, FixedPerSoundAndRate)
{
    struct Case { Sound s; double sr; int samples; };
    const Case cases[] = {
        { Sound::RimShot, 48000.0, 5761 }, { Sound::Claves, 48000.0, 5761 },  { Sound::Maracas, 48000.0, 5761 },
        { Sound::Clap, 48000.0, 24001 },   { Sound::RimShot, 44100.0, 5293 }, { Sound::Claves, 44100.0, 5293 },
        { Sound::Maracas, 44100.0, 5293 }, { Sound::Clap, 44100.0, 22051 },   { Sound::Clap, 96000.0, 48001 },
        { Sound::Claves, 8000.0, 961 },
    };
    for (const auto& c : cases)
        for (double pitch : { 0.25, 1.0, 4.0 })
            for (float gain : { 1.0f, 2.6f })
            {
                const int length = caseLength (hit (c.s, c.sr, pitch, gain));
                if (c.s == Sound::Claves && (pitch < 1.0 || c.sr < 10000.0))
                    EXPECT_GT (length, c.samples) << "claves at " << c.sr;
                else
                    EXPECT_EQ (length, c.samples) << soundName (c.s) << " at " << c.sr << ", pitch " << pitch;
            }
}

TEST (Claves, RingAt2500HzTimesTheGlobalPitch)
{
    struct Case { double sr, pitch; };
    for (const Case c : { Case { 48000.0, 1.0 }, Case { 44100.0, 1.0 }, Case { 48000.0, semis (7) },
                          Case { 96000.0, 0.5 }, Case { 44100.0, semis (-3) } })
    {
        const auto x = renderOne (hit (Sound::Claves, c.sr, c.pitch));
        const double f = zeroCrossFreq (x, toSample (0.005, c.sr), toSample (0.1, c.sr), c.sr);
        EXPECT_NEAR (f / (2500.0 * c.pitch), 1.0, 0.002) << c.sr << " Hz, pitch " << c.pitch;
    }
}

TEST (Claves, DecayComesFromTheResonatorAlone)
{
    // The resonator rings 60 dB down in 0.06 s at 2500 Hz and keeps its
    // damping when retuned, so it rings for the same number of cycles. An
    // envelope (0.08 s) on top would make it fall 1750 dB/s instead of 1000.
    struct Case { double sr, pitch; };
    for (const Case c : { Case { 48000.0, 1.0 }, Case { 44100.0, 0.5 }, Case { 96000.0, semis (5) } })
    {
        const auto x = renderOne (hit (Sound::Claves, c.sr, c.pitch));
        const double rate = decayRateDb (x, toSample (0.01, c.sr), toSample (0.11, c.sr), c.sr, toSample (0.004, c.sr));
        EXPECT_NEAR (rate / (-60.0 / 0.06 * c.pitch), 1.0, 0.03) << c.sr << " Hz, pitch " << c.pitch;
    }
}

TEST (Claves, RetriggerAddsToTheRingExactly)
{
    // Without an envelope the claves are a linear filter: a second strike k
    // samples later sounds as the first hit plus a copy delayed by k.
    for (int k : { 48, 400, 2000 }) // from the end of the first 1 ms strike on
    {
        Hit h = hit (Sound::Claves, 48000.0, 1.0, 1.8f);
        const auto single = renderOne (h);
        h.retriggerAt = k;
        h.retriggerGain = 1.8f;
        const auto twice = renderCase (h, (int) single.size());
        double worst = 0.0;
        for (size_t i = 0; i < single.size(); ++i)
        {
            const double expected = single[i] + (i >= (size_t) k ? single[i - (size_t) k] : 0.0f);
            worst = std::fmax (worst, std::fabs (twice[i] - expected));
        }
        EXPECT_LT (worst, 1e-5 * peakAbs (single)) << "second strike at " << k;
    }
}

TEST (RimShot, TwoResonancesFollowTheGlobalPitch)
{
    for (double pitch : { 1.0, semis (5), semis (-12) })
    {
        const double sr = 48000.0;
        const auto x = renderOne (hit (Sound::RimShot, sr, pitch));
        const int from = toSample (0.002, sr), to = toSample (0.04, sr);
        const double lo = 455.0 * pitch, hi = 1667.0 * pitch;
        EXPECT_NEAR (peakFreq (x, from, to, sr, 0.7 * lo, 1.4 * lo) / lo, 1.0, 0.015) << pitch;
        EXPECT_NEAR (peakFreq (x, from, to, sr, 0.8 * hi, 1.25 * hi) / hi, 1.0, 0.015) << pitch;
    }
}

TEST (RimShot, EnvelopeShortensItBeyondTheResonators)
{
    // Late in the hit the 455 Hz mode (60 dB in 0.03 s) dominates; the
    // envelope (0.035 s) multiplies onto it.
    for (double sr : { 48000.0, 44100.0 })
    {
        const auto x = renderOne (hit (Sound::RimShot, sr));
        const double rate = decayRateDb (x, toSample (0.01, sr), toSample (0.05, sr), sr, toSample (0.004, sr));
        EXPECT_NEAR (rate / -(60.0 / 0.03 + 60.0 / 0.035), 1.0, 0.03) << sr;
    }
}

TEST (RimShot, SaturationKeepsTheAccentedHitBounded)
{
    const auto soft = renderOne (hit (Sound::RimShot, 48000.0, 1.0, 1.0f));
    const auto loud = renderOne (hit (Sound::RimShot, 48000.0, 1.0, 2.6f));
    EXPECT_GT (peakAbs (loud), peakAbs (soft));
    EXPECT_LT (peakAbs (loud), 1.5 * peakAbs (soft)); // far less than 2.6 times
    EXPECT_LT (peakAbs (loud), 1.2);                  // tanh * 0.6, plus the high-pass's overshoot
}

TEST (HandClap, ThreeFallingBurstsThenTheTail)
{
    // A clap repeated D samples into a first one (both bursts-only there)
    // shows the ratio of the burst shapes at offsets D apart; from D + tail
    // start on, both are tail-only and their ratio is constant.
    struct Case { double sr; int second, third, tailStart; };
    for (const Case c : { Case { 48000.0, 504, 1008, 1512 }, Case { 44100.0, 464, 927, 1390 },
                          Case { 96000.0, 1008, 2016, 3024 } })
    {
        // Where that shape starts its bursts and ends the last one.
        for (int start : { c.second, c.third })
        {
            EXPECT_GT (burstShape (start, c.sr), 0.99) << c.sr << " Hz, burst at " << start;
            EXPECT_LT (burstShape (start - 1, c.sr), 0.01) << c.sr << " Hz, burst at " << start;
        }
        EXPECT_LT (burstShape (c.tailStart, c.sr), 1e-9) << c.sr;
        EXPECT_GT (burstShape (c.tailStart - 1, c.sr), 1e-5) << c.sr;

        const int D = toSample (0.00525, c.sr); // half a burst
        const int len = D + toSample (0.2, c.sr);
        const auto first = clapHits (c.sr, { 0 }, len);
        const auto again = clapHits (c.sr, { 0, D }, len);
        EXPECT_NE (first[0], 0.0f) << "the first burst starts at once";
        const Ratio r { again, first, 1e-4 * peakAbs (first) };

        // The repeat finds the burst band full of noise and fades its first
        // burst in over the restart ramp; the shapes hold from there on.
        const int fade = (int) (vx::RestartRamp::kSeconds * c.sr);
        int checked = 0;
        for (int n = D + fade; n < c.tailStart; ++n)
        {
            if (! r.usable (n)) continue;
            const double expected = burstShape (n - D, c.sr) / burstShape (n, c.sr);
            ASSERT_NEAR (r.at (n) / expected, 1.0, 1e-3) << c.sr << " Hz, sample " << n;
            ++checked;
        }
        EXPECT_GT (checked, (c.tailStart - D) * 9 / 10);

        const int tail = D + c.tailStart;
        const double steady = r.at (tail);
        for (int n = tail; n < len; ++n)
        {
            if (r.usable (n)) { ASSERT_NEAR (r.at (n) / steady, 1.0, 1e-4) << c.sr << " Hz, sample " << n; }
        }
        // One sample earlier the repeat was still in its last burst.
        EXPECT_GT (std::fabs (r.at (tail - 1) / steady - 1.0), 0.01);
        // The constant is the tail envelope of the first clap, D samples ahead.
        EXPECT_NEAR (20.0 * std::log10 (steady), 60.0 * D / (0.2 * c.sr), 0.01);
    }
}

TEST (HandClap, TailFalls60DbIn200Ms)
{
    for (double sr : { 48000.0, 44100.0 })
    {
        const auto x = renderOne (hit (Sound::Clap, sr));
        const double rate = decayRateDb (x, toSample (0.04, sr), toSample (0.48, sr), sr, toSample (0.02, sr));
        EXPECT_NEAR (rate / (-60.0 / 0.2), 1.0, 0.05) << sr;
    }
}

TEST (HandClap, RetriggerInTheTailRestartsBurstsAndTail)
{
    const double sr = 48000.0;
    const int k = 9600; // 0.2 s: the first tail has fallen 60 dB
    const int len = k + 24001;
    const auto once = clapHits (sr, { 0 }, len);
    const auto twice = clapHits (sr, { 0, k }, len);
    const auto thrice = clapHits (sr, { 0, k, k + 252 }, len);

    // Bursts again: the third hit against the second shows the burst shapes.
    const Ratio bursts { thrice, twice, 1e-4 * peakAbs (twice) };
    // (after the third hit's restart fade-in)
    for (int n = k + 252 + (int) (vx::RestartRamp::kSeconds * sr); n < k + 1512; ++n)
    {
        if (bursts.usable (n))
        {
            ASSERT_NEAR (bursts.at (n) / (burstShape (n - k - 252, sr) / burstShape (n - k, sr)), 1.0, 1e-3) << n;
        }
    }

    // The tail restarts from full level 31.5 ms after the repeat: from there
    // on the repeat is the first tail scaled by a constant.
    const Ratio tail { twice, once, 1e-4 * peakAbs (once, k, len) };
    const double steady = tail.at (k + 1512);
    for (int n = k + 1512; n < 24001; ++n)
    {
        if (tail.usable (n)) { ASSERT_NEAR (tail.at (n) / steady, 1.0, 1e-4) << n; }
    }
    EXPECT_NEAR (20.0 * std::log10 (steady), 60.0 * k / (0.2 * sr), 0.01);
    EXPECT_NE (twice[(size_t) len - 1], 0.0f); // the repeat lasts its full 0.5 s
}

TEST (HandClap, BandsFollowTheGlobalPitch)
{
    // Bursts around 1050 Hz, tail around 1150 Hz (times the global pitch),
    // averaged over several hits. (Lower down, the bursts' 95 Hz rhythm
    // smears their short spectrum too much to find the band's centre.)
    const double sr = 48000.0;
    for (double pitch : { 1.0, semis (7), 2.0, 0.5 })
    {
        const Hit h = hit (Sound::Clap, sr, pitch);
        vx::ClapMaracas v;
        v.prepare (sr);
        LogSpectrum bursts, tail;
        for (int rep = 0; rep < 12; ++rep)
        {
            triggerHit (v, h, 1.0f);
            const auto x = renderHit (v, 1 << 20);
            addLogSpectrum (bursts, x, 0, 1512, sr, 1050.0 * pitch / 8, 1050.0 * pitch * 8, 60, 512);
            addLogSpectrum (tail, x, 1512, 1512 + 9600, sr, 1150.0 * pitch / 8, 1150.0 * pitch * 8, 60, 1024);
        }
        if (pitch >= 1.0) { EXPECT_NEAR (bursts.logCentroid() / (1050.0 * pitch), 1.0, 0.08) << pitch; }
        EXPECT_NEAR (tail.logCentroid() / (1150.0 * pitch), 1.0, 0.08) << pitch;
    }
}

TEST (Maracas, FadeInOver1point5MsThenOnlyTheEnvelope)
{
    // A maracas hit repeated D samples into a first one shares its noise and
    // filter with the first; their ratio is the fade-in (times the envelope
    // that restarted D samples later).
    struct Case { double sr; float fade; };
    for (const Case c : { Case { 48000.0, 72.0f }, Case { 44100.0, 66.15f } })
    {
        const int D = 300;
        Hit h = hit (Sound::Maracas, c.sr, 1.0, 1.8f);
        const auto first = renderOne (h);
        EXPECT_EQ (first[0], 0.0f);
        h.retriggerAt = D;
        h.retriggerGain = h.gain;
        const auto both = renderCase (h, (int) first.size());
        EXPECT_EQ (both[(size_t) D], 0.0f);

        std::vector<double> ratio;
        for (int j = 0; j < 400; ++j)
            ratio.push_back (both[(size_t) (D + j)] / (double) first[(size_t) (D + j)]);
        const double plateau = ratio[399];
        const double peak = peakAbs (first);
        for (int j = 1; j < 400; ++j)
        {
            if (std::fabs (first[(size_t) (D + j)]) < 1e-3 * peak) continue; // ratio meaningless there
            const double fade = std::fmin (j / (double) c.fade, 1.0);
            ASSERT_NEAR (ratio[(size_t) j] / plateau, fade, 2e-4) << c.sr << " Hz, sample " << j;
        }
        // The plateau is the envelope restarted D samples later: 60 dB in 45 ms.
        EXPECT_NEAR (20.0 * std::log10 (plateau), 60.0 * D / (0.045 * c.sr), 0.01);
    }
}

// Above 48 kHz the maracas are made at 48 kHz and carried to the rate: a hit
// at 96 or 192 kHz passes through every sample of the same hit at 48 kHz (its
// fade-in and envelope included), and a repeat starts again from silence.
TEST (Maracas, Above48kHzTheyAreThe48kHzMaracasCarriedToTheRate)
{
    const auto at48 = renderOne (hit (Sound::Maracas, 48000.0, 1.0, 1.8f));
    const double peak = peakAbs (at48);
    for (int ratio : { 2, 4 })
    {
        const double sr = 48000.0 * ratio;
        Hit h = hit (Sound::Maracas, sr, 1.0, 1.8f);
        const auto y = renderOne (h);
        ASSERT_GE (y.size(), (size_t) ratio * (at48.size() - 1)) << sr;
        double worst = 0.0;
        for (size_t k = 0; k < at48.size(); ++k)
            worst = std::max (worst, (double) std::fabs (y[k * (size_t) ratio] - at48[k]));
        EXPECT_LT (worst, 1e-6 * peak) << sr << " Hz";
        // In between lie the 48 kHz sound's own values, not a louder one.
        EXPECT_LT (peakAbs (y), 1.25 * peak) << sr << " Hz";

        const int D = 300 * ratio;
        h.retriggerAt = D;
        h.retriggerGain = h.gain;
        const auto both = renderCase (h, D + 2000);
        EXPECT_LT (std::fabs (both[(size_t) D]), 1e-6 * peak) << sr << " Hz";
        EXPECT_GT (peakAbs (std::vector<float> (both.begin() + D, both.end())), 0.3 * peak) << sr << " Hz";
    }
}

TEST (Maracas, HighPassedNoiseFollowingTheGlobalPitch)
{
    const double sr = 48000.0;
    auto spectrum = [&] (double pitch) {
        const Hit h = hit (Sound::Maracas, sr, pitch);
        vx::ClapMaracas v;
        v.prepare (sr);
        LogSpectrum s;
        for (int rep = 0; rep < 8; ++rep)
        {
            triggerHit (v, h, 1.0f);
            const auto x = renderHit (v, 1 << 20);
            addLogSpectrum (s, x, 0, (int) x.size(), sr, 100.0, 23000.0, 80, 512);
        }
        return s;
    };
    const LogSpectrum normal = spectrum (1.0), low = spectrum (0.5);
    EXPECT_LT (normal.shareBelow (2000.0), 0.03);
    EXPECT_GT (low.shareBelow (2000.0), normal.shareBelow (2000.0));
    // Corner: where the level first comes within 3 dB of the top octave's.
    EXPECT_NEAR (normal.edgeBelow (11000.0, 22000.0, 0.5) / 5000.0, 1.0, 0.1);
    EXPECT_NEAR (low.edgeBelow (11000.0, 22000.0, 0.5) / 2500.0, 1.0, 0.1);
}

TEST (Maracas, DecaysByItsEnvelope)
{
    for (double sr : { 48000.0, 44100.0 })
    {
        const auto x = renderOne (hit (Sound::Maracas, sr));
        const double rate = decayRateDb (x, toSample (0.005, sr), toSample (0.115, sr), sr, toSample (0.005, sr));
        EXPECT_NEAR (rate / (-60.0 / 0.045), 1.0, 0.05) << sr;
    }
}
