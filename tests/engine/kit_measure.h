// SPDX-License-Identifier: AGPL-3.0-or-later
// Small measuring tools for the kit and metal-voice tests: renders through
// the kit, frequencies, band energies and decay rates of rendered sound.
#pragma once

#include "engine/Kit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kittest
{

// Renders instrument `inst` of `kit` until its voice ends (or `limit`
// samples), one tickSplit per sample; returns the instrument's slot.
inline std::vector<float> renderUntilSilent (vx::Kit& kit, int inst, int limit)
{
    std::vector<float> y;
    const vx::Voice& v = *kit.voice (inst);
    while (v.active && (int) y.size() < limit)
    {
        float out[VxInst::count] = {};
        kit.tickSplit (out);
        y.push_back (out[inst]);
    }
    return y;
}

// Renders `samples` samples of slot `inst`, whether or not it sounds.
inline std::vector<float> renderSlot (vx::Kit& kit, int inst, int samples)
{
    std::vector<float> y ((size_t) samples);
    for (auto& s : y)
    {
        float out[VxInst::count] = {};
        kit.tickSplit (out);
        s = out[inst];
    }
    return y;
}

// Average frequency from the rising zero crossings in [from, to), with
// linear interpolation between samples.
inline double zeroCrossingHz (const std::vector<float>& x, int from, int to, double sr)
{
    double first = -1.0, last = -1.0;
    int count = 0;
    for (int i = from + 1; i < to; ++i)
        if (x[(size_t) i - 1] < 0.0f && x[(size_t) i] >= 0.0f)
        {
            const double frac = x[(size_t) i - 1] / (double) (x[(size_t) i - 1] - x[(size_t) i]);
            const double at = i - 1 + frac;
            if (first < 0.0)
                first = at;
            else
                ++count;
            last = at;
        }
    return count > 0 ? count * sr / (last - first) : 0.0;
}

// Power of the component at f Hz in [from, to) (Goertzel, Hann window).
inline double tonePower (const std::vector<float>& x, int from, int to, double f, double sr)
{
    const double w = 2.0 * vx::kPi * f / sr, c = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    const int n = to - from;
    for (int i = 0; i < n; ++i)
    {
        const double win = 0.5 - 0.5 * std::cos (2.0 * vx::kPi * i / (n - 1));
        const double s = x[(size_t) (from + i)] * win + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / ((double) n * n);
}

inline double rms (const std::vector<float>& x, int from, int to)
{
    double e = 0.0;
    for (int i = from; i < to; ++i)
        e += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt (e / std::max (1, to - from));
}

inline double db (double ratio) { return 20.0 * std::log10 (ratio); }

// Share of the energy in [from, to) that lies above `hz`: the signal through
// two Butterworth high-passes (24 dB per octave) against the signal itself.
inline double energyAbove (const std::vector<float>& x, int from, int to, double hz, double sr)
{
    vx::SVF a, b;
    a.set (hz, 0.70710678, sr);
    b.set (hz, 0.70710678, sr);
    double hi = 0.0, all = 0.0;
    for (int i = from; i < to; ++i)
    {
        const double h = b.tick (a.tick (x[(size_t) i]).hp).hp;
        hi += h * h;
        all += (double) x[(size_t) i] * x[(size_t) i];
    }
    return all > 0.0 ? hi / all : 0.0;
}

inline bool allFinite (const std::vector<float>& x)
{
    for (float v : x)
        if (! std::isfinite (v))
            return false;
    return true;
}

inline float peakAbs (const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max (p, std::fabs (v));
    return p;
}

// Sets the panel switch that picks a pad's alternate sound (congas for the
// toms, claves for the rim shot, maracas for the clap).
inline void selectAlternate (vx::Kit& kit, int inst, bool alternate)
{
    auto& st = kit.settings;
    switch (inst)
    {
        case VxInst::LT: st.swLT = alternate; break;
        case VxInst::MT: st.swMT = alternate; break;
        case VxInst::HT: st.swHT = alternate; break;
        case VxInst::RS: st.swRS = alternate; break;
        case VxInst::CP: st.swCP = alternate; break;
        default: break;
    }
}

} // namespace kittest
