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

    // Samples per stretch of the pitch sweep over which the body's
    // coefficients are stepped linearly (see tick); about a third of a
    // millisecond at every rate.
    static int segmentFor (double sampleRate);

private:
    // What the settings and the sample rate fix for a hit, worked out at its
    // first sample (n == 0) and again after a rate change.
    void beginHit();
    // The body's exact coefficients at a pitch factor and global pitch p,
    // during the attack (its own q) or after it.
    struct Coefs { double a1, a2, a3, g; };
    Coefs exactFor (bool attack, double factor, double p) const;
    // Starts a stretch of the sweep at sample i with `body` set for it.
    void planFrom (int i, double p);
    // Puts exact coefficients into `body` and the stretch's running values.
    void setExact (const Coefs& c);
    // The rare cases, kept out of the sample loop: a new hit (or rate), a
    // global pitch that moved since the stretch was planned, and the end of
    // a stretch.
    void startAt (int i, double p);
    void retuneAt (int i, double p);
    void nextStretch();
    void endStretch (int i);
    double restingHz (double p) const;

    struct Hit
    {
        double sampleRate = 0.0; // rate the values below were made for; 0 = none yet
        int m = 1, attackEnd = 0, secondKick = 0, last = 0;
        double pitchRatio = 1.0;             // baseFreq * 2^(tuning / 12)
        double kRing = 1.0;                  // 1 / q once the attack is over
        float gainRing = 1.0f;               // 5.4 / max(sqrt(q), 0.6) once the attack is over
        float gainAttack = 1.0f;             // the same for the attack's q of 3.5
        double sweepStep = 1.0;              // per-sample factor of the sweep's offset
        double sweepStepSegment = 1.0;       // the same over a whole stretch
        double piOverRate = 0.0, maxHz = 0.0;
        float clickWeight = 0.35f, drive = 0.9f, invOutDiv = 1.0f / 0.9f;

        // The stretch of the sweep in progress. The body's coefficients
        // (a1..a3 here in double, rounded into `body` each sample as exact
        // ones would be) are exact at its start and step by d1..d3 each
        // sample towards the exact values at its end (`target`, where the
        // sweep's offset will be `targetSweep`); `left` samples remain until
        // then. During the attack they stay put and the stretch ends with it.
        int segment = 16, left = 0;
        double tunedPitch = 1.0;  // global pitch the stretch was planned with
        double targetSweep = 0.0;
        Coefs target { 0.0, 0.0, 0.0, 0.0 };
        double a1 = 0.0, a2 = 0.0, a3 = 0.0;
        double d1 = 0.0, d2 = 0.0, d3 = 0.0;
    } hit;
};

} // namespace vx
