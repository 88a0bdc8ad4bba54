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
    SquarePairCoefs pair; // osc1 and osc2 ticked together
    int last = 0;         // final sample of a hit: 0.55 s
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

    // Closed-hat choke: fade from the current level within 12 ms.
    void choke();

    MetalBank* metal = nullptr;
    bool open = false;
    float decayParam = 0.4f; // 0..1, open hat only
    SVF hp;
    float env = 0.0f;
    float envDecay = 0.0f;

private:
    OnsetRamp ramp;
};

//==============================================================================
// The per-sample work, inline so the kit's render loop has no call per voice.

inline float Cowbell::tick()
{
#if VX_METAL_SSE2
    __m128d next;
    const __m128d sq = detail::squareSamples (_mm_loadh_pd (_mm_load_sd (&osc1.phase), &osc2.phase),
                                             _mm_load_pd (pair.inc), _mm_load_pd (pair.oneMinusInc),
                                             _mm_load_pd (pair.invIncSq), next);
    _mm_storel_pd (&osc1.phase, next);
    _mm_storeh_pd (&osc2.phase, next);
    const float s1 = (float) _mm_cvtsd_f64 (sq);
    const float s2 = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (sq, sq));
    const float x = (s1 + s2) * 0.5f;
#else
    const float x = (osc1.tick() + osc2.tick()) * 0.5f;
#endif
    const float e = 0.72f * envFast + 0.28f * envSlow;
    envFast *= decayFast;
    envSlow *= decaySlow;
    const float b = band.tick (x).bp;
    hpState += (b - hpState) * hpCoef;
    const float y = b - hpState;
    const float out = y * e * 0.9f * gain;
    ++n;
    if (n > last)
        active = false;
    return out;
}

inline float Cymbal::tick()
{
    const float m1 = metal->out1;
    const float m2 = metal->out2;
    const float partLow = lowLp.tick (lowHp.tick (m1).hp).lp * envLow;
    const float partMid = midLp.tick (midHp.tick (m2).hp).lp * envMid * 0.75f;
    const float partSizzle = sizzleHp.tick (m2).hp * 3.0f * envSizzle;
    envLow *= decayLow;
    envMid *= decayMid;
    envSizzle *= decaySizzle;
    const float r = ramp.at (n);
    ++n;
    const float out = ((1.1f - 0.3f * tone) * partLow + partMid + (2.4f * tone + 0.1f) * partSizzle)
                      * r * 2.2f * gain;
    if (envLow < 0.0001f && envMid < 0.0001f)
        active = false;
    return out;
}

inline float HiHat::tick()
{
    const float r = ramp.at (n);
    ++n;
    const float h = hp.tick (metal->out2).hp;
    const float out = h * env * r * 2.6f * gain;
    env *= envDecay;
    if (env < 0.0001f)
        active = false;
    return out;
}

} // namespace vx
