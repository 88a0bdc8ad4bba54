// SPDX-License-Identifier: AGPL-3.0-or-later
#include "BassDrum.h"

#include <algorithm>

namespace vx
{

namespace
{
constexpr double kT0 = 1.113379020273871; // 0.07 * 40^0.75, where the two decay curves meet
constexpr double kAttackQ = 3.5;
constexpr double kAttackFactor = 2.15;
}

double BassDrum::decayTime (double d)
{
    if (d <= 0.75)
        return 0.07 * std::pow (40.0, d);
    return kT0 * std::pow (5.2 / kT0, (d - 0.75) * 4.0);
}

void BassDrum::prepare (double sr)
{
    Voice::prepare (sr);
    body.ic1eq = 0.0f;
    body.ic2eq = 0.0f;
    dcCoef = (float) onePoleCoeff (22.0, sr);
    clickCoef = (float) onePoleCoeff (180.0, sr);
    hit.sampleRate = 0.0; // a hit sounding now carries on at the new rate
}

void BassDrum::beginHit()
{
    Hit& h = hit;
    const double sr = sampleRate;
    const double T = decayTime (decay);
    h.sampleRate = sr;
    h.m = std::max (1, (int) (0.001 * sr));
    h.attackEnd = (int) (0.005 * sr) + h.m;
    h.secondKick = (int) (0.0035 * sr);
    h.last = (int) ((T * 1.4 + 0.05) * sr);
    h.pitchRatio = baseFreq * std::pow (2.0, tuning / 12.0);

    const double q = std::max (ringQ (baseFreq, T), 0.5);
    h.kRing = q > 0.05 ? 1.0 / q : 20.0;
    h.gainRing = (float) (5.4 / std::max (std::sqrt (q), 0.6));
    h.gainAttack = (float) (5.4 / std::max (std::sqrt (kAttackQ), 0.6));

    // 1 + A exp(-(n / sr - 0.006) / tau) after the attack, stepped by a
    // constant factor per sample from wherever the hit is now.
    const double A = boom ? 0.34 : 0.11;
    const double tau = boom ? 0.065 : 0.045;
    h.sweep = A * std::exp (-(std::max (n, h.attackEnd) / sr - 0.006) / tau);
    h.sweepStep = std::exp (-1.0 / (tau * sr));

    h.piOverRate = kPi / sr;
    h.maxHz = 0.49 * sr;
    h.tunedHz = -1.0;

    const double corner = std::clamp (180.0 * std::pow (28.0, (double) tone), 1.0, 0.49 * sr);
    toneCoef = (float) (1.0 - std::exp (-2.0 * kPi * corner / sr));

    const float d = gain - 1.0f;
    h.clickWeight = boom ? 0.6f : 0.35f;
    h.drive = boom ? 4.2f + 0.6f * d : 0.9f + 0.35f * d;
    h.invOutDiv = boom ? 1.0f / 1.7f : 1.0f / 0.9f;
}

inline double BassDrum::factorFor (int i)
{
    if (i < hit.attackEnd)
        return kAttackFactor;
    const double f = 1.0 + hit.sweep;
    hit.sweep *= hit.sweepStep;
    return f;
}

inline void BassDrum::tuneBodyFor (int i, double factor, double p)
{
    Hit& h = hit;
    const bool attack = i < h.attackEnd;
    const double hz = std::clamp (factor * h.pitchRatio * p, 5.0, h.maxHz);
    h.tunedFactor = factor;
    h.tunedPitch = p;
    if (hz != h.tunedHz || attack != h.tunedAttack)
    {
        body.setG (fastTan (hz * h.piOverRate), attack ? 1.0 / kAttackQ : h.kRing);
        h.tunedHz = hz;
        h.tunedAttack = attack;
    }
}

// The body's resting pitch at global pitch p, the lowest it rings at.
double BassDrum::restingHz (double p) const
{
    return std::clamp (hit.pitchRatio * p, 5.0, hit.maxHz);
}

void BassDrum::startAt (int i, double p)
{
    beginHit();
    if (i == 0)
        ending.restart (sampleRate, restingHz (p), hit.last + 1);
    else
        ending.setWindow (sampleRate, restingHz (p)); // the rate changed under the hit
    tuneBodyFor (i, factorFor (i), p);
}

void BassDrum::retuneAt (int i, double p)
{
    tuneBodyFor (i, hit.tunedFactor, p);
    ending.setWindow (sampleRate, restingHz (p));
}

float BassDrum::tick()
{
    const int i = n;
    const double p = pitch; // may move between blocks while the drum rings
    if (i == 0 || hit.sampleRate != sampleRate)
        startAt (i, p);
    else if (p != hit.tunedPitch)
        retuneAt (i, p);

    const Hit& h = hit;
    const bool attack = i < h.attackEnd;

    float e;
    if (i < h.m)
        e = i >= h.m / 4 ? 0.42f * gain : gain;
    else if (i <= h.m + 2)
        e = -0.12f * gain;
    else
        e = 0.0f;
    if (i == h.secondKick)
        e += 0.35f * gain;

    const float b = body.tick (2.6f * e).bp;
    float y = b * (attack ? h.gainAttack : h.gainRing);
    if (attack)
        y *= 0.6f;

    clickLp += (e - clickLp) * clickCoef;
    const float click = (e - clickLp) * h.clickWeight;
    const float x = tone * click + y;
    toneLp += (x - toneLp) * toneCoef;

    const float s = fastTanh (toneLp * h.drive) * h.invOutDiv;
    dcState += (s - dcState) * dcCoef;
    const float out = s - dcState;

    n = i + 1;
    ending.track (out);
    if (n > h.last && ending.quiet())
        active = false;
    else
        tuneBodyFor (n, factorFor (n), p);
    return out;
}

} // namespace vx
