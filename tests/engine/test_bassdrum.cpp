// SPDX-License-Identifier: AGPL-3.0-or-later
// The bass drum as heard: its length from the decay control, the pitch of
// the strike and of the ring, how it follows tuning and the global tune while
// it rings, and what tone and Boom do to it.
#include "kit_measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

// The kick as its formulas describe it, every coefficient worked out afresh
// at every sample (std::tan, SVF::set), and std::tanh: the reference the
// voice's cheaper per-sample path must stay close to.
struct PlainKick
{
    Settings s;
    vx::SVF body;
    float toneLp = 0.0f, dcState = 0.0f, clickLp = 0.0f;
    int n = 0;

    float tick (double pitch)
    {
        const double sr = s.sampleRate;
        const double T = vx::BassDrum::decayTime (s.decay);
        const int m = std::max (1, (int) (0.001 * sr));
        const int attackEnd = (int) (0.005 * sr) + m;
        const bool attack = n < attackEnd;
        const double A = s.boom ? 0.34 : 0.11, tau = s.boom ? 0.065 : 0.045;
        const double factor = attack ? 2.15 : 1.0 + A * std::exp (-(n / sr - 0.006) / tau);
        const double q = attack ? 3.5 : std::max (vx::ringQ (52.47, T), 0.5);
        body.set (factor * 52.47 * pitch * std::pow (2.0, s.tuning / 12.0), q, sr);

        const float g = s.gain;
        float e = n < m ? (n >= m / 4 ? 0.42f * g : g) : (n <= m + 2 ? -0.12f * g : 0.0f);
        if (n == (int) (0.0035 * sr))
            e += 0.35f * g;
        float y = body.tick (2.6f * e).bp * (float) (5.4 / std::max (std::sqrt (q), 0.6));
        if (attack)
            y *= 0.6f;
        clickLp += (e - clickLp) * (float) vx::onePoleCoeff (180.0, sr);
        const float click = (e - clickLp) * (s.boom ? 0.6f : 0.35f);
        const double corner = std::clamp (180.0 * std::pow (28.0, (double) s.tone), 1.0, 0.49 * sr);
        toneLp += (s.tone * click + y - toneLp) * (float) (1.0 - std::exp (-2.0 * vx::kPi * corner / sr));
        const float d = g - 1.0f;
        const float out = s.boom ? (float) std::tanh (toneLp * (4.2f + 0.6f * d)) / 1.7f
                                 : (float) std::tanh (toneLp * (0.9f + 0.35f * d)) / 0.9f;
        dcState += (out - dcState) * (float) vx::onePoleCoeff (22.0, sr);
        ++n;
        return out - dcState;
    }
};

// The voice steps its body's coefficients between exact values a short
// stretch apart instead of working them out every sample. Over the strike
// and the whole sweep, at the rates hosts run at, across the tuning range,
// short and long decays and both modes, and with the global tune moving
// during the attack and during the sweep, what it renders stays more than
// 60 dB below the sound of the plain formulas (the largest difference
// against the peak), and its coefficients stay as close to the exact ones.
TEST (BassDrum, SweepTracksTheExactCoefficients)
{
    struct Retune { double at, pitch; }; // seconds into the hit, new global pitch
    const std::vector<Retune> still {}, moving { { 0.0031, 0.8 }, { 0.017, 1.5 }, { 0.09, 1.0 } };
    for (double sr : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (float tuning : { -24.0f, -7.0f, 0.0f, 12.0f, 24.0f })
            for (float decay : { 0.0f, 0.6f, 1.0f })
                for (bool boom : { false, true })
                    for (const auto* retunes : { &still, &moving })
                    {
                        const Settings s { sr, 0.6f, decay, tuning, boom, boom ? 2.6f : 1.0f };
                        vx::BassDrum bd;
                        bd.prepare (sr);
                        strike (bd, s);
                        PlainKick plain { s };
                        double pitch = 1.0, peak = 0.0, worst = 0.0, worstCoef = 0.0;
                        int worstAt = -1;
                        const int length = (int) (0.4 * sr); // the sweep has settled to 1e-4 of its depth
                        for (int i = 0; i < length && bd.active; ++i)
                        {
                            for (const auto& r : *retunes)
                                if (i == (int) (r.at * sr))
                                    pitch = r.pitch;
                            bd.pitch = pitch;
                            const double exact = plain.tick (pitch), y = bd.tick();
                            peak = std::max (peak, std::fabs (exact));
                            if (std::fabs (y - exact) > worst)
                                worst = std::fabs (y - exact), worstAt = i;
                            // The coefficients the next sample will use, against the
                            // exact ones for it: a2 and a3 (the pitch) relative to their
                            // size, a1 (1 less the damping, near 1) relative to its
                            // distance from 1, give or take the two ulps a float near 1
                            // can be off by.
                            if (bd.active && i + 1 < length)
                            {
                                vx::SVF next = plain.body;
                                const int m = std::max (1, (int) (0.001 * sr)), attackEnd = (int) (0.005 * sr) + m;
                                const bool attack = i + 1 < attackEnd;
                                const double A = boom ? 0.34 : 0.11, tau = boom ? 0.065 : 0.045;
                                const double factor = attack ? 2.15 : 1.0 + A * std::exp (-((i + 1) / sr - 0.006) / tau);
                                const double q = attack ? 3.5 : std::max (vx::ringQ (52.47, vx::BassDrum::decayTime (decay)), 0.5);
                                next.set (factor * 52.47 * pitch * std::pow (2.0, tuning / 12.0), q, sr);
                                worstCoef = std::max ({ worstCoef, std::fabs ((double) bd.body.a2 / next.a2 - 1.0),
                                                        std::fabs ((double) bd.body.a3 / next.a3 - 1.0),
                                                        (std::fabs ((double) bd.body.a1 - next.a1) - 1.2e-7) / (1.0 - next.a1) });
                            }
                        }
                        const auto where = [&] {
                            return ::testing::Message() << sr << " Hz, tuning " << tuning << ", decay " << decay
                                                        << (boom ? ", boom" : "") << (retunes->empty() ? "" : ", retuned");
                        };
                        ASSERT_GT (peak, 0.1) << where();
                        EXPECT_LT (worst, 1e-3 * peak) << where() << ": worst at sample " << worstAt;
                        EXPECT_LT (worstCoef, 1e-3) << where();
                    }
}

} // namespace
