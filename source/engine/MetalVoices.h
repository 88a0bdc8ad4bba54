// SPDX-License-Identifier: AGPL-3.0-or-later
// The metallic voices: the cowbell with its own two squares, and the cymbal
// and hi-hats, which shape the kit's shared metal bank.
#pragma once

#include "MetalBank.h"
#include "Voice.h"

namespace vx
{

// The 0.1 ms fade-in of the cymbal and hats, min(n / (0.0001 sr + 1), 1):
// a division only for the few samples it lasts.
struct OnsetRamp
{
    float length = 5.8f; // the denominator, 0.0001 sr + 1
    int samples = 5;     // samples with n / length < 1

    void set (double sampleRate)
    {
        length = (float) (0.0001 * sampleRate + 1.0);
        samples = (int) length;
        if ((float) samples >= length)
            --samples;
    }

    float at (int n) const { return n <= samples ? (float) n / length : 1.0f; }
};

// Just below 48 kHz (44.1 kHz) the cymbal's and hats' bilinear filters, made
// like those at 48 kHz, bend down to their zero at 22.05 kHz instead of
// 24 kHz: their top octave comes out up to 2.5 dB lower by 20 kHz (0.5 dB at
// 12 kHz, 1 dB at 15 kHz). A first-order high shelf puts the 48 kHz top
// back: +3.3 dB at half the rate, its corner at 17.95 kHz (prewarped), so
// +0.5 dB at 12 kHz, +1 dB at 15 kHz, +2.3 dB at 19 kHz and under 0.2 dB
// below 8 kHz. Off at 48 kHz and above (where the metal path is 48 kHz's).
struct TopShelf
{
    static constexpr double kCornerHz = 17950.0, kTopGain = 1.462;

    bool on = false;
    float a = 0.0f, s = 0.0f, boost = 0.0f; // one-pole low-pass gain and state; kTopGain - 1

    void set (double sampleRate)
    {
        on = sampleRate >= 40000.0 && sampleRate < 48000.0;
        const double g = std::tan (kPi * std::fmin (kCornerHz, 0.49 * sampleRate) / sampleRate);
        a = (float) (g / (1.0 + g));
        boost = (float) (kTopGain - 1.0);
        s = 0.0f;
    }

    // x plus the boost times its first-order (bilinear) high-pass.
    float tick (float x)
    {
        const float v = (x - s) * a;
        const float lp = v + s;
        s = lp + v;
        return x + boost * (x - lp);
    }
};

// Two squares at 540 and 800 Hz through a 1050 Hz band-pass; a fast and a slow
// envelope give the clank and the ring.
class Cowbell final : public Voice
{
public:
    void prepare (double sampleRate) override;
    void onTrigger() override;
    float tick() override;

    Square osc1, osc2;
    SVF band;
    float hpState = 0.0f;
    float hpCoef = 0.0f;
    float envFast = 0.0f, envSlow = 0.0f;
    float decayFast = 0.0f, decaySlow = 0.0f;
    float tuning = 0.0f; // semitones

private:
    SquareEdges edges;    // osc1 and osc2 band-limited together
    SquareSet<2> squares;
    bool primed = false;  // edges drawn since the last prepare
    int last = 26400;     // final sample of a hit: 0.55 s (at 48 kHz until prepared)
    RestartRamp ramp;     // a later hit's fade-in over the band still ringing with the squares
};

// Three bands of the metal bank with their own envelopes: low (decay control),
// middle, and a short 10.5 kHz sizzle weighted by the tone control.
class Cymbal final : public Voice
{
public:
    void prepare (double sampleRate) override;
    void onTrigger() override;
    float tick() override;

    // Low band's 60 dB time for the decay control (0.45 s .. 2.25 s).
    static double lowDecayTime (double decay);

    MetalBank* metal = nullptr;
    float tone = 0.5f;  // 0..1
    float decay = 0.5f; // 0..1
    SVF lowHp, lowLp, midHp, midLp, sizzleHp;
    float envLow = 0.0f, envMid = 0.0f, envSizzle = 0.0f;
    float decayLow = 0.0f, decayMid = 0.0f, decaySizzle = 0.0f;

private:
    OnsetRamp ramp;
    TopShelf top; // at 44.1 kHz
    // Above 48 kHz the five filters run at 48 kHz on the bank's 48 kHz bands
    // and their three parts are carried to the rate (CoreUpsampler).
    void filterCore (float low, float high) noexcept;
    bool coreOn = false;      // this hit's filters run at 48 kHz
    bool coreRunning = false; // coreUp holds this hit's parts
    CoreUpsampler<3> coreUp;
#if VX_METAL_SSE2
    // The filters' coefficients lane by lane, so that the first stage
    // (lowHp, midHp, sizzleHp) and the second (lowLp, midLp) each tick as one
    // vector; set with the filters at every trigger.
    alignas (16) float firstA1[4] = {}, firstA2[4] = {}, firstA3[4] = {}, firstK[4] = {};
    alignas (16) float secondA1[4] = {}, secondA2[4] = {}, secondA3[4] = {};
    // Their states lane by lane too, kept there from sample to sample while
    // the filters run at the rate (lanesHold); the five filters get them back
    // when they run at 48 kHz instead (filterCore).
    alignas (16) float firstIc1[4] = {}, firstIc2[4] = {}, secondIc1[4] = {}, secondIc2[4] = {};
    bool lanesHold = false;
    void toLanes() noexcept;
    void fromLanes() noexcept;
#endif
    float lowWeight = 1.1f, sizzleWeight = 0.1f; // the tone's balance, set at the trigger
};

// The bank's high band through a 7.2 kHz high-pass with one envelope; the open
// and closed hats differ only in its length.
class HiHat final : public Voice
{
public:
    void prepare (double sampleRate) override;
    void onTrigger() override;
    float tick() override;

    // Envelope time of a hit: the open hat follows its decay control
    // (0.09 s .. 0.81 s), the closed hat is always 0.05 s.
    static double decayTime (bool open, double decayParam);

    // Closed-hat choke: fade from the current level, 60 dB in kChokeTime.
    void choke();
    static constexpr double kChokeTime = 0.012;

    MetalBank* metal = nullptr;
    bool open = false;
    float decayParam = 0.4f; // 0..1, open hat only
    SVF hp;
    float env = 0.0f;
    float envDecay = 0.0f;

private:
    OnsetRamp ramp;
    TopShelf top; // at 44.1 kHz
    // Above 48 kHz the high-pass runs at 48 kHz on the bank's 48 kHz band
    // and is carried to the rate (CoreUpsampler).
    bool coreOn = false;
    bool coreRunning = false;
    CoreUpsampler<1> coreUp;
};

//==============================================================================
// The per-sample work, inline so the kit's render loop has no call per voice.

inline float Cowbell::tick()
{
    Square* const o[2] = { &osc1, &osc2 };
    const float x = squares.tick (o, edges) * 0.5f;
    const float e = ramp.apply (n, 0.72f * envFast + 0.28f * envSlow);
    envFast *= decayFast;
    envSlow *= decaySlow;
    const float b = band.tick (x).bp;
    hpState += (b - hpState) * hpCoef;
    const float y = b - hpState;
    const float out = y * e * 0.9f * gain;
    ++n;
    ending.track (out);
    if (n > last && ending.quiet())
        active = false;
    return out;
}

inline void Cymbal::filterCore (float low, float high) noexcept
{
#if VX_METAL_SSE2
    if (lanesHold)
        fromLanes();
#endif
    const float parts[3] = { lowLp.tick (lowHp.tick (low).hp).lp, midLp.tick (midHp.tick (high).hp).lp,
                             sizzleHp.tick (high).hp };
    coreUp.push (parts);
}

inline float Cymbal::tick()
{
    float partLow, partMid, partSizzle;
    if (coreOn && metal->isUpsampled())
    {
        if (metal->coreTicked())
            filterCore (metal->coreLow (0), metal->coreHigh (0));
        float parts[3];
        coreUp.read (metal->corePosition(), parts);
        partLow = parts[0] * envLow;
        partMid = parts[1] * envMid * 0.75f;
        partSizzle = parts[2] * 3.0f * envSizzle;
    }
    else
    {
    const float m1 = metal->out1;
    const float m2 = metal->out2;
#if VX_METAL_SSE2
    if (! lanesHold)
        toLanes();
    // SVF::tick lane by lane, in the same order of operations, so the sound is
    // that of the five filters ticked one after the other.
    const __m128 two = _mm_set1_ps (2.0f);
    const __m128 x = _mm_setr_ps (m1, m2, m2, 0.0f);
    const __m128 ic1 = _mm_load_ps (firstIc1);
    const __m128 ic2 = _mm_load_ps (firstIc2);
    const __m128 a2 = _mm_load_ps (firstA2);
    const __m128 t = _mm_sub_ps (x, ic2);
    const __m128 bp = _mm_add_ps (_mm_mul_ps (_mm_load_ps (firstA1), ic1), _mm_mul_ps (a2, t));
    const __m128 lp = _mm_add_ps (_mm_add_ps (ic2, _mm_mul_ps (a2, ic1)), _mm_mul_ps (_mm_load_ps (firstA3), t));
    const __m128 hp = _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (_mm_load_ps (firstK), bp)), lp);
    const __m128 newIc1 = _mm_sub_ps (_mm_mul_ps (two, bp), ic1);
    const __m128 newIc2 = _mm_sub_ps (_mm_mul_ps (two, lp), ic2);
    _mm_store_ps (firstIc1, newIc1);
    _mm_store_ps (firstIc2, newIc2);

    // Lanes 2 and 3 of the second stage have all-zero coefficients: their
    // states stay 0.
    const __m128 ic1b = _mm_load_ps (secondIc1);
    const __m128 ic2b = _mm_load_ps (secondIc2);
    const __m128 a2b = _mm_load_ps (secondA2);
    const __m128 tb = _mm_sub_ps (hp, ic2b);
    const __m128 bpb = _mm_add_ps (_mm_mul_ps (_mm_load_ps (secondA1), ic1b), _mm_mul_ps (a2b, tb));
    const __m128 lpb = _mm_add_ps (_mm_add_ps (ic2b, _mm_mul_ps (a2b, ic1b)), _mm_mul_ps (_mm_load_ps (secondA3), tb));
    const __m128 newIc1b = _mm_sub_ps (_mm_mul_ps (two, bpb), ic1b);
    const __m128 newIc2b = _mm_sub_ps (_mm_mul_ps (two, lpb), ic2b);
    _mm_store_ps (secondIc1, newIc1b);
    _mm_store_ps (secondIc2, newIc2b);

    // Lanes out of the registers: a narrow load of a wide store that has
    // not retired yet would stall on store forwarding.
    partLow = laneOf<0> (lpb) * envLow;
    partMid = laneOf<1> (lpb) * envMid * 0.75f;
    partSizzle = laneOf<2> (hp) * 3.0f * envSizzle;
#else
    partLow = lowLp.tick (lowHp.tick (m1).hp).lp * envLow;
    partMid = midLp.tick (midHp.tick (m2).hp).lp * envMid * 0.75f;
    partSizzle = sizzleHp.tick (m2).hp * 3.0f * envSizzle;
#endif
    }
    envLow *= decayLow;
    envMid *= decayMid;
    envSizzle *= decaySizzle;
    const float r = ramp.at (n);
    ++n;
    float out = (lowWeight * partLow + partMid + sizzleWeight * partSizzle) * r * 2.2f * gain;
    if (top.on)
        out = top.tick (out);
    if (envLow < 0.0001f && envMid < 0.0001f)
        active = coreRunning = false;
    return out;
}

inline float HiHat::tick()
{
    const float r = ramp.at (n);
    ++n;
    float h;
    if (coreOn && metal->isUpsampled())
    {
        if (metal->coreTicked())
        {
            const float x = hp.tick (metal->coreHigh (0)).hp;
            coreUp.push (&x);
        }
        coreUp.read (metal->corePosition(), &h);
    }
    else
    {
        h = hp.tick (metal->out2).hp;
    }
    float out = h * env * r * 2.6f * gain;
    if (top.on)
        out = top.tick (out);
    env *= envDecay;
    if (env < 0.0001f)
        active = coreRunning = false;
    return out;
}

} // namespace vx
