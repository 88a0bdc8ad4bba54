// SPDX-License-Identifier: AGPL-3.0-or-later
#include "RimClave.h"

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{

// Kaiser-windowed half-band low-pass for halving the rate. Only the taps at
// odd distances from the centre are non-zero; the centre tap is 1/2.
void makeHalfBand (float* taps, int pairs, double beta)
{
    const auto i0 = [] (double x) {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 40; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    };
    const double span = 2.0 * pairs; // the window reaches zero just past the outermost tap
    double sum = 0.0;
    double h[64];
    for (int j = 0; j < pairs; ++j)
    {
        const int m = 2 * j + 1;
        const double r = m / span;
        const double w = i0 (beta * std::sqrt (1.0 - r * r)) / i0 (beta);
        h[j] = std::sin (kPi * m / 2.0) / (kPi * m) * w;
        sum += 2.0 * h[j];
    }
    for (int j = 0; j < pairs; ++j)
        taps[j] = (float) (h[j] * 0.5 / sum); // DC gain 1 with the centre's 1/2
}

// 0.6 tanh(2.2 x) for four samples: fastTanh's rational worked out in single
// precision (within 3.2e-7 of tanh), four at once where SSE2 is there.
void saturate4 (const float (&in)[4], float (&y)[4])
{
    constexpr float kLimit = 7.99881172180175781f;
#if VX_METAL_SSE2
    const __m128 x = _mm_min_ps (_mm_max_ps (_mm_mul_ps (_mm_loadu_ps (in), _mm_set1_ps (2.2f)), _mm_set1_ps (-kLimit)),
                                 _mm_set1_ps (kLimit));
    const auto c = [] (float v) { return _mm_set1_ps (v); };
    const auto madd = [] (__m128 a, __m128 b, __m128 m) { return _mm_add_ps (a, _mm_mul_ps (b, m)); };
    const __m128 q1 = _mm_mul_ps (x, x), q2 = _mm_mul_ps (q1, q1), q4 = _mm_mul_ps (q2, q2);
    const __m128 p01 = madd (c (4.89352455891786e-03f), c (6.37261928875436e-04f), q1);
    const __m128 p23 = madd (c (1.48572235717979e-05f), c (5.12229709037114e-08f), q1);
    const __m128 p45 = madd (c (-8.60467152213735e-11f), c (2.00018790482477e-13f), q1);
    const __m128 p = _mm_add_ps (madd (p01, p23, q2), _mm_mul_ps (_mm_sub_ps (p45, _mm_mul_ps (c (2.76076847742355e-16f), q2)), q4));
    const __m128 q = _mm_add_ps (madd (c (4.89352518554385e-03f), c (2.26843463243900e-03f), q1),
                                 _mm_mul_ps (madd (c (1.18534705686654e-04f), c (1.19825839466702e-06f), q1), q2));
    _mm_storeu_ps (y, _mm_mul_ps (_mm_div_ps (_mm_mul_ps (x, p), q), c (0.6f)));
#else
    for (int k = 0; k < 4; ++k)
    {
        const float x = std::min (std::max (in[k] * 2.2f, -kLimit), kLimit);
        const float q1 = x * x, q2 = q1 * q1, q4 = q2 * q2;
        const float p01 = 4.89352455891786e-03f + 6.37261928875436e-04f * q1;
        const float p23 = 1.48572235717979e-05f + 5.12229709037114e-08f * q1;
        const float p45 = -8.60467152213735e-11f + 2.00018790482477e-13f * q1;
        const float p = (p01 + p23 * q2) + (p45 - 2.76076847742355e-16f * q2) * q4;
        const float q = (4.89352518554385e-03f + 2.26843463243900e-03f * q1)
                        + (1.18534705686654e-04f + 1.19825839466702e-06f * q1) * q2;
        y[k] = x * p / q * 0.6f;
    }
#endif
}

} // namespace

RimClave::RimClave()
{
    // 4x to 2x: flat to 0.13 of the 4x rate, about 70 dB down above 0.37 of
    // it (what would fold into the band the second stage keeps). 2x to 1x:
    // flat to 0.21 of the 2x rate, about 60 dB down above 0.29 (25.5 kHz at
    // 44.1 kHz: what folds back lands above 18.6 kHz).
    float taps[kNarrowPairs];
    makeHalfBand (taps, kWidePairs, 6.76);
    for (int k = 0; k < kWidePairs; ++k)
        std::fill (wideTaps[k], wideTaps[k] + 4, taps[k]);
    makeHalfBand (taps, kNarrowPairs, 5.65);
    for (int k = 0; k < kNarrowPairs; ++k)
        std::fill (narrowTaps[k], narrowTaps[k] + 4, taps[k]);
}

void RimClave::prepare (double sr)
{
    const bool moved = sr != sampleRate;
    Voice::prepare (sr);
    if (! ahead || ! moved)
        return;
    // The rings made their samples ahead with the counts of the old rate:
    // take them back and make them again with the new ones, so the hit
    // carries on from the output's sample.
    takeBack();
    retime();
    if (active)
        runAhead (n);
}

void RimClave::onTrigger()
{
    const double sr = sampleRate;
    const double p = pitch;

    // A strike lands on the output's sample: rings that run ahead go back
    // there, so the new hit starts from what they held at that moment.
    const bool running = ahead;
    if (running)
        takeBack();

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
        res1.set (455.0 * p, 1.0 / 0.16108474, 4.0 * sr);
        res2.set (1667.0 * p, 1.0 / 0.06595101, 4.0 * sr);
        makeSteps();
        // The output high-pass is trapezoidal like the resonators, so the
        // balance of the ring and its low end is the same at every rate.
        const double g = std::tan (kPi * 260.0 / sr);
        hpCoef = (float) (g / (1.0 + g));
        envDecay = (float) decayFactor (0.035, sr);
        const double d = decayFactor (0.035, 4.0 * sr);
        for (int k = 0; k < 4; ++k)
            envSteps[k] = (float) std::pow (d, k);
        envDecay4 = (float) std::pow (d, 4);
    }
    env = 1.0f;
    retime();
    ending.restart (sr, (claves ? 2500.0 : 455.0) * p, last + 1);

    if (! claves)
    {
        // From rest the low-passes start empty: the last hit's tail is long
        // gone. Struck while it runs, the low-passes keep what the rings made
        // up to the strike.
        if (! running)
            clearLowPasses();
        runAhead (0);
    }
}

void RimClave::retime()
{
    timedFor = sampleRate;
    pulseEnd = (int) (0.001 * sampleRate);
    if (pulseEnd < 1) pulseEnd = 1;
    last = (int) (0.12 * sampleRate); // both sounds last 0.12 s
}

// One ring's tick as a linear map of its state (ic1, ic2) and input x:
// band-pass = c . s + d x and s' = A s + b x.
void RimClave::makeSteps()
{
    ring[0] = res1.ic1eq, ring[1] = res1.ic2eq, ring[2] = res2.ic1eq, ring[3] = res2.ic2eq;
    for (auto& row : out) std::fill (row, row + 4, 0.0f);
    for (auto& row : next) std::fill (row, row + 4, 0.0f);
    std::fill (outX, outX + 4, 0.0f);
    const SVF* rings[2] = { &res1, &res2 };
    for (int r = 0; r < 2; ++r)
    {
        const double a1 = rings[r]->a1, a2 = rings[r]->a2, a3 = rings[r]->a3;
        const double A[2][2] = { { 2.0 * a1 - 1.0, -2.0 * a2 }, { 2.0 * a2, 1.0 - 2.0 * a3 } };
        const double b[2] = { 2.0 * a2, 2.0 * a3 };
        double c[2] = { a1, -a2 };     // c A^k
        double cx = a2;                // d + sum over i < k of c A^i b
        double P[2][2] = { { 1.0, 0.0 }, { 0.0, 1.0 } }; // A^k
        double q[2] = { 0.0, 0.0 };    // sum over i < k of A^i b
        for (int k = 0; k < 4; ++k)
        {
            out[2 * r][k] = (float) c[0];
            out[2 * r + 1][k] = (float) c[1];
            outX[k] += (float) cx;
            cx += c[0] * b[0] + c[1] * b[1];
            const double c0 = c[0] * A[0][0] + c[1] * A[1][0], c1 = c[0] * A[0][1] + c[1] * A[1][1];
            c[0] = c0, c[1] = c1;
            const double q0 = P[0][0] * b[0] + P[0][1] * b[1] + q[0], q1 = P[1][0] * b[0] + P[1][1] * b[1] + q[1];
            q[0] = q0, q[1] = q1;
            double R[2][2];
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j)
                    R[i][j] = P[i][0] * A[0][j] + P[i][1] * A[1][j];
            std::copy (&R[0][0], &R[0][0] + 4, &P[0][0]);
        }
        for (int i = 0; i < 2; ++i)
        {
            for (int j = 0; j < 2; ++j)
                next[2 * r + j][2 * r + i] = (float) P[i][j]; // column 2r + j, row 2r + i
            nextX[2 * r + i] = (float) q[i];
        }
    }
}

// Held in locals while a run of samples is made, so the rings' state and the
// envelope stay out of memory the histories are written to.
struct RimClave::Running
{
#if VX_METAL_SSE2
    __m128 s;
#else
    float s[4];
#endif
    float env, x;
    int pulseEnd, at;
    std::uint32_t made;

    explicit Running (const RimClave& v)
        : env (v.env), x (2.0f * v.gain), pulseEnd (v.pulseEnd), at (v.at), made (v.made)
    {
#if VX_METAL_SSE2
        s = _mm_load_ps (v.ring);
#else
        std::copy (v.ring, v.ring + 4, s);
#endif
    }

    void keep (RimClave& v) const
    {
#if VX_METAL_SSE2
        _mm_store_ps (v.ring, s);
#else
        std::copy (s, s + 4, v.ring);
#endif
        v.env = env;
    }
};

// Sample `hitSample` of the hit (counted from its strike) for the rings: their
// state is kept first (in the slot of the rings' own count), then four steps
// at 4x, the saturator and the envelope; the four samples join the 4x
// histories at 1x sample `pos`. Once the excitation is over (not `struck`),
// its terms are left out: they only ever added zero.
template <bool struck>
inline void RimClave::ring4x (Running& r, int hitSample, int pos)
{
    const float x = struck && hitSample < r.pulseEnd ? r.x : 0.0f;
    const std::uint32_t slot = (r.made + (std::uint32_t) (pos - r.at)) & (kStates - 1);
    envs[slot] = r.env;
    float* const even = evenWide + 2 * pos;
    float* const odd = oddWide + 2 * pos;
#if VX_METAL_SSE2
    const __m128 s = r.s;
    _mm_store_ps (states[slot], s);
    const __m128 s0 = _mm_shuffle_ps (s, s, 0x00), s1 = _mm_shuffle_ps (s, s, 0x55);
    const __m128 s2 = _mm_shuffle_ps (s, s, 0xAA), s3 = _mm_shuffle_ps (s, s, 0xFF);
    __m128 o = _mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_load_ps (out[0]), s0), _mm_mul_ps (_mm_load_ps (out[1]), s1)),
                           _mm_add_ps (_mm_mul_ps (_mm_load_ps (out[2]), s2), _mm_mul_ps (_mm_load_ps (out[3]), s3)));
    __m128 t = _mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_load_ps (next[0]), s0), _mm_mul_ps (_mm_load_ps (next[1]), s1)),
                           _mm_add_ps (_mm_mul_ps (_mm_load_ps (next[2]), s2), _mm_mul_ps (_mm_load_ps (next[3]), s3)));
    if (struck)
    {
        const __m128 xv = _mm_set1_ps (x);
        o = _mm_add_ps (o, _mm_mul_ps (_mm_load_ps (outX), xv));
        t = _mm_add_ps (t, _mm_mul_ps (_mm_load_ps (nextX), xv));
    }
    r.s = t;
    alignas (16) float sum[4], y[4];
    _mm_store_ps (sum, o);
    saturate4 (sum, y);
    const __m128 shaped = _mm_mul_ps (_mm_load_ps (y), _mm_mul_ps (_mm_set1_ps (r.env), _mm_load_ps (envSteps)));
    r.env *= envDecay4;
    // (y0, y2) to the even phase, (y1, y3) to the odd one.
    const __m128 split = _mm_shuffle_ps (shaped, shaped, _MM_SHUFFLE (3, 1, 2, 0));
    _mm_storel_pi (reinterpret_cast<__m64*> (even), split);
    _mm_storeh_pi (reinterpret_cast<__m64*> (odd), split);
#else
    const float* const ring = r.s;
    std::copy (ring, ring + 4, states[slot]);
    float sum[4], t[4];
    for (int k = 0; k < 4; ++k)
    {
        sum[k] = (out[0][k] * ring[0] + out[1][k] * ring[1]) + (out[2][k] * ring[2] + out[3][k] * ring[3]);
        t[k] = (next[0][k] * ring[0] + next[1][k] * ring[1]) + (next[2][k] * ring[2] + next[3][k] * ring[3]);
        if (struck)
            sum[k] += outX[k] * x, t[k] += nextX[k] * x;
    }
    std::copy (t, t + 4, r.s);
    float y[4];
    saturate4 (sum, y);
    for (int k = 0; k < 4; ++k)
        y[k] *= r.env * envSteps[k];
    r.env *= envDecay4;
    even[0] = y[0], odd[0] = y[1], even[1] = y[2], odd[1] = y[3];
#endif
}

// The 4x to 2x stage for the 2x samples m = 2 pos and 2 pos + 1: 1/2 even[m - (p - 1)]
// + sum over k of taps[k] (odd[m - p - k] + odd[m - (p - 1) + k]). The first
// joins the even 2x history, the second the odd one.
inline void RimClave::halveOne (int pos)
{
    const float* const even = evenWide + 2 * pos;
    const float* const odd = oddWide + 2 * pos;
#if VX_METAL_SSE2
    const auto pair = [] (const float* p) { return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p))); };
    __m128 acc = _mm_mul_ps (_mm_set1_ps (0.5f), pair (even - (kWidePairs - 1)));
    for (int k = 0; k < kWidePairs; ++k)
        acc = _mm_add_ps (acc, _mm_mul_ps (_mm_load_ps (wideTaps[k]),
                                           _mm_add_ps (pair (odd - kWidePairs - k), pair (odd - (kWidePairs - 1) + k))));
    evenNarrow[pos] = _mm_cvtss_f32 (acc);
    oddNarrow[pos] = _mm_cvtss_f32 (_mm_shuffle_ps (acc, acc, 0x55));
#else
    float acc[2];
    for (int i = 0; i < 2; ++i)
    {
        acc[i] = 0.5f * even[i - (kWidePairs - 1)];
        for (int k = 0; k < kWidePairs; ++k)
            acc[i] += wideTaps[k][i] * (odd[i - kWidePairs - k] + odd[i - (kWidePairs - 1) + k]);
    }
    evenNarrow[pos] = acc[0];
    oddNarrow[pos] = acc[1];
#endif
}

// The same, four 2x samples at once (each worked out just as alone).
inline void RimClave::halveTwo (int pos)
{
#if VX_METAL_SSE2
    const float* const even = evenWide + 2 * pos;
    const float* const odd = oddWide + 2 * pos;
    __m128 acc = _mm_mul_ps (_mm_set1_ps (0.5f), _mm_loadu_ps (even - (kWidePairs - 1)));
    for (int k = 0; k < kWidePairs; ++k)
        acc = _mm_add_ps (acc, _mm_mul_ps (_mm_load_ps (wideTaps[k]),
                                           _mm_add_ps (_mm_loadu_ps (odd - kWidePairs - k),
                                                       _mm_loadu_ps (odd - (kWidePairs - 1) + k))));
    // (first, second, first, second) of pos and pos + 1 to (firsts, seconds).
    const __m128 split = _mm_shuffle_ps (acc, acc, _MM_SHUFFLE (3, 1, 2, 0));
    _mm_storel_pi (reinterpret_cast<__m64*> (evenNarrow + pos), split);
    _mm_storeh_pi (reinterpret_cast<__m64*> (oddNarrow + pos), split);
#else
    halveOne (pos);
    halveOne (pos + 1);
#endif
}

void RimClave::moveBack()
{
    const int from = at - kKeep;
    std::copy (evenWide + 2 * from, evenWide + 2 * at, evenWide);
    std::copy (oddWide + 2 * from, oddWide + 2 * at, oddWide);
    std::copy (evenNarrow + from, evenNarrow + at, evenNarrow);
    std::copy (oddNarrow + from, oddNarrow + at, oddNarrow);
    at = kKeep;
}

void RimClave::runAhead (int fromHitSample)
{
    if (at + kLookahead > kHistory)
        moveBack();
    Running r (*this);
    for (int k = 0; k < kLookahead; ++k)
    {
        ring4x<true> (r, fromHitSample + k, at + k);
        halveOne (at + k);
    }
    r.keep (*this);
    made += (std::uint32_t) kLookahead;
    at += kLookahead;
    aheadBy += kLookahead;
    ahead = true;
}

// kBlock samples of the rings, two at a time through the 4x to 2x stage.
template <bool struck>
inline void RimClave::ringBlock (int fromHitSample)
{
    Running r (*this);
    for (int k = 0; k < kBlock; k += 2)
    {
        ring4x<struck> (r, fromHitSample + k, r.at + k);
        ring4x<struck> (r, fromHitSample + k + 1, r.at + k + 1);
        halveTwo (r.at + k);
    }
    r.keep (*this);
}

// The rings kBlock samples further, and the 2x to 1x stage for the output's
// next kBlock samples, four at a time. Each output's centre, 2 * pairs - 1
// before the newest 2x sample it reads, is the 2x sample at the output's own
// time, kLookahead samples behind the rings: for the output whose newest
// sample at 1x is f,
// 1/2 even[f - (p - 1)] + sum over k of taps[k] (odd[f - p - k] + odd[f - (p - 1) + k]).
void RimClave::renderBlock()
{
    if (at + kBlock > kHistory)
        moveBack();
    const int from = n + aheadBy;
    if (from < pulseEnd)
        ringBlock<true> (from);
    else
        ringBlock<false> (from);
    const float* const even = evenNarrow + at;
    const float* const odd = oddNarrow + at;
    made += (std::uint32_t) kBlock;
    at += kBlock;
    aheadBy += kBlock;
#if VX_METAL_SSE2
    for (int i = 0; i < kBlock; i += 4)
    {
        __m128 acc = _mm_mul_ps (_mm_set1_ps (0.5f), _mm_loadu_ps (even + i - (kNarrowPairs - 1)));
        for (int k = 0; k < kNarrowPairs; ++k)
            acc = _mm_add_ps (acc, _mm_mul_ps (_mm_load_ps (narrowTaps[k]),
                                               _mm_add_ps (_mm_loadu_ps (odd + i - kNarrowPairs - k),
                                                           _mm_loadu_ps (odd + i - (kNarrowPairs - 1) + k))));
        _mm_store_ps (block + i, acc);
    }
#else
    for (int i = 0; i < kBlock; ++i)
    {
        float acc = 0.5f * even[i - (kNarrowPairs - 1)];
        for (int k = 0; k < kNarrowPairs; ++k)
            acc += narrowTaps[k][0] * (odd[i - kNarrowPairs - k] + odd[i - (kNarrowPairs - 1) + k]);
        block[i] = acc;
    }
#endif
    ready = kBlock;
}

void RimClave::takeBack()
{
    made -= (std::uint32_t) aheadBy;
    at -= aheadBy;
    aheadBy = 0;
    ready = 0;
    const float* kept = states[made & (kStates - 1)];
    std::copy (kept, kept + 4, ring);
    env = envs[made & (kStates - 1)];
    res1.ic1eq = ring[0], res1.ic2eq = ring[1], res2.ic1eq = ring[2], res2.ic2eq = ring[3];
    ahead = false;
}

// From rest: only the samples the taps can still reach need clearing.
void RimClave::clearLowPasses()
{
    at = kKeep;
    std::fill (evenWide, evenWide + 2 * kKeep, 0.0f);
    std::fill (oddWide, oddWide + 2 * kKeep, 0.0f);
    std::fill (evenNarrow, evenNarrow + kKeep, 0.0f);
    std::fill (oddNarrow, oddNarrow + kKeep, 0.0f);
}

float RimClave::tick()
{
    if (timedFor != sampleRate)
        retime();

    float y;
    if (claves)
    {
        const float e = n < pulseEnd ? gain : 0.0f;
        const float o = res1.tick (2.2f * e).bp;
        hpState += (o - hpState) * hpCoef;
        y = o - hpState;
        env *= envDecay; // kept going, though it does not shape the claves
    }
    else
    {
        if (ready == 0)
            renderBlock();
        const float o = block[kBlock - ready];
        --ready;
        --aheadBy;
        const float v = (o - hpState) * hpCoef;
        const float lp = v + hpState;
        hpState = lp + v;
        y = o - lp;
    }

    ++n;
    ending.track (y);
    if (n > last && ending.quiet())
    {
        active = false;
        if (ahead)
            takeBack(); // the rings rest where the output stopped
    }

    return y;
}

} // namespace vx
