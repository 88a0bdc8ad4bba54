// SPDX-License-Identifier: AGPL-3.0-or-later
// What a voice folds back: its render at the working rate against the same
// hit rendered at eight times the rate and brought down to the working rate
// through a linear-phase low-pass. Whatever differs below 20 kHz (once the
// two are aligned) is energy the voice puts where the sound has none: what
// its saturators and edges fold back at the working rate.
#pragma once

#include "spectrum_measure.h"
#include "voice_harness.h"

#include <cmath>
#include <limits>
#include <vector>

namespace spectest
{

// Zeroth-order modified Bessel function, for the Kaiser window.
inline double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 60; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

// Linear-phase low-pass for bringing a render at `factor` times the rate
// down to the working rate: cut at half the working rate, Kaiser window
// (about 100 dB down), 2 * half + 1 taps centred on tap `half`. Flat to
// within 1e-5 up to 20 kHz at 44.1 kHz and above.
inline std::vector<double> decimatorTaps (int factor, int half)
{
    const double fc = 0.5 / factor; // cycles per sample of the fast rate
    const double beta = 10.06;
    std::vector<double> h ((size_t) (2 * half + 1));
    double sum = 0.0;
    for (int i = -half; i <= half; ++i)
    {
        const double r = (double) i / half;
        const double w = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (beta);
        const double s = i == 0 ? 2.0 * fc : std::sin (2.0 * kPi * fc * i) / (kPi * i);
        h[(size_t) (i + half)] = s * w;
        sum += s * w;
    }
    for (auto& t : h) t /= sum;
    return h;
}

struct FoldBack
{
    double shareDb = 0.0;  // error energy below 20 kHz against the reference's, dB
    double shiftFast = 0.0; // the base render lags the reference by this many fast-rate samples
};

// x8: render at factor * rate; x: render at rate (same hit). Low-passes x8
// without delay, tries every alignment of up to `maxLag` working-rate
// samples either way in steps of one fast-rate sample, and measures the
// best one's error below `top` Hz.
inline FoldBack foldBack (const std::vector<float>& x, const std::vector<float>& x8, double rate, int factor,
                          int maxLag = 20, double top = 20000.0)
{
    const int half = 96 * factor;
    const auto h = decimatorTaps (factor, half);
    const int n8 = (int) x8.size();
    const int span = maxLag * factor;
    // Low-passed fast render at every fast sample we may need: y[m] for m in [-span, factor * size + span).
    const int len = (int) x.size();
    std::vector<double> y ((size_t) (factor * len + 2 * span), 0.0);
    for (int m = -span; m < factor * len + span; ++m)
    {
        double acc = 0.0;
        for (int j = -half; j <= half; ++j)
        {
            const int k = m - j;
            if (k >= 0 && k < n8) acc += h[(size_t) (j + half)] * x8[(size_t) k];
        }
        y[(size_t) (m + span)] = acc;
    }
    // The low-passed fast render at a fractional fast-rate position, by
    // Catmull-Rom cubic interpolation (it holds nothing above 1/16 of the
    // fast rate, where the cubic's error is far below the errors measured).
    const auto at = [&] (double pos) {
        const double fl = std::floor (pos);
        const double t = pos - fl;
        const auto tap = [&] (int m) {
            return m >= -span && m < factor * len + span ? y[(size_t) (m + span)] : 0.0;
        };
        const int m = (int) fl;
        const double a = tap (m - 1), b = tap (m), c = tap (m + 1), d = tap (m + 2);
        return b + t * (0.5 * (c - a) + t * ((a - 2.5 * b + 2.0 * c - 0.5 * d) + t * (1.5 * (b - c) + 0.5 * (d - a))));
    };
    const auto errorAt = [&] (double shift) {
        double e = 0.0;
        for (int n = 0; n < len; ++n)
        {
            const double d = x[(size_t) n] - at (factor * n - shift);
            e += d * d;
        }
        return e;
    };
    // Alignment by the broadband error: whole fast samples, then 1/64 of one.
    double best = 0.0;
    double bestErr = std::numeric_limits<double>::max();
    for (int s = -span; s <= span; ++s)
    {
        const double e = errorAt (s);
        if (e < bestErr) bestErr = e, best = s;
    }
    const double coarse = best;
    for (int k = -64; k <= 64; ++k)
    {
        const double s = coarse + k / 64.0;
        const double e = errorAt (s);
        if (e < bestErr) bestErr = e, best = s;
    }
    std::vector<float> err ((size_t) len), ref ((size_t) len);
    for (int n = 0; n < len; ++n)
    {
        const double r = at (factor * n - best);
        ref[(size_t) n] = (float) r;
        err[(size_t) n] = (float) (x[(size_t) n] - r);
    }
    const PowerSpectrum se (err, rate), sr (ref, rate);
    FoldBack f;
    f.shareDb = db10 (se.band (1.0, top) / sr.band (1.0, top));
    f.shiftFast = best;
    return f;
}

// One hit rendered at `rate` and at `factor` times it, measured as above.
inline FoldBack voiceFoldBack (vxtest::Hit h, double seconds, int factor = 8)
{
    const double rate = h.sampleRate;
    const auto x = vxtest::renderCase (h, (int) (seconds * rate));
    h.sampleRate = rate * factor;
    const auto x8 = vxtest::renderCase (h, (int) (seconds * rate) * factor);
    return foldBack (x, x8, rate, factor);
}

} // namespace spectest
