#include "TomConga.h"

namespace vx
{

namespace
{
// 60 dB ring times (s) by index: congas are tighter skins and stop sooner.
constexpr double tomRing[3] = { 0.62, 0.5, 0.42 };
constexpr double congaRing[3] = { 0.28, 0.22, 0.18 };

// tan(e) for 0 <= e <= 0.16 by its Taylor series, relative error below 1e-14.
// At ordinary pitches and rates e stays below 0.02, where four terms do.
inline double tanSmall (double e)
{
    const double e2 = e * e;
    if (e < 0.02)
        return e + e * e2 * (1.0 / 3.0 + e2 * (2.0 / 15.0 + e2 * (17.0 / 315.0)));
    const double p = ((((((21844.0 / 6081075.0) * e2 + 1382.0 / 155925.0) * e2 + 62.0 / 2835.0) * e2 + 17.0 / 315.0)
                        * e2 + 2.0 / 15.0) * e2 + 1.0 / 3.0) * e2;
    return e + e * p;
}
} // namespace

void TomConga::onTrigger()
{
    const double sr = sampleRate;
    const int i = index < 0 ? 0 : (index > 2 ? 2 : index);
    const double* range = conga ? congaRange[i] : tomRange[i];
    const double f0 = std::sqrt (range[0] * range[1]);

    freq = f0 * std::pow (2.0, tuning / 12.0) * gPitch;
    ringTime = conga ? congaRing[i] : tomRing[i];

    noiseBand.set (2.6 * freq, 0.9, sr);
    noiseLpCoef = (float) onePoleCoeff (900.0, sr);

    // A conga hit silences any stick noise still decaying from a tom hit.
    noiseEnv = conga ? 0.0f : 1.0f;
    noiseDecay = (float) decayFactor (0.05, sr);

    // The ring time is set by the resting pitch, not the swept one.
    kd = 1.0 / std::fmax (ringQ (freq, ringTime), 0.5);
    retime();
}

void TomConga::retime()
{
    const double sr = sampleRate;
    timedFor = sr;
    pulseEnd = (int) (0.001 * sr);
    if (pulseEnd < 1) pulseEnd = 1;
    last = (int) ((ringTime * 1.3 + 0.05) * sr);
    piOverRate = kPi / sr;
    maxHz = 0.49 * sr;
    theta = freq * piOverRate;
    tanTheta = std::tan (theta);

    // Struck 4 % (conga) or 10 % (tom) sharp, falling back with a 20 ms or
    // 60 ms time constant; picked up wherever the hit is now.
    const double depth = conga ? 0.04 : 0.1;
    const double tau = conga ? 0.02 : 0.06;
    sweep = depth * std::exp (-(n / sr) / tau);
    sweepStep = std::exp (-1.0 / (tau * sr));
    tuneBody();
}

void TomConga::tuneBody()
{
    // The glide sharpens the resting pitch by a few per cent: its prewarped
    // gain tan(theta (1 + sweep)) comes from the resting angle's tangent and
    // the small extra angle's by the addition theorem, g = N / D, and the
    // filter's coefficients 1 / (1 + g (g + k)), g a1, g a2 from N and D with
    // a single division.
    const double hz = freq * (1.0 + sweep);
    if (hz >= 5.0 && hz <= maxHz)
    {
        const double te = tanSmall (theta * sweep);
        const double N = tanTheta + te;
        const double D = 1.0 - tanTheta * te;
        const double inv = 1.0 / (D * D + N * (N + kd * D));
        const double a1 = D * D * inv;
        const double a2 = N * D * inv;
        body.g = (float) (N / D);
        body.k = (float) kd;
        body.a1 = (float) a1;
        body.a2 = (float) a2;
        body.a3 = (float) (N * N * inv);
    }
    else
    {
        body.setG (fastTan ((hz < 5.0 ? 5.0 : maxHz) * piOverRate), kd);
    }
    sweep *= sweepStep;
}

float TomConga::tick()
{
    if (timedFor != sampleRate)
        retime(); // also retunes the resonator for this sample

    const float e = n < pulseEnd ? 1.4f * gain : 0.0f;

    float y = body.tick (e).bp;

    if (! conga)
    {
        const float w = vx::noise (noise);
        noiseLp += (w - noiseLp) * noiseLpCoef;
        y += noiseBand.tick (noiseLp).bp * noiseEnv * 0.55f * gain;
        noiseEnv *= noiseDecay;
    }

    ++n;
    if (n > last)
        active = false;
    tuneBody();

    return y;
}

} // namespace vx
