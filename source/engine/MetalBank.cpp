// SPDX-License-Identifier: AGPL-3.0-or-later
#include "MetalBank.h"

#include <algorithm>
#include <cmath>

namespace vx
{

//==============================================================================
namespace metalvoicing
{
namespace
{
// A corner limited as SVF::set limits it.
double limited (double hz, double sampleRate)
{
    return std::min (std::max (hz, 5.0), 0.49 * sampleRate);
}

double dampingFor (double q) { return q > 0.05 ? 1.0 / q : 20.0; }

// 1 / |H|^2 - 1 of a low-pass with prewarped gain g and damping k at
// t = tan (pi f / rate); the high-pass is the same at g / t for t / g.
double lowPassExcess (double w, double k) { return w * w * (k * k - 2.0) + w * w * w * w; }

// The low-pass (or high-pass) through the two points (t1, r1), (t2, r2) of
// 1 / |H|^2 - 1: with s = t^2 (low-pass, c = 1 / g^2) or 1 / t^2 (high-pass,
// c = g^2), r / s = (k^2 - 2) c + c^2 s, a line in s. False if it has none.
bool throughTwoPoints (SVF& f, bool highPass, double t1, double r1, double t2, double r2)
{
    const double s1 = highPass ? 1.0 / (t1 * t1) : t1 * t1;
    const double s2 = highPass ? 1.0 / (t2 * t2) : t2 * t2;
    const double cc = (r2 / s2 - r1 / s1) / (s2 - s1);
    if (! (cc > 0.0))
        return false;
    const double c = std::sqrt (cc);
    const double kk = (r1 / s1 - cc * s1) / c + 2.0;
    if (! (kk > 0.0))
        return false;
    f.setG (highPass ? std::sqrt (c) : 1.0 / std::sqrt (c), std::sqrt (kk));
    return true;
}

} // namespace

double setBandPass (SVF& f, double hz, double q, double sampleRate)
{
    if (isReference (sampleRate))
    {
        f.set (hz, q, sampleRate);
        return 1.0;
    }
    // A band-pass's -3 dB edges lie at w = sqrt (1 + k^2 / 4) -+ k / 2 of
    // its prewarped centre; their product is the centre's square and their
    // distance its bandwidth, at any rate.
    const double g48 = std::tan (kPi * limited (hz, kRate) / kRate), k = dampingFor (q);
    const double mid = std::sqrt (1.0 + 0.25 * k * k);
    const double f1 = kRate / kPi * std::atan ((mid - 0.5 * k) * g48);
    const double f2 = kRate / kPi * std::atan ((mid + 0.5 * k) * g48);
    if (f2 >= 0.49 * sampleRate)
    {
        f.set (hz, q, sampleRate);
        return 1.0;
    }
    const double t1 = std::tan (kPi * f1 / sampleRate), t2 = std::tan (kPi * f2 / sampleRate);
    const double g = std::sqrt (t1 * t2);
    f.setG (g, (t2 - t1) / g);
    return f.k / k; // the band-pass output peaks at 1 / k
}

void setHighPass (SVF& f, double hz, double q, double sampleRate)
{
    if (isReference (sampleRate))
    {
        f.set (hz, q, sampleRate);
        return;
    }
    // Met at the corner, where the 48 kHz design peaks at its q, and half an
    // octave below, in the skirt that shapes what it lets through. A corner
    // so close to 24 kHz that no high-pass meets both keeps its own design.
    const double corner = limited (hz, kRate);
    const double g48 = std::tan (kPi * corner / kRate), k = dampingFor (q);
    const double at[2] = { corner, corner * 0.70710678 };
    if (corner < 0.45 * std::min (sampleRate, kRate))
    {
        double t[2], r[2];
        for (int i = 0; i < 2; ++i)
        {
            const double t48 = std::tan (kPi * at[i] / kRate);
            r[i] = lowPassExcess (g48 / t48, k);
            t[i] = std::tan (kPi * at[i] / sampleRate);
        }
        if (throughTwoPoints (f, true, t[0], r[0], t[1], r[1]))
            return;
    }
    f.set (hz, q, sampleRate);
}

bool setSquareTop (SVF& f, double sampleRate)
{
    if (! (sampleRate > kRate))
        return false;
    // A square's edge smoothed over one sample has its harmonics weighted by
    // sinc^2 (f / rate); the low-pass takes them from this rate's weights to
    // 48 kHz's.
    auto sinc = [] (double x) { return std::sin (kPi * x) / (kPi * x); };
    double t[2], r[2];
    const double at[2] = { 8000.0, 18000.0 };
    for (int i = 0; i < 2; ++i)
    {
        const double a = sinc (at[i] / kRate), b = sinc (at[i] / sampleRate);
        const double gain = (a * a) / (b * b);
        r[i] = 1.0 / (gain * gain) - 1.0;
        t[i] = std::tan (kPi * at[i] / sampleRate);
    }
    return throughTwoPoints (f, false, t[0], r[0], t[1], r[1]);
}
} // namespace metalvoicing

//==============================================================================

void MetalBank::prepare (double sr)
{
    sampleRate = sr;
    for (int i = 0; i < kNumOsc; ++i)
        osc[i].phase = kStartPhase[i];
    shapeTop = metalvoicing::setSquareTop (squareTop, sr);
    retune (pitch); // keeps the tuning it had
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
    bandGain[0] = (float) metalvoicing::setBandPass (bandLow, kBandLowHz * p, kBandQ, sampleRate);
    bandGain[1] = (float) metalvoicing::setBandPass (bandHigh, kBandHighHz * p, kBandQ, sampleRate);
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
