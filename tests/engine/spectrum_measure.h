// SPDX-License-Identifier: AGPL-3.0-or-later
// Spectra of rendered sound: a plain radix-2 FFT, energy in bands, octave
// bands, and how much of a sound lies off the harmonics of its oscillators
// (what folds back when an oscillator has more above half the rate than its
// edges can hold).
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace spectest
{

constexpr double kPi = 3.14159265358979323846;

// Power spectrum of x (zero-padded to a power of two) with an optional
// window; power[k] at k * rate / size Hz, for k up to size / 2.
struct PowerSpectrum
{
    std::vector<double> power;
    double rate = 0.0;
    size_t size = 0;

    enum class Window { none, blackmanHarris };

    PowerSpectrum (const std::vector<float>& x, double sampleRate, Window window = Window::none, size_t minSize = 0)
        : rate (sampleRate)
    {
        size = 1;
        while (size < std::max (x.size(), minSize)) size <<= 1;
        std::vector<std::complex<double>> bins (size, 0.0);
        const double n = (double) x.size();
        for (size_t i = 0; i < x.size(); ++i)
        {
            double w = 1.0;
            if (window == Window::blackmanHarris)
            {
                const double a = 2.0 * kPi * (double) i / (n - 1.0);
                w = 0.35875 - 0.48829 * std::cos (a) + 0.14128 * std::cos (2.0 * a) - 0.01168 * std::cos (3.0 * a);
            }
            bins[i] = x[i] * w;
        }
        for (size_t i = 1, j = 0; i < size; ++i)
        {
            size_t bit = size >> 1;
            for (; j & bit; bit >>= 1) j ^= bit;
            j ^= bit;
            if (i < j) std::swap (bins[i], bins[j]);
        }
        for (size_t len = 2; len <= size; len <<= 1)
        {
            const std::complex<double> w = std::polar (1.0, -2.0 * kPi / (double) len);
            for (size_t i = 0; i < size; i += len)
            {
                std::complex<double> wk = 1.0;
                for (size_t k = 0; k < len / 2; ++k, wk *= w)
                {
                    const auto a = bins[i + k], b = bins[i + k + len / 2] * wk;
                    bins[i + k] = a + b;
                    bins[i + k + len / 2] = a - b;
                }
            }
        }
        power.resize (size / 2 + 1);
        for (size_t k = 0; k <= size / 2; ++k)
            power[k] = std::norm (bins[k]) * (k == 0 || k == size / 2 ? 1.0 : 2.0);
    }

    double hz (size_t k) const { return (double) k * rate / (double) size; }

    // Energy between lo and hi Hz, scaled so that the same sound at any rate
    // gives the same figure (sum of squares over the rate, by Parseval).
    double band (double lo, double hi) const
    {
        double e = 0.0;
        for (size_t k = 1; k < power.size(); ++k)
        {
            const double f = hz (k);
            if (f >= lo && f < hi)
                e += power[k];
        }
        return e / ((double) size * rate);
    }
};

inline double db10 (double ratio) { return 10.0 * std::log10 (std::max (ratio, 1e-30)); }

// Energy of the octave band centred on `centre` Hz (edges centre / sqrt 2 and
// centre * sqrt 2).
inline double octave (const PowerSpectrum& s, double centre)
{
    return s.band (centre * 0.70710678118654752, centre * 1.4142135623730951);
}

// The octave centres from 125 Hz to 16 kHz.
inline std::vector<double> octaveCentres (double top = 16000.0)
{
    std::vector<double> c;
    for (double f = 125.0; f <= top * 1.01; f *= 2.0)
        c.push_back (f);
    return c;
}

// Share of the energy between `lo` and `top` Hz that lies more than
// `tolerance` Hz away from every harmonic k * f of the given fundamentals: in
// a steady sound made of those oscillators alone, what aliasing adds.
// x should be steady (no envelope) and long enough that the window's main lobe
// (4 bins of Blackman-Harris) is well inside the tolerance.
inline double offHarmonicShare (const std::vector<float>& x, double rate, const std::vector<double>& fundamentals,
                                double tolerance, double lo = 20.0, double top = 20000.0)
{
    const PowerSpectrum s (x, rate, PowerSpectrum::Window::blackmanHarris);
    std::vector<char> onLine (s.power.size(), 0);
    for (double f0 : fundamentals)
        for (double f = f0; f < top + tolerance; f += f0)
        {
            const double k0 = (f - tolerance) * (double) s.size / rate, k1 = (f + tolerance) * (double) s.size / rate;
            for (size_t k = (size_t) std::max (0.0, std::ceil (k0)); k <= (size_t) k1 && k < onLine.size(); ++k)
                onLine[k] = 1;
        }
    double off = 0.0, all = 0.0;
    for (size_t k = 1; k < s.power.size(); ++k)
    {
        const double f = s.hz (k);
        if (f < lo || f >= top)
            continue;
        all += s.power[k];
        if (! onLine[k])
            off += s.power[k];
    }
    return all > 0.0 ? off / all : 0.0;
}

// Peak of the signal between its samples too: every sample, and wherever a
// sample comes near the peak so far, seven points between it and the next
// from a Hann-windowed sinc of 64 taps. Sounds at different rates compare
// by this; their sample peaks differ by where the samples happen to fall.
inline double truePeak (const std::vector<float>& y)
{
    double peak = 0.0;
    const long size = (long) y.size();
    for (long i = 0; i < size; ++i)
    {
        peak = std::max (peak, (double) std::fabs (y[(size_t) i]));
        if (i + 1 >= size || std::max (std::fabs (y[(size_t) i]), std::fabs (y[(size_t) i + 1])) < 0.3 * peak)
            continue;
        for (int ph = 1; ph < 8; ++ph)
        {
            double s = 0.0;
            for (long k = -31; k <= 32; ++k)
            {
                const long j = i + k;
                if (j < 0 || j >= size)
                    continue;
                const double t = (double) k - ph / 8.0;
                s += y[(size_t) j] * std::sin (kPi * t) / (kPi * t) * (0.5 + 0.5 * std::cos (kPi * t / 33.0));
            }
            peak = std::max (peak, std::fabs (s));
        }
    }
    return peak;
}

} // namespace spectest
