// SPDX-License-Identifier: AGPL-3.0-or-later
#include "TomConga.h"

namespace vx
{

namespace
{
// 60 dB ring times (s) by index: congas are tighter skins and stop sooner.
constexpr double tomRing[3] = { 0.62, 0.5, 0.42 };
constexpr double congaRing[3] = { 0.28, 0.22, 0.18 };

// Samples per stretch of the glide, as a time (see TomConga::stepGlide).
constexpr double kStretchSeconds = 1.0 / 3000.0;

// tan(e) for 0 <= e <= 0.16 by its Taylor series, relative error below 1e-14.
// At ordinary pitches and rates e stays below 0.02, where four terms do.
inline double tanSmall (double e)
{
    const double e2 = e * e;
    if (e < 0.02)
        return e + e * e2 * (1.0 / 3.0 + e2 * (2.0 / 15.0 + e2 * (17.0 / 315.0)));
    const double p = ((((((21844.0 / 6081075.0) * e2 + 1382.0 / 155925.0) * e2 + 62.0 / 2835.0) * e2 + 17.0 / 315.0)
                        * e2 + 2.0 / 15.0) * e2 + 1.0 / 3.0) * e2;
    return e + e * p;
}
} // namespace

void TomConga::reclaim()
{
    if (lentTo != nullptr)
        lentTo->store (lane);
}

void TomConga::prepare (double sr)
{
    reclaim();
    Voice::prepare (sr);
}

void TomConga::onTrigger()
{
    reclaim();
    const double sr = sampleRate;
    const int i = index < 0 ? 0 : (index > 2 ? 2 : index);
    const double* range = conga ? congaRange[i] : tomRange[i];
    const double f0 = std::sqrt (range[0] * range[1]);

    freq = f0 * std::pow (2.0, tuning / 12.0) * pitch;
    ringTime = conga ? congaRing[i] : tomRing[i];

    noiseBand.set (2.6 * freq, 0.9, sr);
    noiseLpCoef = (float) onePoleCoeff (900.0, sr);

    // The noise filters run at full level while a tom sounds (the envelope
    // comes after them), so a later tom hit finds them full of noise.
    const bool fromRest = noiseLp == 0.0f && noiseBand.ic1eq == 0.0f && noiseBand.ic2eq == 0.0f;
    noiseRamp.start (fromRest || conga, noiseEnv, sr);

    // A conga hit silences any stick noise still decaying from a tom hit.
    noiseEnv = conga ? 0.0f : 1.0f;
    noiseDecay = (float) decayFactor (0.05, sr);

    // The ring time is set by the resting pitch, not the swept one.
    // (Worked out at the pitch the filter can play: one tuned past the top
    // of a low rate sits at the limit and rings there for its own time.)
    kd = 1.0 / std::fmax (ringQ (std::fmin (freq, 0.49 * sr), ringTime), 0.5);
    retime();
    ending.restart (sr, freq, last + 1);
}

void TomConga::retime()
{
    const double sr = sampleRate;
    timedFor = sr;
    pulseEnd = (int) (0.001 * sr);
    if (pulseEnd < 1) pulseEnd = 1;
    last = (int) ((ringTime * 1.3 + 0.05) * sr);
    piOverRate = kPi / sr;
    maxHz = 0.49 * sr;
    noiseGain = noiseGainFor (sr);
    theta = freq * piOverRate;
    tanTheta = std::tan (theta);

    // Struck 4 % (conga) or 10 % (tom) sharp, falling back with a 20 ms or
    // 60 ms time constant; picked up wherever the hit is now.
    const double depth = conga ? 0.04 : 0.1;
    const double tau = conga ? 0.02 : 0.06;
    const double sweepNow = depth * std::exp (-(n / sr) / tau);
    const double sweepStep = std::exp (-1.0 / (tau * sr));
    stretch = std::clamp ((int) (sr * kStretchSeconds), 1, 64);
    stretchStep = std::pow (sweepStep, (double) stretch);
    body.k = (float) kd;
    // Exact at this sample, heading for the exact values a stretch on.
    target = exactAt (sweepNow);
    targetSweep = sweepNow;
    nextStretch();
}

TomConga::Coefs TomConga::exactAt (double sweep) const
{
    // The glide sharpens the resting pitch by a few per cent: its prewarped
    // gain tan(theta (1 + sweep)) comes from the resting angle's tangent and
    // the small extra angle's by the addition theorem, g = N / D, and the
    // filter's coefficients 1 / (1 + g (g + k)), g a1, g a2 from N and D with
    // a single division.
    const double hz = freq * (1.0 + sweep);
    if (hz >= 5.0 && hz <= maxHz)
    {
        const double te = tanSmall (theta * sweep);
        const double N = tanTheta + te;
        const double D = 1.0 - tanTheta * te;
        const double inv = 1.0 / (D * D + N * (N + kd * D));
        return { D * D * inv, N * D * inv, N * N * inv };
    }
    const double g = fastTan ((hz < 5.0 ? 5.0 : maxHz) * piOverRate);
    const double ad1 = 1.0 / (1.0 + g * (g + kd));
    return { ad1, g * ad1, g * g * ad1 };
}

void TomConga::nextStretch()
{
    a1 = target.a1, a2 = target.a2, a3 = target.a3;
    targetSweep *= stretchStep;
    target = exactAt (targetSweep);
    const double inv = 1.0 / stretch;
    d1 = (target.a1 - a1) * inv;
    d2 = (target.a2 - a2) * inv;
    d3 = (target.a3 - a3) * inv;
    left = stretch;
}

float TomConga::tick()
{
    reclaim();
    if (timedFor != sampleRate)
        retime();
    loadBody();

    const float e = n < pulseEnd ? 1.4f * gain : 0.0f;

    float y = body.tick (e).bp;
    stepGlide();

    if (! conga)
    {
        const float w = vx::noise (noise) * noiseGain;
        noiseLp += (w - noiseLp) * noiseLpCoef;
        y += noiseBand.tick (noiseLp).bp * noiseRamp.apply (n, noiseEnv) * 0.55f * gain;
        noiseEnv *= noiseDecay;
    }

    ++n;
    ending.track (y);
    if (n > last && ending.quiet())
        active = false;
    return y;
}

//==============================================================================
void TomTrio::attach (TomConga& low, TomConga& mid, TomConga& high)
{
    for (int i = 0; i < 3; ++i)
        if (tom[i] != nullptr && (live & (1 << i)))
            handBack (i);
    tom[0] = &low, tom[1] = &mid, tom[2] = &high;
    for (int i = 0; i < 3; ++i)
        tom[i]->lane = i, tom[i]->lentTo = nullptr;
    live = toms = 0;
}

void TomTrio::take (int sounding)
{
    for (int i = 0; i < 3; ++i)
    {
        if (! (sounding & (1 << i)) || (live & (1 << i)))
            continue;
        TomConga& t = *tom[i];
        t.reclaim(); // held by another trio: hand it back there first
        if (t.timedFor != t.sampleRate)
            t.retime();
        load (i);
    }
}

void TomTrio::load (int i)
{
    TomConga& t = *tom[i];
    live |= 1 << i;
    toms = t.conga ? toms & ~(1 << i) : toms | (1 << i);
    t.lentTo = this;
    bodyIc1[i] = t.body.ic1eq, bodyIc2[i] = t.body.ic2eq;
    bandIc1[i] = t.noiseBand.ic1eq, bandIc2[i] = t.noiseBand.ic2eq;
    noiseLp[i] = t.noiseLp, noiseEnv[i] = t.noiseEnv;
    seed[i] = t.noise;
    glideA1[i] = t.a1, glideA2[i] = t.a2, glideA3[i] = t.a3;
    glideD1[i] = t.d1, glideD2[i] = t.d2, glideD3[i] = t.d3;
    left[i] = t.left;
    bandA1[i] = t.noiseBand.a1, bandA2[i] = t.noiseBand.a2, bandA3[i] = t.noiseBand.a3;
    lpCoef[i] = t.noiseLpCoef, envDecay[i] = t.noiseDecay;
    gain[i] = t.gain, strike[i] = 1.4f * t.gain;
    pulseEnd[i] = t.pulseEnd, noisy[i] = t.conga ? 0 : -1;
    noiseGain[i] = t.noiseGain;
    rampFrom[i] = t.noiseRamp.from, rampStep[i] = t.noiseRamp.step, rampEnd[i] = t.noiseRamp.samples;
}

void TomTrio::handBack (int i)
{
    TomConga& t = *tom[i];
    live &= ~(1 << i);
    t.lentTo = nullptr;
    t.body.ic1eq = bodyIc1[i], t.body.ic2eq = bodyIc2[i];
    t.noiseBand.ic1eq = bandIc1[i], t.noiseBand.ic2eq = bandIc2[i];
    t.noiseLp = noiseLp[i], t.noiseEnv = noiseEnv[i];
    t.noise = seed[i];
    t.a1 = glideA1[i], t.a2 = glideA2[i], t.a3 = glideA3[i];
    t.d1 = glideD1[i], t.d2 = glideD2[i], t.d3 = glideD3[i];
    t.left = left[i];
}

#if VX_METAL_SSE2
namespace
{
// All-ones in the lanes whose bit is set.
alignas (16) constexpr std::int32_t kLaneMask[8][4] = {
    { 0, 0, 0, 0 }, { -1, 0, 0, 0 }, { 0, -1, 0, 0 }, { -1, -1, 0, 0 },
    { 0, 0, -1, 0 }, { -1, 0, -1, 0 }, { 0, -1, -1, 0 }, { -1, -1, -1, 0 },
};

inline __m128i laneMask (int bits)
{
    return _mm_load_si128 ((const __m128i*) kLaneMask[bits]);
}

inline __m128 pick (__m128 keep, __m128 now, __m128 before)
{
    return _mm_or_ps (_mm_and_ps (keep, now), _mm_andnot_ps (keep, before));
}

// SVF::tick's band-pass for four filters at once; updates the states where
// `keep` is set (everywhere if hold is false).
template <bool hold>
inline __m128 bandPass (__m128 x, float* ic1eq, float* ic2eq, __m128 a1, __m128 a2, __m128 a3, __m128 keep)
{
    const __m128 two = _mm_set1_ps (2.0f);
    const __m128 ic1 = _mm_load_ps (ic1eq), ic2 = _mm_load_ps (ic2eq);
    const __m128 t = _mm_sub_ps (x, ic2);
    const __m128 bp = _mm_add_ps (_mm_mul_ps (a1, ic1), _mm_mul_ps (a2, t));
    const __m128 lp = _mm_add_ps (_mm_add_ps (ic2, _mm_mul_ps (a2, ic1)), _mm_mul_ps (a3, t));
    const __m128 ic1n = _mm_sub_ps (_mm_mul_ps (two, bp), ic1);
    const __m128 ic2n = _mm_sub_ps (_mm_mul_ps (two, lp), ic2);
    _mm_store_ps (ic1eq, hold ? pick (keep, ic1n, ic1) : ic1n);
    _mm_store_ps (ic2eq, hold ? pick (keep, ic2n, ic2) : ic2n);
    return bp;
}
} // namespace

template <bool every, int noiseLanes>
#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline void TomTrio::render (int sounding, float* y)
{
    // Lanes of silent drums (and lane 3) compute along where that changes
    // nothing they keep: their glide, which the drum's next hit sets anew,
    // but not their filters and noise, which a later hit rings on from.
    const __m128i soundingInt = laneMask (sounding);
    const __m128 keep = _mm_castsi128_ps (soundingInt);

    // The resonator's coefficients for this sample, rounded from the glide's
    // running values (TomConga::loadBody), two lanes per double vector; and
    // the glide's step on (TomConga::stepGlide). A lane whose stretch ends
    // now starts the next one from the drum's own exact values below, so
    // stepping it too changes nothing.
    const __m128i leftNext = _mm_sub_epi32 (_mm_load_si128 ((const __m128i*) left), _mm_set1_epi32 (1));
    _mm_store_si128 ((__m128i*) left, leftNext);
    const int stretchEnds = sounding & _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpgt_epi32 (_mm_set1_epi32 (1), leftNext)));
    __m128d stepPair[2];
    if (! every)
    {
        stepPair[0] = _mm_castsi128_pd (_mm_shuffle_epi32 (soundingInt, 0x50));
        stepPair[1] = _mm_castsi128_pd (_mm_shuffle_epi32 (soundingInt, 0xFA));
    }
    const auto glide = [&stepPair] (double* a, const double* d, int half) {
        const __m128d now = _mm_load_pd (a);
        const __m128d step = every ? _mm_load_pd (d) : _mm_and_pd (stepPair[half], _mm_load_pd (d));
        _mm_store_pd (a, _mm_add_pd (now, step));
        return _mm_cvtpd_ps (now);
    };
    const __m128 A1 = _mm_movelh_ps (glide (glideA1, glideD1, 0), glide (glideA1 + 2, glideD1 + 2, 1));
    const __m128 A2 = _mm_movelh_ps (glide (glideA2, glideD2, 0), glide (glideA2 + 2, glideD2 + 2, 1));
    const __m128 A3 = _mm_movelh_ps (glide (glideA3, glideD3, 0), glide (glideA3 + 2, glideD3 + 2, 1));
    if (stretchEnds != 0)
        for (int i = 0; i < 3; ++i)
            if (stretchEnds & (1 << i))
            {
                TomConga& t = *tom[i];
                t.nextStretch();
                glideA1[i] = t.a1, glideA2[i] = t.a2, glideA3[i] = t.a3;
                glideD1[i] = t.d1, glideD2[i] = t.d2, glideD3[i] = t.d3;
                left[i] = t.left;
            }

    // The resonator struck by the pulse.
    const __m128i n = _mm_setr_epi32 (tom[0]->n, tom[1]->n, tom[2]->n, 0);
    const __m128 excite = _mm_and_ps (_mm_castsi128_ps (_mm_cmplt_epi32 (n, _mm_load_si128 ((const __m128i*) pulseEnd))),
                                      _mm_load_ps (strike));
    const __m128 body = bandPass<! every> (excite, bodyIc1, bodyIc2, A1, A2, A3, keep);

    __m128 out = body;
    if (noiseLanes != 0)
    {
        constexpr bool hold = noiseLanes == 2;
        const __m128 isTom = _mm_castsi128_ps (_mm_load_si128 ((const __m128i*) noisy));
        const __m128 keepNoise = _mm_and_ps (keep, isTom);

        // The stick noise: xorshift, scaled to [-1, 1) to the same float as
        // vx::noise gives, a one-pole low-pass and the noise band-pass.
        const __m128i s0 = _mm_load_si128 ((const __m128i*) seed);
        __m128i s = _mm_xor_si128 (s0, _mm_slli_epi32 (s0, 13));
        s = _mm_xor_si128 (s, _mm_srli_epi32 (s, 17));
        s = _mm_xor_si128 (s, _mm_slli_epi32 (s, 5));
        _mm_store_si128 ((__m128i*) seed, hold ? _mm_castps_si128 (pick (keepNoise, _mm_castsi128_ps (s), _mm_castsi128_ps (s0))) : s);
        // The word as a float, correctly rounded as the conversion through
        // double rounds it: its two halves convert exactly and one addition
        // rounds their sum. The scaling by 2^-31 is exact.
        const __m128 high = _mm_cvtepi32_ps (_mm_srli_epi32 (s, 16));
        const __m128 low = _mm_cvtepi32_ps (_mm_and_si128 (s, _mm_set1_epi32 (0xFFFF)));
        const __m128 word = _mm_add_ps (_mm_mul_ps (high, _mm_set1_ps (65536.0f)), low);
        const __m128 w = _mm_mul_ps (_mm_sub_ps (_mm_mul_ps (word, _mm_set1_ps (1.0f / 2147483648.0f)), _mm_set1_ps (1.0f)),
                                     _mm_load_ps (noiseGain));

        const __m128 lpOld = _mm_load_ps (noiseLp);
        const __m128 lp = _mm_add_ps (lpOld, _mm_mul_ps (_mm_sub_ps (w, lpOld), _mm_load_ps (lpCoef)));
        _mm_store_ps (noiseLp, hold ? pick (keepNoise, lp, lpOld) : lp);
        const __m128 band = bandPass<hold> (lp, bandIc1, bandIc2, _mm_load_ps (bandA1), _mm_load_ps (bandA2), _mm_load_ps (bandA3), keepNoise);
        const __m128 env = _mm_load_ps (noiseEnv);
        const __m128 envNext = _mm_mul_ps (env, _mm_load_ps (envDecay));
        _mm_store_ps (noiseEnv, hold ? pick (keepNoise, envNext, env) : envNext);
        // A restarted tom's noise fades in (RestartRamp::apply, lane by lane).
        __m128 envNow = env;
        const __m128 inRamp = _mm_castsi128_ps (_mm_cmplt_epi32 (n, _mm_load_si128 ((const __m128i*) rampEnd)));
        if (_mm_movemask_ps (_mm_and_ps (inRamp, keepNoise)) != 0)
        {
            const __m128 from = _mm_load_ps (rampFrom);
            const __m128 ramped = _mm_add_ps (from, _mm_mul_ps (_mm_sub_ps (env, from), _mm_mul_ps (_mm_cvtepi32_ps (n), _mm_load_ps (rampStep))));
            envNow = pick (inRamp, ramped, env);
        }
        const __m128 stick = _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (band, envNow), _mm_set1_ps (0.55f)), _mm_load_ps (gain));
        out = hold ? pick (isTom, _mm_add_ps (body, stick), body) : _mm_add_ps (body, stick);
    }

    // Slots and counts, out of the registers lane by lane.
    const float ys[3] = { laneOf<0> (out), laneOf<1> (out), laneOf<2> (out) };
    for (int i = 0; i < 3; ++i)
        if (every || (sounding & (1 << i)))
        {
            TomConga& t = *tom[i];
            y[i] = ys[i];
            t.ending.track (ys[i]);
            if (++t.n > t.last && t.ending.quiet())
                t.active = false;
        }
}

int TomTrio::tickTogether (int sounding, float* y)
{
    if ((live & sounding) != sounding)
        take (sounding);
    const int noisyNow = toms & sounding;
    if (sounding == 7)
    {
        if (noisyNow == 7)
            render<true, 1> (sounding, y);
        else if (noisyNow == 0)
            render<true, 0> (sounding, y);
        else
            render<true, 2> (sounding, y);
    }
    else if (noisyNow == 0)
        render<false, 0> (sounding, y);
    else
        render<false, 2> (sounding, y);
    return sounding;
}
#else
int TomTrio::tickTogether (int sounding, float* y)
{
    for (int i = 0; i < 3; ++i)
        if (sounding & (1 << i))
            y[i] = tom[i]->tick(); // without vectors the drums keep their own state throughout
    return sounding;
}
#endif

} // namespace vx
