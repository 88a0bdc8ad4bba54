// SPDX-License-Identifier: AGPL-3.0-or-later
#include "MetalBank.h"

#include <algorithm>

namespace vx
{

void MetalBank::prepare (double sr)
{
    sampleRate = sr;
    for (int i = 0; i < kNumOsc; ++i)
        osc[i].phase = kStartPhase[i];
    retune (gPitch);
}

void MetalBank::retune (double p)
{
    for (int i = 0; i < kNumOsc; ++i)
    {
        const double dt = kOscHz[i] * p / sampleRate;
        osc[i].inc = dt;
        incs[i] = dt;
        oneMinusIncs[i] = 1.0 - dt;
        invIncs[i] = 1.0 / dt;
        invIncSq[i] = 1.0 / (dt * dt);
    }
    bandLow.set (kBandLowHz * p, kBandQ, sampleRate);
    bandHigh.set (kBandHighHz * p, kBandQ, sampleRate);
    bandA1[0] = bandLow.a1, bandA1[1] = bandHigh.a1;
    bandA2[0] = bandLow.a2, bandA2[1] = bandHigh.a2;
    bandA3[0] = bandLow.a3, bandA3[1] = bandHigh.a3;
    pitch = p;
    quietTicks = 0; // the stretch was measured with the old increments
}

// The six squares run side by side in vector registers (see
// detail::squareSamples). Each pair also reports where its next sample lies,
// so the bank knows how long it may skip the corrections.
#if VX_METAL_SSE2
namespace
{
struct Lookahead
{
    int inWindowBits = 0; // lanes whose next sample needs an edge correction
    int highBits = 0;     // lanes whose next sample lies in the high part
    __m128d steps;        // per lane: increments left before the next edge window
};

inline __m128d squarePair (Square& s0, Square& s1, const double* inc, const double* oneMinusInc,
                           const double* invInc, const double* invIncSq, Lookahead& ahead)
{
    const __m128d signBit = _mm_set1_pd (-0.0);
    const __m128d duty = _mm_set1_pd (Square::kDuty);
    const __m128d t = _mm_loadh_pd (_mm_load_sd (&s0.phase), &s1.phase);
    const __m128d dt = _mm_load_pd (inc);
    const __m128d omd = _mm_load_pd (oneMinusInc);
    __m128d next;
    const __m128d y = detail::squareSamples (t, dt, omd, _mm_load_pd (invIncSq), next);
    _mm_storel_pd (&s0.phase, next);
    _mm_storeh_pd (&s1.phase, next);

    // Where the next sample lies: inside a window (a correction is due), or
    // how far ahead the next window starts - the falling edge's while in the
    // high part, else the rising edge's at the end of the period.
    const __m128d nextHigh = _mm_cmplt_pd (next, duty);
    const __m128d nearFall = _mm_cmplt_pd (_mm_andnot_pd (signBit, _mm_sub_pd (next, duty)), dt);
    const __m128d nearRise = _mm_or_pd (_mm_cmplt_pd (next, dt), _mm_cmpgt_pd (next, omd));
    ahead.inWindowBits |= _mm_movemask_pd (_mm_or_pd (nearFall, nearRise));
    ahead.highBits = (ahead.highBits << 2) | _mm_movemask_pd (nextHigh);
    const __m128d start = _mm_or_pd (_mm_and_pd (nextHigh, _mm_sub_pd (duty, dt)), _mm_andnot_pd (nextHigh, omd));
    const __m128d steps = _mm_mul_pd (_mm_sub_pd (start, next), _mm_load_pd (invInc));
    ahead.steps = _mm_min_pd (ahead.steps, steps);
    return y;
}

constexpr int kHighCount[4] = { 0, 1, 1, 2 };
} // namespace

float MetalBank::renderEdges()
{
    Lookahead ahead;
    ahead.steps = _mm_set1_pd (1.0e9);
    const __m128d sum = _mm_add_pd (
        _mm_add_pd (squarePair (osc[0], osc[1], incs, oneMinusIncs, invIncs, invIncSq, ahead),
                    squarePair (osc[2], osc[3], incs + 2, oneMinusIncs + 2, invIncs + 2, invIncSq + 2, ahead)),
        squarePair (osc[4], osc[5], incs + 4, oneMinusIncs + 4, invIncs + 4, invIncSq + 4, ahead));
    const double total = _mm_cvtsd_f64 (_mm_add_sd (sum, _mm_unpackhi_pd (sum, sum)));

    if (ahead.inWindowBits == 0)
    {
        // Quiet samples k = 0, 1, ... sit at phases next + k * inc, safe while
        // k < steps; the margin of 1e-6 increments dwarfs any rounding in the
        // phase sums.
        const double fewest = _mm_cvtsd_f64 (_mm_min_sd (ahead.steps, _mm_unpackhi_pd (ahead.steps, ahead.steps)));
        const double limit = std::min (fewest - 1.0e-6, 1.0e6);
        int count = (int) limit;
        if ((double) count < limit)
            ++count; // ceil
        if (count > 0)
        {
            const int h = ahead.highBits;
            const int high = kHighCount[h & 3] + kHighCount[(h >> 2) & 3] + kHighCount[(h >> 4) & 3];
            quietTicks = count;
            quietX = (float) (2 * high - kNumOsc) * 0.16666667f;
        }
    }
    return (float) total * 0.16666667f;
}
#else
float MetalBank::renderEdges()
{
    float sum = 0.0f;
    for (auto& o : osc)
        sum += o.tick();
    return sum * 0.16666667f;
}
#endif

} // namespace vx
