// SPDX-License-Identifier: AGPL-3.0-or-later
#include "SnareDrum.h"

namespace vx
{

void SnareDrum::prepare (double sr)
{
    Voice::prepare (sr);
    // A new rate would make the ringing body modes meaningless; the noise
    // filters hold only a few samples of memory and are left alone.
    mode1.ic1eq = mode1.ic2eq = 0.0f;
    mode2.ic1eq = mode2.ic2eq = 0.0f;
#if VX_METAL_SSE2
    laneIc1[0] = laneIc1[1] = laneIc2[0] = laneIc2[1] = 0.0f;
#endif
}

void SnareDrum::onTrigger()
{
    const double sr = sampleRate;
    const double p = std::pow (2.0, tuning / 12.0) * pitch;

    // The damping is worked out at the pitch the filter can play: a mode
    // tuned past the top of a low rate sits at the limit and rings there for
    // its own time, not for the far longer one of the pitch it cannot reach.
    const double top = 0.49 * sr;
    const double f1 = 238.0 * p;
    mode1.set (f1, std::fmax (ringQ (std::fmin (f1, top), 0.16), 0.5), sr);
    const double f2 = 476.0 * p;
    mode2.set (f2, std::fmax (ringQ (std::fmin (f2, top), 0.11), 0.5), sr);

    // The snares are the wires under the drum: tuning the heads leaves them be.
    noiseHp.set (1100.0, 0.7, sr);
    noiseLp.set (5200.0 + 7000.0 * tone, 0.7, sr);

#if VX_METAL_SSE2
    const SVF* lane[3] = { &mode1, &mode2, &noiseHp };
    for (int i = 0; i < 3; ++i)
        laneA1[i] = lane[i]->a1, laneA2[i] = lane[i]->a2, laneA3[i] = lane[i]->a3, laneK[i] = lane[i]->k;
#endif

    weight1 = 1.15f - 0.55f * tone;
    weight2 = 0.65f * tone + 0.45f;
    noiseEnv = 1.0f;
    noiseDecay = (float) decayFactor (0.24, sr);
    retime();
    ending.restart (sr, f1, last + 1);
}

void SnareDrum::retime()
{
    timedFor = sampleRate;
    pulseEnd = (int) (0.001 * sampleRate);
    if (pulseEnd < 1) pulseEnd = 1;
    last = (int) (0.45 * sampleRate); // 0.45 s whatever the settings
    noiseGain = noiseGainFor (sampleRate);
    setSnareTop();
}

void SnareDrum::setSnareTop()
{
    constexpr double kReference = 48000.0;
    snareTopOn = false;
    if (sampleRate <= 50000.0)
        return;
    const double corner = 5200.0 + 7000.0 * tone;
    // Met at 10 and 15 kHz, the low-pass is within a third of a decibel of
    // the 48 kHz bend over each octave from 2 to 20 kHz, for every tone.
    const double at[2] = { 10000.0, 15000.0 };
    double gain[2];
    for (int i = 0; i < 2; ++i)
        gain[i] = lowPassGain (at[i], corner, 0.7, kReference) / lowPassGain (at[i], corner, 0.7, sampleRate);
    snareTopOn = fitLowPass (snareTop, sampleRate, at, gain);
}

float SnareDrum::tick()
{
    if (timedFor != sampleRate)
        retime();

    const float e = n < pulseEnd ? gain : 0.0f;
    const float w = vx::noise (noise) * noiseGain;
#if VX_METAL_SSE2
    const __m128 two = _mm_set1_ps (2.0f);
    const __m128 x = _mm_setr_ps (e, e, w, 0.0f);
    const __m128 ic1 = _mm_load_ps (laneIc1);
    const __m128 ic2 = _mm_load_ps (laneIc2);
    const __m128 a2 = _mm_load_ps (laneA2);
    const __m128 t = _mm_sub_ps (x, ic2);
    const __m128 bp = _mm_add_ps (_mm_mul_ps (_mm_load_ps (laneA1), ic1), _mm_mul_ps (a2, t));
    const __m128 lp = _mm_add_ps (_mm_add_ps (ic2, _mm_mul_ps (a2, ic1)), _mm_mul_ps (_mm_load_ps (laneA3), t));
    const __m128 hp = _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (_mm_load_ps (laneK), bp)), lp);
    _mm_store_ps (laneIc1, _mm_sub_ps (_mm_mul_ps (two, bp), ic1));
    _mm_store_ps (laneIc2, _mm_sub_ps (_mm_mul_ps (two, lp), ic2));
    const float b1 = laneOf<0> (bp), b2 = laneOf<1> (bp);
    const float h = laneOf<2> (hp);
#else
    const float b1 = mode1.tick (e).bp;
    const float b2 = mode2.tick (e).bp;
    const float h = noiseHp.tick (w).hp;
#endif
    float l = noiseLp.tick (h).lp;
    if (snareTopOn)
        l = snareTop.tick (l).lp;

    const float s = l * noiseEnv * snappy * 0.9f * gain;
    noiseEnv *= noiseDecay;

    const float body = (weight1 * b1 + weight2 * b2) * 0.62f;

    const float out = fastTanh (1.1f * (body + s)) / 1.1f;
    ++n;
    ending.track (out);
    if (n > last && ending.quiet())
        active = false;
    return out;
}

} // namespace vx
