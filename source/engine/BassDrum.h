// SPDX-License-Identifier: AGPL-3.0-or-later
// The kick: a pulse-struck resonant band-pass whose pitch starts high and
// falls back to 52.47 Hz, plus a filtered click, a tone low-pass, a soft
// saturator ("Boom" drives it much harder) and a DC blocker.
#pragma once

#include "Voice.h"

namespace vx
{

class BassDrum final : public Voice
{
public:
    void prepare (double sampleRate) override;
    void onTrigger() override {}
    float tick() override;

    // Decay control (0..1) to the 60 dB ring time in seconds: 0.07 s, 1.113 s
    // at 0.75, 5.2 s at 1.
    static double decayTime (double decay);

    float tone = 0.5f;    // 0..1
    float decay = 0.5f;   // 0..1
    float tuning = 0.0f;  // semitones
    bool boom = false;
    SVF body;
    float toneLp = 0.0f;
    float toneCoef = 0.0f;
    float dcState = 0.0f;
    float dcCoef = 0.0f;
    float clickLp = 0.0f;
    float clickCoef = 0.0f;
    double baseFreq = 52.47;

private:
    // What the settings and the sample rate fix for a hit, worked out at its
    // first sample (n == 0) and again after a rate change, so that a sample
    // costs one tan and one tanh.
    void beginHit();
    // Pitch factor of sample i (samples taken in order).
    double factorFor (int i);
    // Tunes `body` for sample i at global pitch p.
    void tuneBodyFor (int i, double factor, double p);
    // The rare cases, kept out of the sample loop: a new hit (or rate), and a
    // global pitch that moved since `body` was tuned.
    void startAt (int i, double p);
    void retuneAt (int i, double p);
    double restingHz (double p) const;

    struct Hit
    {
        double sampleRate = 0.0; // rate the values below were made for; 0 = none yet
        int m = 1, attackEnd = 0, secondKick = 0, last = 0;
        double pitchRatio = 1.0;             // baseFreq * 2^(tuning / 12)
        double kRing = 1.0;                  // 1 / q once the attack is over
        float gainRing = 1.0f;               // 5.4 / max(sqrt(q), 0.6) once the attack is over
        float gainAttack = 1.0f;             // the same for the attack's q of 3.5
        double sweep = 0.0, sweepStep = 1.0; // pitch offset of the next sample after the attack, per-sample factor
        double piOverRate = 0.0, maxHz = 0.0;
        // `body` is tuned one sample ahead, off the sample's critical path:
        // the factor and global pitch it was tuned with, and the frequency.
        double tunedFactor = 1.0, tunedPitch = 1.0, tunedHz = -1.0;
        bool tunedAttack = false;
        float clickWeight = 0.35f, drive = 0.9f, invOutDiv = 1.0f / 0.9f;
    } hit;
};

} // namespace vx
