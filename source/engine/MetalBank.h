// SPDX-License-Identifier: AGPL-3.0-or-later
// The metallic tone source behind the cymbal and both hi-hats: six detuned
// squares summed and split into a 3440 Hz and a 7100 Hz band. One bank per kit,
// ticked by the kit every sample so its oscillators keep free-running phases.
#pragma once

#include "Voice.h"

namespace vx
{

#if VX_METAL_SSE2
namespace detail
{
// Square::tick for two oscillators at once, without branches. With dt the
// increment, Square's edge corrections are
//   rising edge:  -(dt - t)^2 / dt^2 for t < dt,  (t - (1 - dt))^2 / dt^2 for t > 1 - dt;
//   falling edge: the same at t2 = t - duty, which comes within dt of the edge
//                 only near t2 = 0, so t2 needs no wrap:
//                 -D^2 / dt^2 for t2 >= 0 and +D^2 / dt^2 for t2 < 0, D = max(0, dt - |t2|).
// Outside those windows the max(0, ...) terms vanish and the value is
// exactly +1 or -1. Returns the two samples; `next` gets the advanced phases.
inline __m128d squareSamples (__m128d t, __m128d dt, __m128d oneMinusDt, __m128d invDtSq, __m128d& next)
{
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_set1_pd (1.0);
    const __m128d signBit = _mm_set1_pd (-0.0);
    const __m128d duty = _mm_set1_pd (Square::kDuty);

    // +1 in the high part of the period, -1 in the low part.
    const __m128d naive = _mm_add_pd (_mm_and_pd (_mm_cmplt_pd (t, duty), _mm_set1_pd (2.0)), _mm_set1_pd (-1.0));

    // Rising edge: (B - A)(B + A) = B^2 - A^2, at most one of A, B nonzero.
    const __m128d a = _mm_max_pd (_mm_sub_pd (dt, t), zero);
    const __m128d b = _mm_max_pd (_mm_sub_pd (t, oneMinusDt), zero);
    const __m128d rise = _mm_mul_pd (_mm_sub_pd (b, a), _mm_add_pd (b, a));

    // Falling edge, already negated for subtraction: +D^2 after it, -D^2 before.
    const __m128d t2 = _mm_sub_pd (t, duty);
    const __m128d d = _mm_max_pd (_mm_sub_pd (dt, _mm_andnot_pd (signBit, t2)), zero);
    const __m128d fallNeg = _mm_or_pd (_mm_mul_pd (d, d), _mm_and_pd (signBit, t2));

    const __m128d sum = _mm_add_pd (t, dt);
    next = _mm_sub_pd (sum, _mm_and_pd (_mm_cmpge_pd (sum, one), one));
    return _mm_add_pd (naive, _mm_mul_pd (_mm_add_pd (rise, fallNeg), invDtSq));
}
} // namespace detail
#endif

// Per-oscillator constants of a pair of squares ticked together: inc, 1 - inc
// and 1 / inc^2 for each, kept in step with the oscillators' increments.
struct SquarePairCoefs
{
    alignas (16) double inc[2] = {};
    alignas (16) double oneMinusInc[2] = {};
    alignas (16) double invIncSq[2] = {};

    void set (double incA, double incB)
    {
        inc[0] = incA, inc[1] = incB;
        oneMinusInc[0] = 1.0 - incA, oneMinusInc[1] = 1.0 - incB;
        invIncSq[0] = 1.0 / (incA * incA), invIncSq[1] = 1.0 / (incB * incB);
    }
};

// The cymbal and hats were voiced at 48 kHz, and that is how they must sound
// at every rate. At 48 kHz their bilinear filters already lean into the zero
// at half the rate: a band-pass there is narrower, a high-pass's skirt lower,
// than the same design at 96 kHz; and the squares' edge corrections, which
// smooth each edge over a sample, dull the top harmonics by sinc^2 (f / rate),
// 0.6 dB at 7 kHz and 4.7 dB at 19 kHz at 48 kHz. The same designs at a higher
// rate sound up to 1.5 dB louder and much brighter in the top octave. So at
// every other rate the metal path takes the responses the 48 kHz designs have
// in the audible band; at 48 kHz it keeps the designs themselves, to the bit.
namespace metalvoicing
{
constexpr double kRate = 48000.0;

inline bool isReference (double sampleRate) { return sampleRate == kRate; }

// A band-pass at `hz` with `q` whose peak and both -3 dB edges lie where
// those of the same band-pass at 48 kHz lie. Returns the gain its band-pass
// output needs to peak as high as the 48 kHz one (exactly 1 at 48 kHz).
double setBandPass (SVF& f, double hz, double q, double sampleRate);

// A high-pass at `hz` with `q` that meets the 48 kHz design's response at
// its corner and in its skirt. (The low-passes keep their own designs: they
// pass what the 48 kHz ones pass, within 0.3 dB up to their corners, and
// differ only deeper in the stop band, where no second-order low-pass
// follows a 48 kHz one's fall to its zero at 24 kHz.)
void setHighPass (SVF& f, double hz, double q, double sampleRate);

// The low-pass that gives the squares at `sampleRate` the top the 48 kHz
// squares have (met at 8 and 18 kHz); false where no low-pass can (below
// 48 kHz the squares are duller still, and left so).
bool setSquareTop (SVF& f, double sampleRate);
} // namespace metalvoicing

class MetalBank
{
public:
    static constexpr int kNumOsc = 6;
    static constexpr double kOscHz[kNumOsc] = { 205.3, 304.4, 369.6, 522.7, 540.0, 800.0 };
    static constexpr double kStartPhase[kNumOsc] = { 0.0, 0.13, 0.26, 0.39, 0.52, 0.65 };
    static constexpr double kBandLowHz = 3440.0, kBandHighHz = 7100.0, kBandQ = 1.4;

    // Stores the rate, resets the phases to their spread start values and
    // retunes to the pitch it had.
    void prepare (double sampleRate);

    // New increments and band filters for pitch factor p; phases and filter
    // states carry on.
    void retune (double p);

    // One sample: updates out1 (low band) and out2 (high band). Inline: the
    // kit runs it every sample, sounding or not. The phases are meant to be
    // moved by tick, prepare and retune only.
    inline void tick();

    Square osc[kNumOsc];
    SVF bandLow, bandHigh;
    SVF squareTop;         // away from 48 kHz: the squares' 48 kHz top (metalvoicing)
    bool shapeTop = false; // whether squareTop is in the path
    float out1 = 0.0f, out2 = 0.0f;
    double sampleRate = 48000.0;
    double pitch = 1.0;

private:
    // The six squares together, with their edge corrections; also looks
    // ahead for the next stretch without edges.
    float renderEdges();
    inline void tickBands (float x);

    // Most samples lie far from every oscillator's edges: there each square is
    // exactly +1 or -1, so the sum cannot change and only the phases move.
    // quietTicks counts the coming samples known to be like that, quietX is
    // their (exact) oscillator sum.
    int quietTicks = 0;
    float quietX = 0.0f;

    // Per oscillator: inc, 1 - inc, 1 / inc and 1 / inc^2, side by side so the
    // six oscillators run together in vector registers without divisions;
    // kept in step with osc[i].inc by retune.
    alignas (16) double incs[kNumOsc] = {};
    alignas (16) double oneMinusIncs[kNumOsc] = {};
    alignas (16) double invIncs[kNumOsc] = {};
    alignas (16) double invIncSq[kNumOsc] = {};
    // bandLow's and bandHigh's a1, a2, a3 as pairs, so both band-passes tick
    // in one vector register; kept in step with the filters by retune.
    alignas (16) float bandA1[4] = {}, bandA2[4] = {}, bandA3[4] = {};
    // What the two band-pass outputs are scaled by to peak as they do at
    // 48 kHz (metalvoicing::setBandPass); 1 at 48 kHz, so out1 and out2
    // stay the band-pass outputs themselves there.
    alignas (16) float bandGain[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
};

inline void MetalBank::tick()
{
    float x;
    if (quietTicks > 0)
    {
        --quietTicks;
        for (auto& o : osc)
            o.phase += o.inc; // no wrap can fall inside a quiet stretch
        x = quietX;
    }
    else
    {
        x = renderEdges();
    }
    if (shapeTop)
        x = squareTop.tick (x).lp;
    tickBands (x);
}

inline void MetalBank::tickBands (float x)
{
#if VX_METAL_SSE2
    // SVF::tick for both band-passes at once: the same operations in the same
    // order, so the results are those of bandLow.tick (x) and bandHigh.tick (x).
    const __m128 ic1 = _mm_unpacklo_ps (_mm_load_ss (&bandLow.ic1eq), _mm_load_ss (&bandHigh.ic1eq));
    const __m128 ic2 = _mm_unpacklo_ps (_mm_load_ss (&bandLow.ic2eq), _mm_load_ss (&bandHigh.ic2eq));
    const __m128 a1 = _mm_load_ps (bandA1), a2 = _mm_load_ps (bandA2), a3 = _mm_load_ps (bandA3);
    const __m128 t = _mm_sub_ps (_mm_set1_ps (x), ic2);
    const __m128 bp = _mm_add_ps (_mm_mul_ps (a1, ic1), _mm_mul_ps (a2, t));
    const __m128 lp = _mm_add_ps (_mm_add_ps (ic2, _mm_mul_ps (a2, ic1)), _mm_mul_ps (a3, t));
    const __m128 two = _mm_set1_ps (2.0f);
    const __m128 ic1n = _mm_sub_ps (_mm_mul_ps (two, bp), ic1);
    const __m128 ic2n = _mm_sub_ps (_mm_mul_ps (two, lp), ic2);
    _mm_store_ss (&bandLow.ic1eq, ic1n);
    _mm_store_ss (&bandHigh.ic1eq, _mm_shuffle_ps (ic1n, ic1n, 1));
    _mm_store_ss (&bandLow.ic2eq, ic2n);
    _mm_store_ss (&bandHigh.ic2eq, _mm_shuffle_ps (ic2n, ic2n, 1));
    const __m128 out = _mm_mul_ps (bp, _mm_load_ps (bandGain));
    _mm_store_ss (&out1, out);
    _mm_store_ss (&out2, _mm_shuffle_ps (out, out, 1));
#else
    out1 = bandLow.tick (x).bp * bandGain[0];
    out2 = bandHigh.tick (x).bp * bandGain[1];
#endif
}

} // namespace vx
