// SPDX-License-Identifier: AGPL-3.0-or-later
// Rim shot (two very resonant filters struck together and saturated) or,
// switched, claves (one even more resonant filter, no envelope).
#pragma once

#include "Voice.h"

namespace vx
{

class RimClave : public Voice
{
public:
    void onTrigger() override;
    float tick() override;

    bool claves = false;   // switch at trigger
    SVF res1;              // first resonator (both sounds)
    SVF res2;              // second resonator (rim shot only)
    float hpState = 0.0f;  // output one-pole high-pass state
    float hpCoef = 0.0f;
    float env = 0.0f;      // rim shot envelope
    float envDecay = 0.0f;

private:
    // Sample counts that follow the current rate, redone after a rate change
    // so a sounding hit carries on at the new one.
    void retime();
    double timedFor = 0.0; // rate the counts were made for; 0 = none yet
    int pulseEnd = 1;      // excitation while n < pulseEnd
    int last = 0;          // the hit ends once n exceeds this
#if VX_METAL_SSE2
    // The rim shot's two resonators share their input, so they tick as one
    // vector (lanes 0, 1); their coefficients by lane, set at every trigger.
    alignas (16) float pairA1[4] = {}, pairA2[4] = {}, pairA3[4] = {};
#endif
};

} // namespace vx
