// SPDX-License-Identifier: AGPL-3.0-or-later
// The bass drum as heard: its length from the decay control, the pitch of
// the strike and of the ring, how it follows tuning and the global tune while
// it rings, and what tone and Boom do to it.
#include "kit_measure.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kittest;

namespace
{

struct Settings
{
    double sampleRate = 48000.0;
    float tone = 0.5f, decay = 0.5f, tuning = 0.0f;
    bool boom = false;
    float gain = 1.0f;
};

void strike (vx::BassDrum& bd, const Settings& s)
{
    bd.tone = s.tone;
    bd.decay = s.decay;
    bd.tuning = s.tuning;
    bd.boom = s.boom;
    bd.active = true;
    bd.n = 0;
    bd.gain = s.gain;
    bd.onTrigger();
}

std::vector<float> render (const Settings& s, int limit = 1 << 24)
{
    vx::BassDrum bd;
    bd.prepare (s.sampleRate);
    strike (bd, s);
    std::vector<float> y;
    while (bd.active && (int) y.size() < limit)
        y.push_back (bd.tick());
    return y;
}

// Frequency the resonator is tuned to, read back from its coefficients
// (a2 = g a1, g the prewarped gain).
double bodyHz (const vx::BassDrum& bd)
{
    return std::atan ((double) bd.body.a2 / (double) bd.body.a1) * bd.sampleRate / vx::kPi;
}

TEST (BassDrum, DecayTimeCurve)
{
    EXPECT_DOUBLE_EQ (vx::BassDrum::decayTime (0.0), 0.07);
    EXPECT_NEAR (vx::BassDrum::decayTime (0.75), 1.113379020273871, 1e-12);
    EXPECT_NEAR (vx::BassDrum::decayTime (1.0), 5.2, 1e-12);
    // The two pieces meet at 0.75 and the curve only rises.
    EXPECT_NEAR (vx::BassDrum::decayTime (0.75 - 1e-9), vx::BassDrum::decayTime (0.75 + 1e-9), 1e-7);
    for (int i = 1; i <= 100; ++i)
        EXPECT_GT (vx::BassDrum::decayTime (i / 100.0), vx::BassDrum::decayTime ((i - 1) / 100.0)) << i;
}

TEST (BassDrum, LengthFollowsTheDecayControlOnly)
{
    struct Case
    {
        Settings s;
        double seconds;
    };
    const Case cases[] = {
        { { 48000.0, 0.5f, 0.0f }, 0.148 },
        { { 44100.0, 0.5f, 0.0f }, 0.148 },
        { { 48000.0, 0.5f, 1.0f }, 7.33 },
        { { 44100.0, 0.5f, 1.0f }, 7.33 },
        { { 48000.0, 0.5f, 0.5f }, 0.07 * std::sqrt (40.0) * 1.4 + 0.05 },
        // Tone, tuning up, Boom and accent leave it alone.
        { { 48000.0, 1.0f, 0.0f, 24.0f, true, 2.6f }, 0.148 },
        { { 44100.0, 0.0f, 1.0f, 12.0f, true, 1.8f }, 7.33 },
        { { 44100.0, 0.0f, 0.2f, 0.0f, false, 1.0f }, 0.07 * std::pow (40.0, 0.2) * 1.4 + 0.05 },
    };
    for (const auto& c : cases)
    {
        const auto y = render (c.s);
        EXPECT_NEAR ((double) y.size(), c.seconds * c.s.sampleRate, 1.5)
            << "decay " << c.s.decay << " at " << c.s.sampleRate;
        EXPECT_TRUE (allFinite (y));
    }
}

TEST (BassDrum, TunedDownItRingsOnPastItsUsualLength)
{
    // Its damping is set for the untuned drum, so two octaves down the ring
    // lasts four times as long; the drum sounds until it has died away.
    const Settings deep { 44100.0, 0.0f, 1.0f, -24.0f, true, 1.8f };
    const auto y = render (deep);
    EXPECT_GT ((double) y.size(), 2.0 * 7.33 * 44100.0);
    EXPECT_LT ((double) y.size(), 16.0 * 7.33 * 44100.0);
    EXPECT_TRUE (allFinite (y));
}

TEST (BassDrum, StrikesHighThenDropsAndSettles)
{
    struct Case
    {
        double sampleRate;
        bool boom;
        float tuning;
        double attackHz, afterAttackHz, ringHz;
    };
    const Case cases[] = {
        { 48000.0, false, 0.0f, 112.8105, 58.2417, 52.47 },
        { 44100.0, false, 0.0f, 112.8105, 58.2417, 52.47 },
        { 48000.0, true, 0.0f, 112.8105, 70.3098, 52.47 },
        { 48000.0, false, 12.0f, 225.621, 116.4834, 104.94 },
        { 48000.0, false, -12.0f, 56.40525, 29.12085, 26.235 },
    };
    for (const auto& c : cases)
    {
        vx::BassDrum bd;
        bd.prepare (c.sampleRate);
        strike (bd, { c.sampleRate, 0.5f, 1.0f, c.tuning, c.boom });
        const int m = (int) (0.001 * c.sampleRate);
        const int attackEnd = (int) (0.005 * c.sampleRate) + m;
        std::vector<float> y;
        double attackHz = 0.0, afterHz = 0.0;
        for (int i = 0; i < (int) (2.0 * c.sampleRate); ++i)
        {
            y.push_back (bd.tick());
            // The pitch moves by far less than the tolerance from one sample
            // to the next once the attack is over.
            if (i == 0)
                attackHz = bodyHz (bd);
            if (i == attackEnd)
                afterHz = bodyHz (bd);
        }
        EXPECT_NEAR (attackHz, c.attackHz, 0.01) << c.sampleRate << " boom " << c.boom << " tuning " << c.tuning;
        EXPECT_NEAR (afterHz, c.afterAttackHz, 0.01) << c.sampleRate << " boom " << c.boom << " tuning " << c.tuning;
        // The ring, measured on the sound a second after the strike.
        EXPECT_NEAR (zeroCrossingHz (y, (int) c.sampleRate, (int) y.size(), c.sampleRate), c.ringHz, c.ringHz * 2e-3)
            << c.sampleRate << " boom " << c.boom << " tuning " << c.tuning;
    }
}

TEST (BassDrum, FollowsTheGlobalTuneWhileRinging)
{
    vx::BassDrum bd;
    bd.prepare (48000.0);
    strike (bd, { 48000.0, 0.5f, 1.0f });
    std::vector<float> y;
    for (int i = 0; i < 144000; ++i)
    {
        if (i == 48000)
            bd.pitch = 0.5; // as the kit hands on a new global tune
        y.push_back (bd.tick());
    }
    EXPECT_NEAR (zeroCrossingHz (y, 24000, 48000, 48000.0), 52.47, 0.1);
    EXPECT_NEAR (zeroCrossingHz (y, 52800, 144000, 48000.0), 26.235, 0.05);
    EXPECT_TRUE (bd.active);
}

TEST (BassDrum, ToneOpensTheLowPassAndAddsTheClick)
{
    const auto dark = render ({ 48000.0, 0.0f, 0.3f }, 4800);
    const auto bright = render ({ 48000.0, 1.0f, 0.3f }, 4800);
    // The share of energy above 1 kHz over the strike.
    const double d = energyAbove (dark, 0, 960, 1000.0, 48000.0);
    const double b = energyAbove (bright, 0, 960, 1000.0, 48000.0);
    EXPECT_GT (b, 4.0 * d);
}

TEST (BassDrum, BoomIsLouderAndMoreSaturated)
{
    const auto normal = render ({ 48000.0, 0.5f, 0.6f, 0.0f, false }, 19200);
    const auto boom = render ({ 48000.0, 0.5f, 0.6f, 0.0f, true }, 19200);
    const double normalRms = rms (normal, 0, 19200), boomRms = rms (boom, 0, 19200);
    EXPECT_GT (boomRms, 1.2 * normalRms);
    // Crest factor: hard drive flattens the peaks.
    EXPECT_LT (peakAbs (boom) / boomRms, peakAbs (normal) / normalRms);
}

TEST (BassDrum, AccentMakesItLouder)
{
    const auto plain = render ({ 48000.0, 0.5f, 0.5f, 0.0f, false, 1.0f }, 9600);
    const auto accented = render ({ 48000.0, 0.5f, 0.5f, 0.0f, false, 2.6f }, 9600);
    EXPECT_GT (rms (accented, 0, 9600), 1.5 * rms (plain, 0, 9600));
}

TEST (BassDrum, RetriggerAddsToTheRing)
{
    vx::BassDrum ringing, fresh;
    ringing.prepare (48000.0);
    fresh.prepare (48000.0);
    const Settings s { 48000.0, 0.5f, 0.8f };
    strike (ringing, s);
    for (int i = 0; i < 4800; ++i)
        ringing.tick();
    strike (ringing, s);
    strike (fresh, s);
    double differ = 0.0;
    float previous = 0.0f;
    for (int i = 0; i < 480; ++i)
    {
        const float a = ringing.tick(), b = fresh.tick();
        differ = std::max (differ, (double) std::fabs (a - b));
        previous = a;
    }
    EXPECT_GT (differ, 0.05);
    EXPECT_TRUE (std::isfinite (previous));
}

} // namespace
