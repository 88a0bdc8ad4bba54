// SPDX-License-Identifier: AGPL-3.0-or-later
// Hand clap (three quick bursts of band-passed noise, then a noise tail) or,
// switched, maracas (a short burst of high-passed noise).
#pragma once

#include "MetalBank.h"
#include "Voice.h"

namespace vx
{

class ClapMaracas : public Voice
{
public:
    void prepare (double sr) override;
    void onTrigger() override;
    float tick() override;

    bool maracas = false;   // switch at trigger
    SVF burstBand;          // clap burst band-pass
    SVF tailBand;           // clap tail band-pass
    SVF shakerHp;           // maracas high-pass
    std::uint32_t noise = kNoiseSeed;
    float tailEnv = 0.0f;   // clap tail envelope, 0 until the bursts are over
    float tailDecay = 0.0f;
    float shakerEnv = 0.0f;
    float shakerDecay = 0.0f;

private:
    // Where the bursts, the tail and the fade-in begin and end, in samples at
    // the current rate (the first sample whose time in seconds reaches each
    // mark); redone after a rate change so a sounding hit carries on at the
    // new one.
    void retime();
    double timedFor = 0.0;  // rate the marks were made for; 0 = none yet
    int burstFrom[3] = {};  // burst i sounds for burstFrom[i] <= n < burstTo[i]
    int burstTo[3] = {};
    int tailFrom = 0;
    int fadeTo = 0;         // the maracas fade-in is over from here on
    float fadeLength = 1.0f;
    int lastMaracas = 0;    // a hit ends once n exceeds these
    int lastClap = 0;
    float noiseGain = 1.0f; // noiseGainFor (the rate)

    // Above 48 kHz the maracas are made at 48 kHz, sample for sample as
    // they are there, and carried to the rate by the metal voices'
    // interpolator: their high-passed noise keeps the band, the loudness and
    // the peaks it has at 48 kHz (noise high-passed at a higher rate and cut
    // at 24 kHz would be nearly Gaussian, with peaks 0.7 dB higher than the
    // nearly white 48 kHz noise has), with next to nothing above 24 kHz.
    float shakerSample();   // the next 48 kHz sample of the hit
    void startShakerCore();
    bool shakerCoreOn = false;   // the current rate is above 48 kHz
    bool shakerCoreLive = false; // this hit is made at 48 kHz
    double shakerCoreStep = 1.0; // 48 kHz samples per sample
    double shakerCoreTime = 0.0; // past the sample read, in 48 kHz samples
    int shakerCoreN = 0;         // 48 kHz samples of the hit made
    CoreUpsampler<1> shakerUp;
    // At 44.1 kHz the maracas lose what they have between 22.05 and 24 kHz
    // at 48 kHz, a tenth of their sound (0.47 dB): a small make-up gain (1
    // elsewhere).
    float shakerMakeUp = 1.0f;
    // Above 48 kHz the clap's band-passes fall by 6 dB per octave on past
    // 24 kHz, where at 48 kHz they bend down into their zero at 24 kHz
    // (9 dB lower at 20 kHz, 4 dB at 16 kHz): louder peaks and a bright top
    // the clap does not have at 48 kHz. A low-pass on their noise puts that
    // bend back: (pi f / 48 kHz) / tan (pi f / 48 kHz), met at 8 and 16 kHz.
    static constexpr double kClapTopFromRate = 50000.0;
    SVF clapTop;
    bool clapTopOn = false;
    RestartRamp burstRamp;  // the first burst's fade-in on a ringing burst band
    float burstNow = 0.0f;  // the burst shape of the latest sample
#if VX_METAL_SSE2
    // The clap's burst and tail band-passes share their input, so they tick
    // as one vector (lanes 0, 1); their coefficients by lane, set at every
    // trigger, and their states, which live here (the filters' own ic1eq
    // and ic2eq are not used in this build).
    alignas (16) float pairA1[4] = {}, pairA2[4] = {}, pairA3[4] = {};
    alignas (16) float pairIc1[4] = {}, pairIc2[4] = {};
#endif
};

} // namespace vx
