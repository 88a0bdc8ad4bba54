// SPDX-License-Identifier: AGPL-3.0-or-later
// Low, mid and high tom, each switchable to a conga: a pulse-struck resonant
// band-pass whose pitch sags just after the strike, plus (tom only) a short
// burst of filtered noise for the stick.
#pragma once

#include "Voice.h"

namespace vx
{

class TomTrio;

class TomConga : public Voice
{
public:
    void prepare (double sr) override;
    void onTrigger() override;
    float tick() override;

    // Untuned pitch of each drum is the geometric mean of its range (Hz).
    static constexpr double tomRange[3][2] = { { 80.0, 100.0 }, { 120.0, 160.0 }, { 165.0, 220.0 } };
    static constexpr double congaRange[3][2] = { { 165.0, 220.0 }, { 250.0, 310.0 }, { 370.0, 455.0 } };

    std::int32_t index = 0;   // 0 low, 1 mid, 2 high
    bool conga = false;       // switch at trigger
    float tuning = 0.0f;      // semitones
    SVF body;                 // resonator, retuned every sample by the glide
    SVF noiseBand;            // band-pass for the stick noise
    std::uint32_t noise = kNoiseSeed;
    float noiseLp = 0.0f;     // 900 Hz one-pole state
    float noiseLpCoef = 0.0f;
    float noiseEnv = 0.0f;
    float noiseDecay = 0.0f;
    double freq = 0.0;        // resonator pitch for this hit (Hz)
    double ringTime = 0.0;    // 60 dB ring time for this hit (s)

private:
    friend class TomTrio;

    // What the resonator's retuning needs, fixed by the hit and the rate;
    // redone after a rate change so a sounding hit carries on at the new one.
    void retime();

    // The glide moves the resonator's a1..a3 in straight lines between exact
    // values a stretch of samples apart (a third of a millisecond): over so
    // short a stretch the glide's exponential hardly bends. The running
    // values are kept in double and rounded into `body` at every sample, as
    // exact ones would be. g is not kept up to date and k is set per hit: the
    // band-pass output needs neither.
    struct Coefs { double a1, a2, a3; };
    // Exact coefficients with the glide `sweep` sharp of the resting pitch.
    Coefs exactAt (double sweep) const;
    // Starts the stretch after the one that just ended: from the exact values
    // it headed for to those one stretch further on.
    void nextStretch();
    // The coefficients for sample n, into `body`.
    void loadBody()
    {
        body.a1 = (float) a1, body.a2 = (float) a2, body.a3 = (float) a3;
    }
    // After sample n: a step along the stretch, or the next stretch.
    void stepGlide()
    {
        if (--left > 0)
            a1 += d1, a2 += d2, a3 += d3;
        else
            nextStretch();
    }

    // While the trio renders the drum, its sounding state lives in the
    // trio's lane; the drum's own prepare, trigger and tick take it back
    // first, so the drum carries on from where the trio left it.
    void reclaim();
    TomTrio* lentTo = nullptr; // the trio whose lane holds the state
    int lane = 0;              // which one

    double timedFor = 0.0;  // rate the values were made for; 0 = none yet
    int pulseEnd = 1;       // excitation while n < pulseEnd
    int last = 0;           // the hit ends once n exceeds this
    double kd = 1.0;        // resonator damping 1 / q
    double piOverRate = 0.0;
    double maxHz = 0.0;     // the filter's upper limit
    double theta = 0.0;     // pi * freq / rate: the resting pitch's prewarping angle
    double tanTheta = 0.0;  // its tangent
    double stretchStep = 1.0; // the glide's factor over a stretch
    int stretch = 16;       // samples per stretch
    // The glide now: the running coefficients for sample n, their steps per
    // sample, the samples left in the stretch, and where it is heading (the
    // exact values for the glide `targetSweep` sharp). Rounded into `body`
    // as the samples are ticked; the trio keeps a1..d3 and `left` in its
    // lanes while it renders the drum.
    double a1 = 0.0, a2 = 0.0, a3 = 0.0, d1 = 0.0, d2 = 0.0, d3 = 0.0;
    int left = 1;
    double targetSweep = 0.0;
    Coefs target { 0.0, 0.0, 0.0 };
    float noiseGain = 1.0f; // noiseGainFor (the rate)
    RestartRamp noiseRamp;  // a later hit's stick noise fades in over the still-full noise filters
};

// The kit's three toms ticked together, one per vector lane, with the same
// operations in the same order as TomConga::tick, so each drum sounds exactly
// as it does alone. While the kit renders, a drum's sounding state (filters,
// noise, glide) lives in its lane, laid out for the vectors; the drum itself
// keeps its settings, what its hit fixed, and an up-to-date n and active.
// A lane takes a drum's state when two or more drums sound and the drum's
// state is not already there; the drum takes it back (store, or the drum's
// own prepare, onTrigger or tick) before anything else touches it, so a new
// hit starts on the ringing resonator as it would alone.
class TomTrio
{
public:
    void attach (TomConga& low, TomConga& mid, TomConga& high);

    // Writes lane i's sounding state back into its drum, if the lane holds it;
    // the lane is then free.
    void store (int lane)
    {
        if (live & (1 << lane))
            handBack (lane);
    }

    // One sample of every sounding drum into y[0..2]; silent drums' slots
    // are left alone. Returns a bit per drum that was sounding.
    int tick (float* y)
    {
        const int sounding = (tom[0]->active ? 1 : 0) | (tom[1]->active ? 2 : 0) | (tom[2]->active ? 4 : 0);
        if ((sounding & (sounding - 1)) != 0)
            return tickTogether (sounding, y);
        if (sounding != 0)
        {
            // A drum on its own costs less ticked alone than three lanes do;
            // it takes its state back from the lane (TomConga::tick) and the
            // lane takes it again when the others join in.
            const int i = sounding >> 1; // 1, 2, 4 -> 0, 1, 2
            y[i] = tom[i]->tick();
        }
        return sounding;
    }

private:
    int tickTogether (int sounding, float* y);
#if VX_METAL_SSE2
    // The lanes' sample. every: all three drums sound, so no lane's state is
    // held still. noise: 0 no sounding drum is a tom (no stick noise), 1 all
    // three are sounding toms, 2 some sounding drums are toms.
    template <bool every, int noise>
    void render (int sounding, float* y);
#endif
    void take (int sounding);
    void load (int lane);
    void handBack (int lane);

    TomConga* tom[3] = {};
    int live = 0;   // bit i: lane i holds drum i's state
    int toms = 0;   // bit i: the hit lane i holds is a tom's (it has stick noise)

    // Sounding state, by lane.
    alignas (16) float bodyIc1[4] = {}, bodyIc2[4] = {}, bandIc1[4] = {}, bandIc2[4] = {};
    alignas (16) float noiseLp[4] = {}, noiseEnv[4] = {};
    alignas (16) std::uint32_t seed[4] = {};
    // What the hit fixed, by lane.
    alignas (16) float bandA1[4] = {}, bandA2[4] = {}, bandA3[4] = {};
    alignas (16) float lpCoef[4] = {}, envDecay[4] = {}, gain[4] = {}, strike[4] = {};
    alignas (16) std::int32_t pulseEnd[4] = {}, noisy[4] = {};
    alignas (16) float noiseGain[4] = {}, rampFrom[4] = {}, rampStep[4] = {};
    alignas (16) std::int32_t rampEnd[4] = {};
    alignas (16) double glideA1[4] = {}, glideA2[4] = {}, glideA3[4] = {};
    alignas (16) double glideD1[4] = {}, glideD2[4] = {}, glideD3[4] = {};
    alignas (16) std::int32_t left[4] = {};
};

} // namespace vx
