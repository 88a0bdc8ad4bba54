// SPDX-License-Identifier: AGPL-3.0-or-later
// Snare drum: two body modes an octave apart struck by a 1 ms pulse, plus
// band-limited noise for the snares, summed through a gentle tanh.
#pragma once

#include "Voice.h"

namespace vx
{

class SnareDrum : public Voice
{
public:
    void prepare (double sr) override;
    void onTrigger() override;
    float tick() override;

    float tone = 0.5f;    // 0..1: body mode balance and snare brightness
    float snappy = 0.5f;  // 0..1: snare level
    float tuning = 0.0f;  // semitones
    SVF mode1;            // lower body mode (band-pass)
    SVF mode2;            // upper body mode (band-pass)
    SVF noiseHp;          // snare noise high-pass
    SVF noiseLp;          // snare noise low-pass, after the high-pass
    std::uint32_t noise = kNoiseSeed;
    float noiseEnv = 0.0f;
    float noiseDecay = 0.0f;

private:
    // Sample counts that follow the current rate, redone after a rate change
    // so a sounding hit carries on at the new one.
    void retime();
    double timedFor = 0.0; // rate the counts were made for; 0 = none yet
    int pulseEnd = 1;      // excitation while n < pulseEnd
    int last = 0;          // the hit ends once n exceeds this
    float noiseGain = 1.0f; // noiseGainFor (the rate)
    // Above 48 kHz the snares' low-pass falls on past 24 kHz, where at 48 kHz
    // it bends down into its zero at 24 kHz: their top octave would come out
    // 1.5 to 4.5 dB brighter. A second low-pass on the snares gives them the
    // 48 kHz bend back (fitLowPass, for the hit's tone).
    void setSnareTop();
    SVF snareTop;
    bool snareTopOn = false;
    // The body modes' weights for the hit's tone.
    float weight1 = 0.0f, weight2 = 0.0f;
#if VX_METAL_SSE2
    // mode1, mode2 and noiseHp are independent of each other, so they tick
    // as one vector (lanes 0, 1, 2; SVF::tick's operations in its order).
    // Their coefficients by lane, set with the filters at every trigger, and
    // their states, which live here (the filters' own ic1eq and ic2eq are
    // not used in this build).
    alignas (16) float laneA1[4] = {}, laneA2[4] = {}, laneA3[4] = {}, laneK[4] = {};
    alignas (16) float laneIc1[4] = {}, laneIc2[4] = {};
#endif
};

} // namespace vx
