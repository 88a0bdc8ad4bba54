// SPDX-License-Identifier: AGPL-3.0-or-later
// The rim shot sounds from the sample it is struck on, from rest and struck
// again while it still rings, although its rings and saturator run at four
// times the rate behind linear-phase low-passes: nothing of the new hit
// before its sample, and from there on the hit as a band-limited rim shot
// without any delay makes it.
#include "kit_measure.h"
#include "rim_reference.h"
#include "voice_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

using rimtest::Strike;

namespace
{

// The voice struck as listed, ticked the way the kit ticks it (0 while it is
// silent).
std::vector<float> renderVoice (double sr, double semitones, const std::vector<Strike>& strikes, int samples)
{
    vx::RimClave v;
    v.prepare (sr);
    vxtest::Hit h { vxtest::Sound::RimShot };
    h.sampleRate = sr;
    h.pitch = vxtest::semis (semitones);
    std::vector<float> y ((size_t) samples, 0.0f);
    size_t next = 0;
    for (int i = 0; i < samples; ++i)
    {
        while (next < strikes.size() && strikes[next].at == i)
            vxtest::triggerHit (v, h, strikes[next++].gain);
        if (v.active)
            y[(size_t) i] = v.tick();
    }
    return y;
}

std::vector<float> minus (const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> d (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        d[i] = a[i] - b[i];
    return d;
}

double energy (const std::vector<float>& x, int from, int count)
{
    double e = 0.0;
    for (int i = from; i < from + count; ++i)
        e += (double) x[(size_t) i] * x[(size_t) i];
    return e;
}

// Where the cross-correlation of x against ref over [from, from + count)
// peaks, within `reach` samples either way, to a fraction of a sample
// (parabola through the best lag and its neighbours). Positive: x lags.
double correlationPeak (const std::vector<float>& x, const std::vector<float>& ref, int from, int count, int reach)
{
    const auto at = [&] (int lag) {
        double c = 0.0;
        for (int i = from; i < from + count; ++i)
        {
            const int j = i - lag;
            if (j >= 0 && j < (int) ref.size())
                c += (double) x[(size_t) i] * ref[(size_t) j];
        }
        return c;
    };
    int best = -reach;
    double bestC = at (best);
    for (int lag = -reach + 1; lag <= reach; ++lag)
    {
        const double c = at (lag);
        if (c > bestC) bestC = c, best = lag;
    }
    const double l = at (best - 1), r = at (best + 1);
    const double curve = l - 2.0 * bestC + r;
    return best + (curve < 0.0 ? 0.5 * (l - r) / curve : 0.0);
}

struct Case
{
    const char* what;
    double sr;
    double semitones;
    std::vector<Strike> strikes; // the last one is the strike under test
};

const Case kCases[] = {
    { "from rest, a fresh voice", 48000.0, 0.0, { { 37, 1.0f } } },
    { "from rest, accented, tuned up", 44100.0, 24.0, { { 500, 2.6f } } },
    { "from rest after a hit that has ended", 44100.0, 12.0, { { 0, 1.8f }, { 8000, 1.0f } } },
    { "7 ms into a ringing hit", 48000.0, 0.0, { { 0, 1.0f }, { 336, 1.8f } } },
    { "7 ms into a ringing hit, tuned down", 44100.0, -12.0, { { 0, 1.8f }, { 309, 1.0f } } },
    { "40 ms into a ringing hit", 44100.0, 0.0, { { 0, 1.8f }, { 1764, 1.0f } } },
    { "40 ms into a ringing hit, tuned up", 48000.0, 24.0, { { 0, 1.0f }, { 1920, 1.0f } } },
    { "5 samples into a hit (a flam)", 48000.0, 0.0, { { 0, 1.0f }, { 5, 1.0f } } },
    { "7 ms after a second strike", 48000.0, 7.0, { { 0, 1.0f }, { 1920, 1.0f }, { 2256, 2.6f } } },
};

} // namespace

// For every case: the renders with and without the strike under test agree
// to the bit before its sample. What the strike adds from its sample on (the
// difference of the two) lines up with what it adds to the plain rim shot
// made at four times the rate and brought down without delay, with the same
// energy over its first 64 samples and the same shape over those and over
// its first 20 ms.
TEST (RimShotTiming, EveryHitSoundsFromItsTriggerSample)
{
    for (const auto& c : kCases)
    {
        const int k = c.strikes.back().at;
        const int window = (int) (0.02 * c.sr);
        const int len = k + window + 64;
        std::vector<Strike> before (c.strikes.begin(), c.strikes.end() - 1);
        const double pitch = vxtest::semis (c.semitones);

        const auto with = renderVoice (c.sr, c.semitones, c.strikes, len);
        const auto without = renderVoice (c.sr, c.semitones, before, len);
        for (int i = 0; i < k; ++i)
            ASSERT_EQ (with[(size_t) i], without[(size_t) i]) << c.what << ": sample " << i << ", " << k - i
                                                                << " before the strike";

        const auto added = minus (with, without);
        const auto plainAdded = minus (rimtest::renderPlainBandLimited (c.sr, pitch, c.strikes, len),
                                       rimtest::renderPlainBandLimited (c.sr, pitch, before, len));

        const double lag = correlationPeak (added, plainAdded, k, window, 32);
        const double onsetDb = 10.0 * std::log10 (energy (added, k, 64) / energy (plainAdded, k, 64));
        // The difference against what the strike adds, over `count` samples
        // from the strike, in dB of the latter.
        const auto differenceDb = [&] (int count) {
            double err = 0.0;
            for (int i = k; i < k + count; ++i)
                err += std::pow ((double) added[(size_t) i] - plainAdded[(size_t) i], 2.0);
            return 10.0 * std::log10 (err / energy (plainAdded, k, count));
        };
        const double onsetShapeDb = differenceDb (64), shapeDb = differenceDb (window);
        std::printf ("  %-40s lag %+.3f samples, first 64 samples %+.2f dB (difference %.1f dB), over 20 ms %.1f dB\n",
                     c.what, lag, onsetDb, onsetShapeDb, shapeDb);
        EXPECT_LT (std::fabs (lag), 0.5) << c.what;
        EXPECT_LT (std::fabs (onsetDb), 0.5) << c.what;
        EXPECT_LT (onsetShapeDb, -30.0) << c.what;
        EXPECT_LT (shapeDb, -30.0) << c.what;
    }
}

// A hit from rest is the same hit wherever it falls: struck at sample k on a
// fresh voice, it is sample for sample the hit struck at 0.
TEST (RimShotTiming, AHitFromRestIsTheSameAtAnySample)
{
    const double sr = 44100.0;
    const auto atZero = renderVoice (sr, 0.0, { { 0, 1.0f } }, 6000);
    for (int k : { 1, 13, 14, 1000 })
    {
        const auto later = renderVoice (sr, 0.0, { { k, 1.0f } }, k + 6000);
        for (int i = 0; i < k; ++i)
            ASSERT_EQ (later[(size_t) i], 0.0f) << "struck at " << k << ", sample " << i;
        for (int i = 0; i < 6000; ++i)
            ASSERT_EQ (later[(size_t) (k + i)], atZero[(size_t) i]) << "struck at " << k << ", sample " << i << " of the hit";
    }
}

// A rate change takes the rings back to the output's sample and runs them
// ahead again with the new rate's counts: prepared for another rate and back
// again in the same sample, a hit goes on exactly as if nothing had happened
// (in its strike, later in its ring, and under a second strike).
TEST (RimShotTiming, ARateChangeAndBackLeavesTheHitAsItWas)
{
    const double sr = 48000.0;
    const std::vector<Strike> strikes { { 0, 1.8f }, { 700, 1.0f } };
    const auto steady = renderVoice (sr, 5.0, strikes, 6000);
    for (int at : { 20, 500, 705, 3000 })
    {
        vx::RimClave v;
        v.prepare (sr);
        vxtest::Hit h { vxtest::Sound::RimShot };
        h.sampleRate = sr;
        h.pitch = vxtest::semis (5.0);
        size_t next = 0;
        for (int i = 0; i < (int) steady.size(); ++i)
        {
            while (next < strikes.size() && strikes[next].at == i)
                vxtest::triggerHit (v, h, strikes[next++].gain);
            if (i == at)
            {
                v.prepare (96000.0);
                v.prepare (sr);
            }
            const float y = v.active ? v.tick() : 0.0f;
            ASSERT_EQ (y, steady[(size_t) i]) << "rate changed and back at " << at << ", sample " << i;
        }
    }
}

// Through the kit, as the processor plays it: the rim shot's slot is the
// voice's output times its level, struck again in the middle of a ring at a
// sample of the kit's choosing, and nothing moves ahead of that sample.
TEST (RimShotTiming, TheKitPlaysTheHitAtItsSample)
{
    const double sr = 48000.0;
    const std::vector<Strike> strikes { { 100, 1.0f }, { 100 + 960, 1.0f } };
    const int len = 4000;
    const auto voice = renderVoice (sr, 0.0, strikes, len);

    vx::Kit kit;
    kit.prepare (sr);
    kit.setGlobalTune (0.0f);
    const float level = kit.settings.level[VxInst::RS];
    const float scale = level * level * 1.6f * vx::Kit::trim (VxInst::RS, false);
    size_t next = 0;
    for (int i = 0; i < len; ++i)
    {
        while (next < strikes.size() && strikes[next].at == i)
        {
            kit.trigger (VxInst::RS, false);
            ++next;
        }
        float out[VxInst::count] = {};
        kit.tickSplit (out);
        ASSERT_NEAR (out[VxInst::RS], scale * voice[(size_t) i], 1e-6f) << "sample " << i;
        if (i < strikes[0].at)
        {
            ASSERT_EQ (out[VxInst::RS], 0.0f) << "sample " << i;
        }
    }
}
