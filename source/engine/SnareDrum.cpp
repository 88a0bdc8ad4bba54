#include "SnareDrum.h"

namespace vx
{

void SnareDrum::prepare (double sr)
{
    Voice::prepare (sr);
    // A new rate would make the ringing body modes meaningless; the noise
    // filters hold only a few samples of memory and are left alone.
    mode1.ic1eq = mode1.ic2eq = 0.0f;
    mode2.ic1eq = mode2.ic2eq = 0.0f;
}

void SnareDrum::onTrigger()
{
    const double sr = sampleRate;
    const double p = std::pow (2.0, tuning / 12.0) * gPitch;

    const double f1 = 238.0 * p;
    mode1.set (f1, std::fmax (ringQ (f1, 0.16), 0.5), sr);
    const double f2 = 476.0 * p;
    mode2.set (f2, std::fmax (ringQ (f2, 0.11), 0.5), sr);

    // The snares are the wires under the drum: tuning the heads leaves them be.
    noiseHp.set (1100.0, 0.7, sr);
    noiseLp.set (5200.0 + 7000.0 * tone, 0.7, sr);

    noiseEnv = 1.0f;
    noiseDecay = (float) decayFactor (0.24, sr);
    retime();
}

void SnareDrum::retime()
{
    timedFor = sampleRate;
    pulseEnd = (int) (0.001 * sampleRate);
    if (pulseEnd < 1) pulseEnd = 1;
    last = (int) (0.45 * sampleRate); // 0.45 s whatever the settings
}

float SnareDrum::tick()
{
    if (timedFor != sampleRate)
        retime();

    const float e = n < pulseEnd ? gain : 0.0f;
    const float b1 = mode1.tick (e).bp;
    const float b2 = mode2.tick (e).bp;

    const float w = vx::noise (noise);
    const float h = noiseHp.tick (w).hp;
    const float l = noiseLp.tick (h).lp;

    const float s = l * noiseEnv * snappy * 0.9f * gain;
    noiseEnv *= noiseDecay;

    const float body = ((1.15f - 0.55f * tone) * b1 + (0.65f * tone + 0.45f) * b2) * 0.62f;

    ++n;
    if (n > last)
        active = false;

    return fastTanh (1.1f * (body + s)) / 1.1f;
}

} // namespace vx
