// SPDX-License-Identifier: AGPL-3.0-or-later
#include "MetalVoices.h"

#include <algorithm>

namespace vx
{

//==============================================================================
void Cowbell::prepare (double sr)
{
    Voice::prepare (sr);
    osc1.inc = 540.0 / sr;
    osc2.inc = 800.0 / sr;
    edges.prepare (sr);
    // A cowbell sounding through the change carries on drawn at the new rate;
    // a silent one starts drawing at its next hit, from its phases then.
    primed = active;
    if (primed)
    {
        Square* const o[2] = { &osc1, &osc2 };
        squares.prime (o, edges);
    }
    hpCoef = (float) onePoleCoeff (400.0, sr);
    last = (int) (0.55 * sr);
}

void Cowbell::onTrigger()
{
    const double sr = sampleRate;
    const double r = std::pow (2.0, tuning / 12.0) * pitch;
    osc1.inc = 540.0 * r / sr;
    osc2.inc = 800.0 * r / sr;
    Square* const o[2] = { &osc1, &osc2 };
    squares.retune (o);
    if (! primed) // nothing drawn yet at this rate: the squares start complete
        squares.prime (o, edges);
    primed = true;
    last = (int) (0.55 * sr);
    band.set (1050.0 * r, 1.1, sr);
    // The band is ticked with the squares at full level while the cowbell
    // sounds (the envelope comes after it), so a later hit finds it ringing.
    const bool fromRest = band.ic1eq == 0.0f && band.ic2eq == 0.0f && hpState == 0.0f;
    ramp.start (fromRest, 0.72f * envFast + 0.28f * envSlow, sr);
    envFast = envSlow = 1.0f;
    decayFast = (float) decayFactor (0.06, sr);
    decaySlow = (float) decayFactor (0.45, sr);
    ending.restart (sr, 540.0 * r, last + 1);
}

//==============================================================================
double Cymbal::lowDecayTime (double d)
{
    return std::max (0.45 * std::pow (5.0, d), 0.0001);
}

void Cymbal::prepare (double sr)
{
    Voice::prepare (sr);
    ramp.set (sr);
    top.set (sr);
    coreRunning = false; // the next hit starts the 48 kHz parts afresh
}

void Cymbal::onTrigger()
{
    coreOn = metal != nullptr && metal->isUpsampled();
    const double sr = coreOn ? metal->coreRate() : sampleRate; // where the filters run
    lowWeight = 1.1f - 0.3f * tone;
    sizzleWeight = 2.4f * tone + 0.1f;
    const double p = pitch;
    metalvoicing::setHighPass (lowHp, 1800.0 * p, 0.7, sr);
    lowLp.set (5200.0 * p, 0.7, sr);
    metalvoicing::setHighPass (midHp, 4800.0 * p, 0.8, sr);
    midLp.set (7600.0 * p, 0.7, sr);
    metalvoicing::setHighPass (sizzleHp, 10500.0 * p, 1.8, sr);
    if (coreOn && ! coreRunning)
    {
        // From silence: the parts start now, as the filters meet the bands;
        // the bands' 48 kHz samples up to the newest are already there.
        coreUp.clear();
        for (int back = CoreInterpolation::kHalf - 1; back >= 0; --back)
            filterCore (metal->coreLow (back), metal->coreHigh (back));
    }
    coreRunning = coreOn;
#if VX_METAL_SSE2
    const SVF* first[3] = { &lowHp, &midHp, &sizzleHp };
    for (int i = 0; i < 3; ++i)
        firstA1[i] = first[i]->a1, firstA2[i] = first[i]->a2, firstA3[i] = first[i]->a3, firstK[i] = first[i]->k;
    secondA1[0] = lowLp.a1, secondA2[0] = lowLp.a2, secondA3[0] = lowLp.a3;
    secondA1[1] = midLp.a1, secondA2[1] = midLp.a2, secondA3[1] = midLp.a3;
#endif
    envLow = envMid = envSizzle = 1.0f;
    decayLow = (float) decayFactor (lowDecayTime (decay), sampleRate);
    decayMid = (float) decayFactor (0.32, sampleRate);
    decaySizzle = (float) decayFactor (0.12, sampleRate);
}

#if VX_METAL_SSE2
void Cymbal::toLanes() noexcept
{
    const SVF* first[3] = { &lowHp, &midHp, &sizzleHp };
    for (int i = 0; i < 3; ++i)
        firstIc1[i] = first[i]->ic1eq, firstIc2[i] = first[i]->ic2eq;
    firstIc1[3] = firstIc2[3] = 0.0f;
    secondIc1[0] = lowLp.ic1eq, secondIc2[0] = lowLp.ic2eq;
    secondIc1[1] = midLp.ic1eq, secondIc2[1] = midLp.ic2eq;
    secondIc1[2] = secondIc1[3] = secondIc2[2] = secondIc2[3] = 0.0f;
    lanesHold = true;
}

void Cymbal::fromLanes() noexcept
{
    SVF* first[3] = { &lowHp, &midHp, &sizzleHp };
    for (int i = 0; i < 3; ++i)
        first[i]->ic1eq = firstIc1[i], first[i]->ic2eq = firstIc2[i];
    lowLp.ic1eq = secondIc1[0], lowLp.ic2eq = secondIc2[0];
    midLp.ic1eq = secondIc1[1], midLp.ic2eq = secondIc2[1];
    lanesHold = false;
}
#endif

//==============================================================================
double HiHat::decayTime (bool isOpen, double decayParam)
{
    return isOpen ? std::max (0.09 * std::pow (9.0, decayParam), 0.0001) : 0.05;
}

void HiHat::prepare (double sr)
{
    Voice::prepare (sr);
    ramp.set (sr);
    top.set (sr);
    coreRunning = false; // the next hit starts the 48 kHz parts afresh
}

void HiHat::onTrigger()
{
    const double sr = sampleRate;
    coreOn = metal != nullptr && metal->isUpsampled();
    metalvoicing::setHighPass (hp, 7200.0 * pitch, 2.2, coreOn ? metal->coreRate() : sr);
    if (coreOn && ! coreRunning)
    {
        // From silence: the hat starts now, as the filter meets the band.
        coreUp.clear();
        for (int back = CoreInterpolation::kHalf - 1; back >= 0; --back)
        {
            const float x = hp.tick (metal->coreHigh (back)).hp;
            coreUp.push (&x);
        }
    }
    coreRunning = coreOn;
    env = 1.0f;
    envDecay = (float) decayFactor (decayTime (open, decayParam), sr);
}

void HiHat::choke()
{
    envDecay = (float) decayFactor (kChokeTime, sampleRate);
}

} // namespace vx
