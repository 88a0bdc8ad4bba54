// SPDX-License-Identifier: AGPL-3.0-or-later
// The rim shot worked out plainly at the working rate, one sample per
// sample: both rings, the saturator, the envelope and the output high-pass,
// as the voice rendered it before its rings and saturator moved to four
// times the rate. It folds back what the saturator makes above half the
// rate, but it has no delay of any kind: a hit sounds from the very sample it
// is struck on. The rim shot tests hold the voice to it for timing and for
// the balance of its sound.
#pragma once

#include "alias_measure.h"
#include "engine/Voice.h"

#include <vector>

namespace rimtest
{

struct PlainRimShot
{
    vx::SVF res1, res2;
    float hpState = 0.0f, hpCoef = 0.0f, env = 0.0f, envDecay = 0.0f, gain = 1.0f;
    int n = 0, pulseEnd = 1;
    double sampleRate = 48000.0;

    void strike (float g, double pitch)
    {
        const double sr = sampleRate;
        res1.set (455.0 * pitch, 1.0 / 0.16108474, sr);
        res2.set (1667.0 * pitch, 1.0 / 0.06595101, sr);
        hpCoef = (float) vx::onePoleCoeff (260.0, sr);
        envDecay = (float) vx::decayFactor (0.035, sr);
        pulseEnd = std::max (1, (int) (0.001 * sr));
        env = 1.0f;
        gain = g;
        n = 0;
    }

    float tick()
    {
        const float x = n < pulseEnd ? 2.0f * gain : 0.0f;
        const float b1 = res1.tick (x).bp;
        const float b2 = res2.tick (x).bp;
        const float o = vx::fastTanh ((b1 + b2) * 2.2f) * 0.6f * env;
        hpState += (o - hpState) * hpCoef;
        env *= envDecay;
        ++n;
        return o - hpState;
    }
};

// A strike at a sample with its accent gain.
struct Strike
{
    int at;
    float gain;
};

// `samples` samples of the plain rim shot struck as listed (in order),
// global pitch factor `pitch` at every strike; silent before the first.
inline std::vector<float> renderPlain (double sampleRate, double pitch, const std::vector<Strike>& strikes, int samples)
{
    PlainRimShot r;
    r.sampleRate = sampleRate;
    std::vector<float> y ((size_t) samples, 0.0f);
    bool started = false;
    size_t next = 0;
    for (int i = 0; i < samples; ++i)
    {
        while (next < strikes.size() && strikes[next].at == i)
        {
            r.strike (strikes[next++].gain, pitch);
            started = true;
        }
        if (started)
            y[(size_t) i] = r.tick();
    }
    return y;
}

// The plain rim shot struck as listed, made at `factor` times the rate and
// brought down to the rate through a centred low-pass that looks ahead as
// far as it needs: the hits as a band-limited rim shot without any delay
// would make them (with the low-pass's ringing before each strike).
inline std::vector<float> renderPlainBandLimited (double sampleRate, double pitch, const std::vector<Strike>& strikes,
                                                  int samples, int factor = 4)
{
    std::vector<Strike> fast;
    for (const auto& s : strikes)
        fast.push_back ({ s.at * factor, s.gain });
    const int half = 96 * factor;
    const auto u = renderPlain (factor * sampleRate, pitch, fast, factor * samples + half);
    const auto h = spectest::decimatorTaps (factor, half);
    std::vector<float> y ((size_t) samples, 0.0f);
    for (int n = 0; n < samples; ++n)
    {
        double acc = 0.0;
        for (int j = -half; j <= half; ++j)
        {
            const int m = factor * n - j;
            if (m >= 0)
                acc += h[(size_t) (j + half)] * u[(size_t) m];
        }
        y[(size_t) n] = (float) acc;
    }
    return y;
}

} // namespace rimtest
