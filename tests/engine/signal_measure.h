// SPDX-License-Identifier: AGPL-3.0-or-later
// Measurements taken from rendered audio: pitch, spectral peaks, decay rates,
// band energies and sudden onsets. Kept deliberately simple (direct DFT
// sums, zero crossings) so they are easy to trust.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace vxtest
{

constexpr double kTwoPi = 6.283185307179586476925;

inline int toSample (double seconds, double sr) { return (int) std::lround (seconds * sr); }

// Frequency from rising zero crossings (linearly interpolated) in [from, to).
inline double zeroCrossFreq (const std::vector<float>& x, int from, int to, double sr)
{
    to = std::min (to, (int) x.size());
    double first = -1.0, last = -1.0;
    int count = 0;
    for (int i = std::max (from, 1); i < to; ++i)
    {
        const double a = x[(size_t) i - 1], b = x[(size_t) i];
        if (a < 0.0 && b >= 0.0)
        {
            const double pos = (i - 1) + a / (a - b);
            if (count == 0) first = pos;
            last = pos;
            ++count;
        }
    }
    if (count < 2) return 0.0;
    return (count - 1) * sr / (last - first);
}

// Power of the Hann-windowed segment [from, to) at frequency f. The phasor
// and the window are advanced by rotation rather than evaluated per sample.
inline double tonePower (const std::vector<float>& x, int from, int to, double f, double sr)
{
    to = std::min (to, (int) x.size());
    const int len = to - from;
    if (len <= 0) return 0.0;
    const double w = kTwoPi * f / sr, wWin = kTwoPi / len;
    const double cw = std::cos (w), sw = std::sin (w);
    const double cwin = std::cos (wWin), swin = std::sin (wWin);
    double pr = 1.0, pi = 0.0;                                    // e^{-i w n}
    double hr = std::cos (0.5 * wWin), hi = std::sin (0.5 * wWin); // e^{i wWin (n + 1/2)}
    double re = 0.0, im = 0.0;
    for (int i = 0; i < len; ++i)
    {
        const double v = (0.5 - 0.5 * hr) * x[(size_t) (from + i)];
        re += v * pr;
        im += v * pi;
        const double npr = pr * cw + pi * sw, npi = pi * cw - pr * sw;
        pr = npr; pi = npi;
        const double nhr = hr * cwin - hi * swin, nhi = hi * cwin + hr * swin;
        hr = nhr; hi = nhi;
    }
    return re * re + im * im;
}

// Frequency of the strongest spectral peak between fLo and fHi in [from, to):
// a coarse scan, then a fine one around the best coarse point.
inline double peakFreq (const std::vector<float>& x, int from, int to, double sr, double fLo, double fHi)
{
    auto scan = [&] (double lo, double hi, int steps) {
        double best = lo, bestP = -1.0;
        for (int i = 0; i <= steps; ++i)
        {
            const double f = lo + (hi - lo) * i / steps;
            const double p = tonePower (x, from, to, f, sr);
            if (p > bestP) { bestP = p; best = f; }
        }
        return best;
    };
    const int coarse = 200;
    const double step = (fHi - fLo) / coarse;
    const double f1 = scan (fLo, fHi, coarse);
    return scan (f1 - step, f1 + step, 80);
}

// RMS level in dB of consecutive blocks in [from, to), least-squares slope
// of it in dB per second (negative for a decay).
inline double decayRateDb (const std::vector<float>& x, int from, int to, double sr, int block)
{
    to = std::min (to, (int) x.size());
    std::vector<double> ts, ls;
    for (int b = from; b + block <= to; b += block)
    {
        double e = 0.0;
        for (int i = b; i < b + block; ++i) e += (double) x[(size_t) i] * x[(size_t) i];
        if (e <= 0.0) continue;
        ts.push_back ((b + 0.5 * block) / sr);
        ls.push_back (10.0 * std::log10 (e / block));
    }
    const double nPts = (double) ts.size();
    double st = 0, sl = 0, stt = 0, stl = 0;
    for (size_t i = 0; i < ts.size(); ++i)
    {
        st += ts[i]; sl += ls[i]; stt += ts[i] * ts[i]; stl += ts[i] * ls[i];
    }
    return (nPts * stl - st * sl) / (nPts * stt - st * st);
}

inline double energy (const std::vector<float>& x, int from, int to)
{
    double e = 0.0;
    for (int i = std::max (from, 0); i < std::min (to, (int) x.size()); ++i)
        e += (double) x[(size_t) i] * x[(size_t) i];
    return e;
}

inline double peakAbs (const std::vector<float>& x, int from = 0, int to = 1 << 30)
{
    double p = 0.0;
    for (int i = std::max (from, 0); i < std::min (to, (int) x.size()); ++i)
        p = std::max (p, (double) std::fabs (x[(size_t) i]));
    return p;
}

// Power spectrum of [from, to) on log-spaced frequencies from fLo to fHi,
// summed over Hann-windowed segments of `seg` samples (half overlap).
struct LogSpectrum
{
    std::vector<double> freq, power;

    // Power-weighted mean of log2 f: the centre of a band on a log axis.
    double logCentroid() const
    {
        double s = 0.0, w = 0.0;
        for (size_t i = 0; i < freq.size(); ++i) { s += power[i] * std::log2 (freq[i]); w += power[i]; }
        return std::exp2 (s / w);
    }

    // Share of the power below frequency f (per log-spaced point, times f
    // to turn density per Hz into density per octave).
    double shareBelow (double f) const
    {
        double lo = 0.0, all = 0.0;
        for (size_t i = 0; i < freq.size(); ++i)
        {
            const double p = power[i] * freq[i];
            all += p;
            if (freq[i] < f) lo += p;
        }
        return lo / all;
    }

    // Lowest frequency whose power reaches `level` times the mean power
    // between fLo and fHi (the corner of a high-pass with that pass band).
    double edgeBelow (double fLo, double fHi, double level) const
    {
        double ref = 0.0;
        int count = 0;
        for (size_t i = 0; i < freq.size(); ++i)
            if (freq[i] >= fLo && freq[i] <= fHi) { ref += power[i]; ++count; }
        ref /= count;
        for (size_t i = 0; i < freq.size(); ++i)
            if (power[i] >= level * ref) return freq[i];
        return freq.back();
    }

    // Frequency below which the given share of the power lies.
    double quantile (double share) const
    {
        double all = 0.0;
        for (size_t i = 0; i < freq.size(); ++i) all += power[i] * freq[i];
        double acc = 0.0;
        for (size_t i = 0; i < freq.size(); ++i)
        {
            acc += power[i] * freq[i];
            if (acc >= share * all) return freq[i];
        }
        return freq.back();
    }
};

inline void addLogSpectrum (LogSpectrum& s, const std::vector<float>& x, int from, int to, double sr,
                            double fLo, double fHi, int points, int seg)
{
    if (s.freq.empty())
    {
        for (int i = 0; i < points; ++i)
            s.freq.push_back (fLo * std::pow (fHi / fLo, (double) i / (points - 1)));
        s.power.assign ((size_t) points, 0.0);
    }
    to = std::min (to, (int) x.size());
    for (int b = from; b + seg <= to; b += seg / 2)
        for (size_t i = 0; i < s.freq.size(); ++i)
            s.power[i] += tonePower (x, b, b + seg, s.freq[i], sr);
}

// Samples where the signal level jumps: the energy of the next `win` samples
// exceeds that of the previous `win` samples by more than `ratio`. Of each run
// of such samples the one with the largest jump is reported.
inline std::vector<int> onsets (const std::vector<float>& x, int win, double ratio)
{
    std::vector<int> found;
    int bestAt = -1;
    double best = 0.0;
    for (int i = win; i + win <= (int) x.size(); ++i)
    {
        const double before = energy (x, i - win, i);
        const double after = energy (x, i, i + win);
        const double r = before > 0.0 ? after / before : (after > 0.0 ? 1e300 : 0.0);
        if (r > ratio)
        {
            if (bestAt < 0 || r > best) { bestAt = i; best = r; }
        }
        else if (bestAt >= 0)
        {
            found.push_back (bestAt);
            bestAt = -1;
        }
    }
    if (bestAt >= 0) found.push_back (bestAt);
    return found;
}

} // namespace vxtest
