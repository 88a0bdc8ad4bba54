#include "RimClave.h"

namespace vx
{

void RimClave::onTrigger()
{
    const double sr = sampleRate;
    const double p = gPitch;

    // The damping is fixed per sound, so a retuned rim or stick rings for the
    // same number of cycles, like a smaller or larger one would.
    if (claves)
    {
        res1.set (2500.0 * p, 1.0 / 0.014658712, sr);
        hpCoef = (float) onePoleCoeff (500.0, sr);
        envDecay = (float) decayFactor (0.08, sr);
    }
    else
    {
        res1.set (455.0 * p, 1.0 / 0.16108474, sr);
        res2.set (1667.0 * p, 1.0 / 0.06595101, sr);
        hpCoef = (float) onePoleCoeff (260.0, sr);
        envDecay = (float) decayFactor (0.035, sr);
    }
    env = 1.0f;
    retime();
}

void RimClave::retime()
{
    timedFor = sampleRate;
    pulseEnd = (int) (0.001 * sampleRate);
    if (pulseEnd < 1) pulseEnd = 1;
    last = (int) (0.12 * sampleRate); // both sounds last 0.12 s
}

float RimClave::tick()
{
    if (timedFor != sampleRate)
        retime();
    const float e = n < pulseEnd ? gain : 0.0f;

    float o;
    if (claves)
    {
        o = res1.tick (2.2f * e).bp;
    }
    else
    {
        const float x = 2.0f * e;
        const float b1 = res1.tick (x).bp;
        const float b2 = res2.tick (x).bp;
        o = fastTanh ((b1 + b2) * 2.2f) * 0.6f * env;
    }

    hpState += (o - hpState) * hpCoef;
    const float out = o - hpState;
    env *= envDecay;

    ++n;
    if (n > last)
        active = false;

    return out;
}

} // namespace vx
