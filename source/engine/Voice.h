// SPDX-License-Identifier: AGPL-3.0-or-later
// The building blocks every drum voice is made of: the voice base class, the
// state-variable filter, the band-limited square, the noise source, the shared
// decay/resonance/one-pole formulas and the thread-local global pitch.
// Plain C++17, no framework: the kit is built and tested on its own.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// SSE2 is part of every x86-64 target; the metal bank, its voices, the toms
// and the snare tick several filters or oscillators per vector with it.
// Elsewhere (or with VX_METAL_SSE2 defined as 0) plain per-voice code runs.
#ifndef VX_METAL_SSE2
 #if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
  #define VX_METAL_SSE2 1
 #else
  #define VX_METAL_SSE2 0
 #endif
#endif
#if VX_METAL_SSE2
 #include <emmintrin.h>
#endif

namespace vx
{

constexpr double kPi = 3.14159265358979323846;

// Time-to-fall-by-60-dB is ln(1000); written out as the voices' tables give it.
constexpr double kLn1000 = 6.907755;


// Per-sample envelope factor that falls by 60 dB in `seconds`.
inline double decayFactor (double seconds, double sampleRate)
{
    return std::exp (-kLn1000 / (seconds * sampleRate));
}

// Q of a band-pass at `freq` that rings down by 60 dB in `seconds`.
inline double ringQ (double freq, double seconds)
{
    return kPi * freq * seconds / kLn1000;
}

// One-pole coefficient for a corner frequency (limited below Nyquist).
inline double onePoleCoeff (double cornerHz, double sampleRate)
{
    return 1.0 - std::exp (-2.0 * kPi * std::fmin (cornerHz, 0.49 * sampleRate) / sampleRate);
}

// tan(x) for 0 <= x < pi/2 (a filter's prewarped gain up to 0.49 of the
// sample rate), relative error below 3e-12: a short series for small x,
// otherwise a rational approximation on [-pi/4, pi/4], reflected through
// tan(x) = -1 / tan(x - pi/2) above pi/4. For voices that retune a filter
// every sample.
inline double fastTan (double x)
{
    if (x < 0.02) // a kick or tom body's pitch: four terms, error below 1e-15
    {
        const double z = x * x;
        return x + x * z * (1.0 / 3.0 + z * (2.0 / 15.0 + z * (17.0 / 315.0)));
    }
    if (x < 0.3) // the usual case, a low filter at an ordinary rate: the series to x^15, error below 3e-12
    {
        const double z = x * x;
        return x + x * z * (1.0 / 3.0 + z * (2.0 / 15.0 + z * (17.0 / 315.0 + z * (62.0 / 2835.0
                   + z * (1382.0 / 155925.0 + z * (21844.0 / 6081075.0 + z * (929569.0 / 638512875.0)))))));
    }
    constexpr double kPiOver4 = kPi / 4.0, kPiOver2 = kPi / 2.0;
    const bool upper = x > kPiOver4;
    const double z = upper ? x - kPiOver2 : x;
    const double zz = z * z;
    const double p = (-1.30936939181383777646e4 * zz + 1.15351664838587416140e6) * zz - 1.79565251976484877988e7;
    const double q = (((zz + 1.36812963470692954678e4) * zz - 1.32089234440210967447e6) * zz
                      + 2.50083801823357915839e7) * zz
                     - 5.38695755929454629881e7;
    const double t = z + z * (zz * p / q);
    return upper ? -1.0 / t : t;
}

// tanh for the saturators: a rational approximation, absolute error below
// 2.5e-7 everywhere (inputs beyond +-7.9988 give +-0.99999976). The
// polynomials are evaluated in Estrin's order to keep the dependency chain
// short; a saturator sits on the critical path of its voice's sample. With
// SSE2 the numerator and denominator go side by side in one vector and the
// limits are taken without branches: the same operations in the same order,
// so the same float for every input.
inline float fastTanh (float xf)
{
    constexpr double kLimit = 7.99881172180175781;
#if VX_METAL_SSE2
    const __m128d x = _mm_max_sd (_mm_set_sd (-kLimit), _mm_min_sd (_mm_set_sd (kLimit), _mm_cvtss_sd (_mm_setzero_pd(), _mm_set_ss (xf))));
    const __m128d y = _mm_unpacklo_pd (_mm_mul_sd (x, x), _mm_mul_sd (x, x));
    const __m128d y2 = _mm_mul_pd (y, y), y4 = _mm_mul_pd (y2, y2);
    // Lane 0 the numerator's terms, lane 1 the denominator's.
    const __m128d t01 = _mm_add_pd (_mm_setr_pd (4.89352455891786e-03, 4.89352518554385e-03),
                                    _mm_mul_pd (_mm_setr_pd (6.37261928875436e-04, 2.26843463243900e-03), y));
    const __m128d t23 = _mm_add_pd (_mm_setr_pd (1.48572235717979e-05, 1.18534705686654e-04),
                                    _mm_mul_pd (_mm_setr_pd (5.12229709037114e-08, 1.19825839466702e-06), y));
    const __m128d t45 = _mm_add_pd (_mm_setr_pd (-8.60467152213735e-11, 0.0), _mm_mul_pd (_mm_setr_pd (2.00018790482477e-13, 0.0), y));
    const __m128d t6 = _mm_sub_pd (t45, _mm_mul_pd (_mm_setr_pd (2.76076847742355e-16, 0.0), y2));
    // The denominator gains 0 * y4 = 0: it stays as it was.
    const __m128d pq = _mm_add_pd (_mm_add_pd (t01, _mm_mul_pd (t23, y2)), _mm_mul_pd (t6, y4));
    const __m128d r = _mm_div_sd (_mm_mul_sd (x, pq), _mm_unpackhi_pd (pq, pq));
    return _mm_cvtss_f32 (_mm_cvtsd_ss (_mm_setzero_ps(), r));
#else
    const double x = xf < -kLimit ? -kLimit : (xf > kLimit ? kLimit : (double) xf);
    const double y = x * x, y2 = y * y, y4 = y2 * y2;
    const double p01 = 4.89352455891786e-03 + 6.37261928875436e-04 * y;
    const double p23 = 1.48572235717979e-05 + 5.12229709037114e-08 * y;
    const double p45 = -8.60467152213735e-11 + 2.00018790482477e-13 * y;
    const double p = (p01 + p23 * y2) + (p45 - 2.76076847742355e-16 * y2) * y4;
    const double q = (4.89352518554385e-03 + 2.26843463243900e-03 * y)
                     + (1.18534705686654e-04 + 1.19825839466702e-06 * y) * y2;
    return (float) (x * p / q);
#endif
}

#if VX_METAL_SSE2
// Lane i of a vector as a float, without a trip through memory (a narrow load
// of a wide store that has not yet retired would stall on store forwarding).
template <int i>
inline float laneOf (__m128 v)
{
    return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, i));
}
#endif

// Xorshift noise; every noisy voice owns one state seeded with the same word.
constexpr std::uint32_t kNoiseSeed = 0x9E3779B9u;

inline float noise (std::uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (float) ((double) state * (1.0 / 2147483648.0)) - 1.0f;
}

// White noise drawn once a sample spreads the same power over a band that
// widens with the rate, so every filtered slice of it (snares, clap, maracas,
// stick noise) would lose 3 dB per doubling of the rate. Noise voices scale
// their noise by the square root of the rate against 48 kHz, the rate their
// levels were set at: the same loudness at every rate, and exactly 1 (the
// sound unchanged to the bit) at 48 kHz.
constexpr double kNoiseReferenceRate = 48000.0;

inline float noiseGainFor (double sampleRate)
{
    return (float) std::sqrt (sampleRate / kNoiseReferenceRate);
}

// The fade-in of a restarted voice. A voice whose filters still hold the
// sound of its last hit (a band-pass left ringing with a free-running
// oscillator or noise, the envelope applied after it) would start the new
// hit at full envelope on top of them: a click that a hit from rest, rising
// through its filters from zero, does not have. Such a restart fades from
// the level the voice had to the new envelope over a fraction of a
// millisecond; a start from rest is left exactly as it is.
struct RestartRamp
{
    static constexpr double kSeconds = 0.0003;

    float from = 0.0f;  // the envelope the voice had when it was struck again
    float step = 0.0f;  // 1 / the ramp's length in samples
    int samples = 0;    // samples the fade lasts; 0: no fade

    void start (bool fromRest, float previousLevel, double sampleRate)
    {
        const int length = (int) (kSeconds * sampleRate);
        samples = fromRest || length < 2 ? 0 : length;
        from = previousLevel;
        step = samples > 0 ? 1.0f / (float) samples : 0.0f;
    }

    // The envelope for sample n of the hit.
    float apply (int n, float env) const { return n < samples ? from + (env - from) * ((float) n * step) : env; }
};

// Trapezoidal state-variable filter: low, band and high pass from one tick.
struct SVF
{
    struct Out { float lp, bp, hp; };

    float ic1eq = 0.0f, ic2eq = 0.0f;
    float g = 0.0f, k = 1.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;

    void set (double cutoffHz, double q, double sampleRate)
    {
        double fc = cutoffHz;
        if (fc < 5.0) fc = 5.0;
        if (fc > 0.49 * sampleRate) fc = 0.49 * sampleRate;
        setG (std::tan (kPi * fc / sampleRate), q > 0.05 ? 1.0 / q : 20.0);
    }

    // Coefficients from an already prewarped gain and damping (k = 1 / q),
    // for voices that retune every sample and compute g their own way.
    // Worked out in double, kept in float.
    void setG (double gd, double kd)
    {
        const double ad1 = 1.0 / (1.0 + gd * (gd + kd));
        const double ad2 = gd * ad1;
        g = (float) gd;
        k = (float) kd;
        a1 = (float) ad1;
        a2 = (float) ad2;
        a3 = (float) (gd * ad2);
    }

    Out tick (float x)
    {
        const float t = x - ic2eq;
        const float bp = a1 * ic1eq + a2 * t;
        const float lp = ic2eq + a2 * ic1eq + a3 * t;
        ic1eq = 2.0f * bp - ic1eq;
        ic2eq = 2.0f * lp - ic2eq;
        return { lp, bp, x - k * bp - lp };
    }
};

// Above 48 kHz a voice's bilinear filters no longer lean into a zero at
// 24 kHz as the same designs at 48 kHz do, so their top octave comes out
// brighter than the sound was voiced. A second-order low-pass put after them
// gives the bend back: fitLowPass designs the one whose response at at[0]
// and at[1] Hz is gain[0] and gain[1] (the 48 kHz response over this rate's
// there), and returns false where no such low-pass exists.
// (1 / |H|^2 - 1 of a second-order low-pass is (k^2 - 2) c s + c^2 s^2, with
// c = 1 / g^2 and s = tan^2 (pi f / rate): two frequencies fix c and k.)
inline bool fitLowPass (SVF& f, double sampleRate, const double (&at)[2], const double (&gain)[2])
{
    double s[2], r[2];
    for (int i = 0; i < 2; ++i)
    {
        r[i] = 1.0 / (gain[i] * gain[i]) - 1.0;
        const double t = std::tan (kPi * at[i] / sampleRate);
        s[i] = t * t;
    }
    const double cc = (r[1] / s[1] - r[0] / s[0]) / (s[1] - s[0]);
    if (! (cc > 0.0))
        return false;
    const double c = std::sqrt (cc);
    const double kk = (r[0] / s[0] - cc * s[0]) / c + 2.0;
    if (! (kk > 0.0))
        return false;
    f.setG (1.0 / std::sqrt (c), std::sqrt (kk));
    return true;
}

// Magnitude at f Hz of the low-pass output of an SVF set (SVF::set) to
// `cutoffHz` and `q` at `sampleRate`.
inline double lowPassGain (double f, double cutoffHz, double q, double sampleRate)
{
    const double fc = std::fmin (std::fmax (cutoffHz, 5.0), 0.49 * sampleRate);
    const double w = std::tan (kPi * f / sampleRate) / std::tan (kPi * fc / sampleRate);
    const double k = q > 0.05 ? 1.0 / q : 20.0;
    return 1.0 / std::sqrt ((1.0 - w * w) * (1.0 - w * w) + (k * w) * (k * w));
}

// Band-limited square whose high part lasts 0.4798 of a period, with
// polynomial corrections on both edges. The metal bank and the cowbell tick
// their squares in pairs with the same arithmetic rearranged (MetalBank.h).
struct Square
{
    static constexpr double kDuty = 0.4798;

    double phase = 0.0; // in [0, 1)
    double inc = 0.0;   // cycles per sample

    static double blep (double t, double dt)
    {
        if (t < dt)      { const double u = t / dt;         return 2.0 * u - u * u - 1.0; }
        if (t > 1.0 - dt) { const double u = (t - 1.0) / dt; return u * u + 2.0 * u + 1.0; }
        return 0.0;
    }

    float tick()
    {
        const double t = phase, dt = inc;
        double v = t < kDuty ? 1.0 : -1.0;
        v += blep (t, dt);
        double t2 = t - kDuty;
        if (t2 < 0.0) t2 += 1.0;
        v -= blep (t2, dt);
        phase = t + dt;
        if (phase >= 1.0) phase -= 1.0;
        return (float) v;
    }
};

// Decides when a hit may stop. A voice reaches its usual end (a sample count
// or an envelope threshold) and then stops only once its output has stayed
// 80 dB below the hit's peak for at least half a period of its lowest
// resonance (and at least 5 ms), which holds a crest of any ring: a kick or a claves tuned far down rings
// much longer than its usual length, and cutting it there would be heard as
// a click. A hit that is already that quiet at its usual end stops there.
// Only a filter pushed against the top of a very low rate rings on and on;
// a hit still sounding at 16 times its usual length fades out over 10 ms
// (the kit applies `fade`).
struct EndGate
{
    static constexpr float kFloor = 1.0e-4f; // -80 dB
    static constexpr float kUnknown = 3.0e38f;
    static constexpr int kLongest = 16;      // times the usual length
    static constexpr double kFadeSeconds = 0.01;

    float peak = 0.0f;     // of this hit up to the last full stretch (quiet() adds the one in progress)
    float held = kUnknown; // peak of the last full stretch
    float current = 0.0f;  // peak of the stretch in progress
    float fade = 1.0f, fadeStep = 0.0f;
    int window = 1;
    std::int64_t age = 0, longest = 0;
    std::int64_t windowStart = 0, windowEnd = 1; // ages the stretch in progress began at and ends at

    // At every trigger, with the lowest frequency the hit rings at and its
    // usual length in samples.
    void restart (double sampleRate, double lowestHz, int usualSamples)
    {
        peak = 0.0f;
        held = kUnknown;
        current = 0.0f;
        fade = 1.0f;
        fadeStep = (float) (1.0 / std::fmax (1.0, kFadeSeconds * sampleRate));
        age = 0;
        windowStart = 0;
        longest = (std::int64_t) kLongest * std::max (usualSamples, 1);
        setWindow (sampleRate, lowestHz);
    }

    // When the hit's pitch or the rate changes while it sounds: the stretch
    // in progress ends once it is as long as the new window.
    void setWindow (double sampleRate, double lowestHz)
    {
        const double seconds = std::fmax (0.005, 0.5 / std::fmax (lowestHz, 1.0));
        window = std::max (1, (int) std::ceil (seconds * sampleRate));
        windowEnd = windowStart + window;
    }

    // Every sample the voice renders. Two compares and a maximum: it runs for
    // every sounding voice every sample.
    void track (float y)
    {
        const float a = std::fabs (y);
        current = a > current ? a : current;
        if (++age >= windowEnd)
        {
            peak = current > peak ? current : peak;
            held = current;
            current = 0.0f;
            windowStart = age;
            windowEnd = age + window;
        }
        if (age > longest)
            fade = fade > fadeStep ? fade - fadeStep : 0.0f;
    }

    bool quiet() const
    {
        const float loudest = current > peak ? current : peak;
        return (held > current ? held : current) <= loudest * kFloor || fade == 0.0f;
    }
};

// Base of the eleven sounding voices. The kit sets active, n and gain and
// copies the voice's settings before calling onTrigger.
class Voice
{
public:
    virtual ~Voice() = default;
    virtual void prepare (double sr) { sampleRate = sr; }
    virtual void onTrigger() {}
    virtual float tick() = 0;

    double sampleRate = 48000.0;
    // The global tune as a factor 2^(semitones / 12), set by the kit before
    // every trigger and once per block (a ringing kick follows it).
    double pitch = 1.0;
    bool active = false;
    std::int32_t n = 0;
    float gain = 1.0f;
    EndGate ending; // restarted by each voice's trigger
};

} // namespace vx
