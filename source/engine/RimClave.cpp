// SPDX-License-Identifier: AGPL-3.0-or-later
#include "RimClave.h"

namespace vx
{

void RimClave::onTrigger()
{
    const double sr = sampleRate;
    const double p = pitch;

    // The damping is fixed per sound, so a retuned rim or stick rings for the
    // same number of cycles, like a smaller or larger one would.
    if (claves)
    {
        res1.set (2500.0 * p, 1.0 / 0.014658712, sr);
        hpCoef = (float) onePoleCoeff (500.0, sr);
        envDecay = (float) decayFactor (0.08, sr);
    }
    else
    {
        res1.set (455.0 * p, 1.0 / 0.16108474, sr);
        res2.set (1667.0 * p, 1.0 / 0.06595101, sr);
#if VX_METAL_SSE2
        pairA1[0] = res1.a1, pairA2[0] = res1.a2, pairA3[0] = res1.a3;
        pairA1[1] = res2.a1, pairA2[1] = res2.a2, pairA3[1] = res2.a3;
#endif
        hpCoef = (float) onePoleCoeff (260.0, sr);
        envDecay = (float) decayFactor (0.035, sr);
    }
    env = 1.0f;
    retime();
    ending.restart (sr, (claves ? 2500.0 : 455.0) * p, last + 1);
}

void RimClave::retime()
{
    timedFor = sampleRate;
    pulseEnd = (int) (0.001 * sampleRate);
    if (pulseEnd < 1) pulseEnd = 1;
    last = (int) (0.12 * sampleRate); // both sounds last 0.12 s
}

float RimClave::tick()
{
    if (timedFor != sampleRate)
        retime();
    const float e = n < pulseEnd ? gain : 0.0f;

    float o;
    if (claves)
    {
        o = res1.tick (2.2f * e).bp;
    }
    else
    {
        const float x = 2.0f * e;
#if VX_METAL_SSE2
        const __m128 ic1 = _mm_setr_ps (res1.ic1eq, res2.ic1eq, 0.0f, 0.0f);
        const __m128 ic2 = _mm_setr_ps (res1.ic2eq, res2.ic2eq, 0.0f, 0.0f);
        const __m128 a2 = _mm_load_ps (pairA2);
        const __m128 t = _mm_sub_ps (_mm_set1_ps (x), ic2);
        const __m128 bp = _mm_add_ps (_mm_mul_ps (_mm_load_ps (pairA1), ic1), _mm_mul_ps (a2, t));
        const __m128 lp = _mm_add_ps (_mm_add_ps (ic2, _mm_mul_ps (a2, ic1)), _mm_mul_ps (_mm_load_ps (pairA3), t));
        const __m128 ic1n = _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (2.0f), bp), ic1);
        const __m128 ic2n = _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (2.0f), lp), ic2);
        res1.ic1eq = laneOf<0> (ic1n), res2.ic1eq = laneOf<1> (ic1n);
        res1.ic2eq = laneOf<0> (ic2n), res2.ic2eq = laneOf<1> (ic2n);
        const float b1 = laneOf<0> (bp), b2 = laneOf<1> (bp);
#else
        const float b1 = res1.tick (x).bp;
        const float b2 = res2.tick (x).bp;
#endif
        o = fastTanh ((b1 + b2) * 2.2f) * 0.6f * env;
    }

    hpState += (o - hpState) * hpCoef;
    const float out = o - hpState;
    env *= envDecay;

    ++n;
    ending.track (out);
    if (n > last && ending.quiet())
        active = false;

    return out;
}

} // namespace vx
