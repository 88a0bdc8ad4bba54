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
// A stretch of the sweep short enough that a straight line through its exact
// coefficients stays far below the sound: the sweep bends little within it.
constexpr double kSegmentSeconds = 1.0 / 3000.0;

// fastTanh's rational worked out in single precision: within 3.2e-7 of tanh
// (3e-7 of fastTanh), and the saturator sits on the sample's critical path,
// where a division in float is shorter than one in double and the two
// conversions go.
inline float saturate (float xf)
{
    constexpr float kLimit = 7.99881172180175781f;
    const float x = xf < -kLimit ? -kLimit : (xf > kLimit ? kLimit : xf);
    const float y = x * x, y2 = y * y, y4 = y2 * y2;
    const float p01 = 4.89352455891786e-03f + 6.37261928875436e-04f * y;
    const float p23 = 1.48572235717979e-05f + 5.12229709037114e-08f * y;
    const float p45 = -8.60467152213735e-11f + 2.00018790482477e-13f * y;
    const float p = (p01 + p23 * y2) + (p45 - 2.76076847742355e-16f * y2) * y4;
    const float q = (4.89352518554385e-03f + 2.26843463243900e-03f * y)
                    + (1.18534705686654e-04f + 1.19825839466702e-06f * y) * y2;
    return x * p / q;
}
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

int BassDrum::segmentFor (double sr)
{
    return std::clamp ((int) (sr * kSegmentSeconds), 1, 64);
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

    // 1 + A exp(-(n / sr - 0.006) / tau) after the attack: the offset at the
    // first sample after the attack (or at this one, if the rate changed
    // later in the hit), stepped by a constant factor per sample.
    const double A = boom ? 0.34 : 0.11;
    const double tau = boom ? 0.065 : 0.045;
    h.targetSweep = A * std::exp (-(std::max (n, h.attackEnd) / sr - 0.006) / tau);
    h.sweepStep = std::exp (-1.0 / (tau * sr));
    h.segment = segmentFor (sr);
    h.sweepStepSegment = std::pow (h.sweepStep, (double) h.segment);

    h.piOverRate = kPi / sr;
    h.maxHz = 0.49 * sr;

    const double corner = std::clamp (180.0 * std::pow (28.0, (double) tone), 1.0, 0.49 * sr);
    toneCoef = (float) (1.0 - std::exp (-2.0 * kPi * corner / sr));

    const float d = gain - 1.0f;
    h.clickWeight = boom ? 0.6f : 0.35f;
    h.drive = boom ? 4.2f + 0.6f * d : 0.9f + 0.35f * d;
    h.invOutDiv = boom ? 1.0f / 1.7f : 1.0f / 0.9f;
}

BassDrum::Coefs BassDrum::exactFor (bool attack, double factor, double p) const
{
    const double hz = std::clamp (factor * hit.pitchRatio * p, 5.0, hit.maxHz);
    const double g = fastTan (hz * hit.piOverRate);
    const double a1 = 1.0 / (1.0 + g * (g + (attack ? 1.0 / kAttackQ : hit.kRing)));
    const double a2 = g * a1;
    return { a1, a2, g * a2, g };
}

void BassDrum::setExact (const Coefs& c)
{
    Hit& h = hit;
    h.a1 = c.a1, h.a2 = c.a2, h.a3 = c.a3;
    body.a1 = (float) c.a1, body.a2 = (float) c.a2, body.a3 = (float) c.a3, body.g = (float) c.g;
}

void BassDrum::planFrom (int i, double p)
{
    Hit& h = hit;
    h.tunedPitch = p;
    const bool attack = i < h.attackEnd;
    body.k = (float) (attack ? 1.0 / kAttackQ : h.kRing);
    if (attack)
    {
        // The attack holds one pitch: nothing moves until it ends.
        const Coefs c = exactFor (true, kAttackFactor, p);
        setExact (c);
        h.d1 = h.d2 = h.d3 = 0.0;
        h.left = h.attackEnd - i;
        return;
    }
    // targetSweep holds the offset at sample i here.
    const Coefs c = exactFor (false, 1.0 + h.targetSweep, p);
    setExact (c);
    nextStretch();
}

// From a sample where `body` is exact and targetSweep is the offset there,
// to the exact coefficients one stretch later.
void BassDrum::nextStretch()
{
    Hit& h = hit;
    h.targetSweep *= h.sweepStepSegment;
    h.target = exactFor (false, 1.0 + h.targetSweep, h.tunedPitch);
    const double inv = 1.0 / h.segment;
    h.d1 = (h.target.a1 - h.a1) * inv;
    h.d2 = (h.target.a2 - h.a2) * inv;
    h.d3 = (h.target.a3 - h.a3) * inv;
    h.left = h.segment;
}

// Sample i begins a stretch: the first one after the attack, or the next one
// of the sweep, which starts on the exact values the last one headed for.
void BassDrum::endStretch (int i)
{
    if (i == hit.attackEnd)
    {
        planFrom (i, hit.tunedPitch);
        return;
    }
    const Coefs& c = hit.target;
    setExact (c);
    nextStretch();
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
    planFrom (i, p);
}

// A new global pitch at sample i: the body is retuned there exactly, and the
// stretch in progress heads for its end retuned too.
void BassDrum::retuneAt (int i, double p)
{
    Hit& h = hit;
    h.tunedPitch = p;
    if (i < h.attackEnd)
    {
        const Coefs c = exactFor (true, kAttackFactor, p);
        setExact (c);
    }
    else
    {
        const Coefs c = exactFor (false, 1.0 + h.targetSweep * std::pow (h.sweepStep, -(double) h.left), p);
        setExact (c);
        h.target = exactFor (false, 1.0 + h.targetSweep, p);
        const double inv = 1.0 / h.left;
        h.d1 = (h.target.a1 - h.a1) * inv;
        h.d2 = (h.target.a2 - h.a2) * inv;
        h.d3 = (h.target.a3 - h.a3) * inv;
    }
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

    const float s = saturate (toneLp * h.drive) * h.invOutDiv;
    dcState += (s - dcState) * dcCoef;
    const float out = s - dcState;

    n = i + 1;
    ending.track (out);
    if (n > h.last && ending.quiet())
        active = false;
    else if (--hit.left > 0)
    {
        // Within a stretch the coefficients move in a straight line.
        Hit& w = hit;
        w.a1 += w.d1;
        w.a2 += w.d2;
        w.a3 += w.d3;
        body.a1 = (float) w.a1;
        body.a2 = (float) w.a2;
        body.a3 = (float) w.a3;
    }
    else
        endStretch (n);
    return out;
}

} // namespace vx
