// Low, mid and high tom, each switchable to a conga: a pulse-struck resonant
// band-pass whose pitch sags just after the strike, plus (tom only) a short
// burst of filtered noise for the stick.
#pragma once

#include "Voice.h"

namespace vx
{

class TomConga : public Voice
{
public:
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
    // What the resonator's per-sample retuning needs, fixed by the hit and
    // the rate; redone after a rate change so a sounding hit carries on at
    // the new one. The glide's exponential is stepped by a constant factor.
    void retime();
    // Sets the resonator for sample n from the current glide and steps the
    // glide on. Each tick does this for its next sample after it has used
    // the coefficients, so the work is off the path to the output.
    void tuneBody();
    double timedFor = 0.0;  // rate the values were made for; 0 = none yet
    int pulseEnd = 1;       // excitation while n < pulseEnd
    int last = 0;           // the hit ends once n exceeds this
    double kd = 1.0;        // resonator damping 1 / q
    double piOverRate = 0.0;
    double maxHz = 0.0;     // the filter's upper limit
    double theta = 0.0;     // pi * freq / rate: the resting pitch's prewarping angle
    double tanTheta = 0.0;  // its tangent
    double sweep = 0.0;     // how far sharp the glide is now (0.1 = 10 %)
    double sweepStep = 1.0; // its factor per sample
};

} // namespace vx
