// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ClapMaracas.h"

namespace vx
{

namespace
{
// Three hands a few milliseconds apart, then the room.
constexpr double kBurst = 0.0105;                       // length of each burst (s)
constexpr double kBurstStart[3] = { 0.0, 0.0105, 0.021 }; // their starts (s)
constexpr double kTailStart = 0.0315;                   // the tail begins when they are over

// The clap's 48 kHz top at a higher rate: a low-pass whose response at 8
// and 16 kHz is (pi f / 48 kHz) / tan (pi f / 48 kHz), how far a 48 kHz
// band-pass's upper skirt lies below the same band-pass's at a high rate.
// False where no low-pass meets both.
bool setClapTop (SVF& f, double sr)
{
    const double at[2] = { 8000.0, 16000.0 };
    double gain[2];
    for (int i = 0; i < 2; ++i)
    {
        const double x = kPi * at[i] / 48000.0;
        gain[i] = x / std::tan (x);
    }
    return fitLowPass (f, sr, at, gain);
}

// First sample n >= 0 whose time n / sr lies at least `d` after `s`.
int firstAtOrAfter (double s, double d, double sr)
{
    int i = (int) ((s + d) * sr) - 2;
    if (i < 0) i = 0;
    while (i > 0 && (i - 1) / sr - s >= d) --i;
    while (i / sr - s < d) ++i;
    return i;
}
} // namespace

void ClapMaracas::prepare (double sr)
{
    Voice::prepare (sr);
    if (sr > MetalBank::kUpsampleFrom)
        CoreInterpolation::get(); // built here, off the audio thread
}

void ClapMaracas::onTrigger()
{
    const double sr = sampleRate;
    const double p = pitch;
    shakerCoreOn = sr > MetalBank::kUpsampleFrom;

    // All three are set whichever sound plays, so switching between hits finds
    // every filter tuned to the current global pitch.
    burstBand.set (1050.0 * p, 1.6, sr);
    tailBand.set (1150.0 * p, 1.2, sr);
    shakerCoreLive = maracas && shakerCoreOn;
    const double shakerRate = shakerCoreLive ? MetalBank::kUpsampleFrom : sr; // where the maracas are made
    shakerHp.set (5000.0 * p, 0.8, shakerRate);
#if VX_METAL_SSE2
    pairA1[0] = burstBand.a1, pairA2[0] = burstBand.a2, pairA3[0] = burstBand.a3;
    pairA1[1] = tailBand.a1, pairA2[1] = tailBand.a2, pairA3[1] = tailBand.a3;
#endif

    // The burst band is ticked with noise for as long as a clap sounds, so a
    // later clap finds it full; the first burst then fades in (from where a
    // clap struck mid-burst was) as a clap from rest rises through the band.
#if VX_METAL_SSE2
    const bool fromRest = pairIc1[0] == 0.0f && pairIc2[0] == 0.0f;
#else
    const bool fromRest = burstBand.ic1eq == 0.0f && burstBand.ic2eq == 0.0f;
#endif
    burstRamp.start (fromRest || maracas, burstNow, sr);

    tailEnv = 0.0f;
    tailDecay = (float) decayFactor (0.2, sr);
    shakerEnv = 1.0f;
    shakerDecay = (float) decayFactor (0.045, shakerRate);
    retime();
    if (shakerCoreLive)
        startShakerCore();
    ending.restart (sr, (maracas ? 5000.0 : 1050.0) * p, (maracas ? lastMaracas : lastClap) + 1);
}

void ClapMaracas::retime()
{
    const double sr = sampleRate;
    timedFor = sr;
    for (int i = 0; i < 3; ++i)
    {
        burstFrom[i] = firstAtOrAfter (kBurstStart[i], 0.0, sr);
        burstTo[i] = firstAtOrAfter (kBurstStart[i], kBurst, sr);
    }
    tailFrom = firstAtOrAfter (kTailStart, 0.0, sr);
    fadeLength = (float) (0.0015 * sr);
    fadeTo = (int) fadeLength + 2; // n / fadeLength is past 1 from here on
    lastMaracas = (int) (0.12 * sr);
    lastClap = (int) (0.5 * sr);
    noiseGain = noiseGainFor (sr);
    clapTopOn = sr > kClapTopFromRate && setClapTop (clapTop, sr);
    shakerCoreOn = sr > MetalBank::kUpsampleFrom;
    shakerCoreStep = MetalBank::kUpsampleFrom / sr;
    if (shakerCoreLive && ! shakerCoreOn)
    {
        // The rate fell to 48 kHz or below under a sounding hit: the rest of
        // it is made at the rate itself.
        shakerCoreLive = false;
        shakerHp.set (5000.0 * pitch, 0.8, sr);
        shakerDecay = (float) decayFactor (0.045, sr);
    }
    // Between 44.1 and 48 kHz: half the loudness (in decibels) of the band
    // the rate cannot hold (from 5 kHz up the maracas' noise is about flat):
    // their whole sound and their peaks come halfway back to 48 kHz's while
    // what they have up to 20 kHz grows by as much, 0.23 dB at 44.1 kHz.
    shakerMakeUp = 1.0f;
    if (sr >= 44100.0 && sr < MetalBank::kUpsampleFrom)
        shakerMakeUp = (float) std::pow ((MetalBank::kUpsampleFrom * 0.5 - 5000.0) / (sr * 0.5 - 5000.0), 0.5 * 0.5);
}

void ClapMaracas::startShakerCore()
{
    // From the hit's first 48 kHz sample on: the interpolator reads kHalf
    // samples behind the newest, so those are made now; what the voice made
    // before is over (a restarted maracas fades in from nothing, as at
    // 48 kHz).
    shakerUp.clear();
    shakerCoreN = 0;
    for (int i = 0; i <= CoreInterpolation::kHalf; ++i)
    {
        const float x = shakerSample();
        shakerUp.push (&x);
    }
    shakerCoreTime = 0.0;
}

float ClapMaracas::shakerSample()
{
    // The 48 kHz maracas: noise, the 1.5 ms fade-in over 72 samples, the
    // high-pass and the envelope.
    constexpr float kFadeLength = (float) (0.0015 * MetalBank::kUpsampleFrom);
    const float w = vx::noise (noise);
    const int n0 = shakerCoreN++;
    const float r = std::fmin ((float) n0 / kFadeLength, 1.0f);
    const float out = shakerHp.tick (w).hp * shakerEnv * r * 0.8f * gain;
    shakerEnv *= shakerDecay;
    return out;
}

float ClapMaracas::tick()
{
    if (timedFor != sampleRate)
        retime();
    const int n0 = n;

    if (maracas)
    {
        float out;
        if (shakerCoreLive)
        {
            shakerUp.read (shakerCoreTime, &out);
            shakerCoreTime += shakerCoreStep;
            if (shakerCoreTime >= 1.0)
            {
                shakerCoreTime -= 1.0;
                const float x = shakerSample();
                shakerUp.push (&x);
            }
            ++n;
        }
        else
        {
            const float w = vx::noise (noise) * noiseGain;
            const float r = n0 < fadeTo ? std::fmin ((float) n0 / fadeLength, 1.0f) : 1.0f;
            ++n;
            const float h = shakerHp.tick (w).hp;
            out = h * shakerEnv * r * 0.8f * gain * shakerMakeUp;
            shakerEnv *= shakerDecay;
        }
        burstNow = 0.0f; // no clap burst sounds under the maracas
        ending.track (out);
        if (n > lastMaracas && ending.quiet())
            active = false;
        return out;
    }

    const float w = vx::noise (noise) * noiseGain;
    const float wc = clapTopOn ? clapTop.tick (w).lp : w;

    // Burst shape: a falling ramp per burst, the later one winning.
    float b = 0.0f;
    if (n0 < burstTo[2])
        for (int i = 2; i >= 0; --i)
            if (n0 >= burstFrom[i] && n0 < burstTo[i])
            {
                b = (float) (1.0 - (n0 / sampleRate - kBurstStart[i]) / kBurst);
                break;
            }
    b = burstRamp.apply (n0, b);
    burstNow = b;
    // The tail starts once, when the bursts are over.
    if (n0 >= tailFrom && tailEnv == 0.0f)
        tailEnv = 1.0f;

    ++n;
#if VX_METAL_SSE2
    const __m128 ic1 = _mm_load_ps (pairIc1);
    const __m128 ic2 = _mm_load_ps (pairIc2);
    const __m128 a2 = _mm_load_ps (pairA2);
    const __m128 t = _mm_sub_ps (_mm_set1_ps (wc), ic2);
    const __m128 bp = _mm_add_ps (_mm_mul_ps (_mm_load_ps (pairA1), ic1), _mm_mul_ps (a2, t));
    const __m128 lp = _mm_add_ps (_mm_add_ps (ic2, _mm_mul_ps (a2, ic1)), _mm_mul_ps (_mm_load_ps (pairA3), t));
    const __m128 ic1n = _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (2.0f), bp), ic1);
    const __m128 ic2n = _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (2.0f), lp), ic2);
    _mm_store_ps (pairIc1, ic1n);
    _mm_store_ps (pairIc2, ic2n);
    const float b1 = laneOf<0> (bp), b2 = laneOf<1> (bp);
#else
    const float b1 = burstBand.tick (wc).bp;
    const float b2 = tailBand.tick (wc).bp;
#endif
    const float out = (b1 * b * 1.4f + b2 * tailEnv * 0.9f) * gain;
    tailEnv *= tailDecay;

    ending.track (out);
    if (n > lastClap && ending.quiet())
        active = false;
    return out;
}

} // namespace vx
