// SPDX-License-Identifier: AGPL-3.0-or-later
// The maracas keep their level at the rates above 48 kHz: their noise is kept
// to about the band it has at 48 kHz instead of reaching on to the new
// Nyquist frequency.
#include "kit_measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

namespace
{


std::vector<float> accentedHit (int inst, bool alternate, double sr)
{
    vx::Kit kit;
    kit.prepare (sr);
    kit.settings.swCP = kit.settings.swRS = kit.settings.swLT = alternate;
    kit.setGlobalTune (0.0f);
    kit.trigger (inst, true);
    return kittest::renderUntilSilent (kit, inst, (int) (10.0 * sr));
}

// Energy (sum of squares over the rate, so comparable between rates) of the
// part of x between lo and hi Hz, from a zero-padded FFT.
struct Spectrum
{
    std::vector<std::complex<double>> bins;
    double sr = 0.0;

    Spectrum (const std::vector<float>& x, double rate) : sr (rate)
    {
        size_t n = 1;
        while (n < x.size()) n <<= 1;
        bins.assign (n, 0.0);
        for (size_t i = 0; i < x.size(); ++i) bins[i] = x[i];
        for (size_t i = 1, j = 0; i < n; ++i)
        {
            size_t bit = n >> 1;
            for (; j & bit; bit >>= 1) j ^= bit;
            j ^= bit;
            if (i < j) std::swap (bins[i], bins[j]);
        }
        for (size_t len = 2; len <= n; len <<= 1)
        {
            const std::complex<double> w = std::polar (1.0, -2.0 * vx::kPi / (double) len);
            for (size_t i = 0; i < n; i += len)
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
    }

    double band (double lo, double hi) const
    {
        const double n = (double) bins.size();
        double e = 0.0;
        for (size_t k = 1; k < bins.size() / 2; ++k)
        {
            const double f = (double) k * sr / n;
            if (f >= lo && f < hi)
                e += 2.0 * std::norm (bins[k]);
        }
        return e / (n * sr);
    }
};

double rmsDb (const std::vector<float>& x, double sr)
{
    double e = 0.0;
    for (float v : x) e += (double) v * v;
    return 10.0 * std::log10 (std::max (e / sr, 1e-30)); // energy per second of sound's length at 48 kHz
}

TEST (NoiseRates, MaracasKeepTheirLevelAtTheRatesAbove48kHz)
{
    const auto ref = accentedHit (VxInst::CP, true, 48000.0);
    const Spectrum refSpec (ref, 48000.0);
    const double refPeak = kittest::db (kittest::peakAbs (ref)), refRms = rmsDb (ref, 48000.0);
    // The rates above 48 kHz, where the noise reaches past 24 kHz. (At
    // 44.1 kHz the band simply ends at 22.05 kHz.)
    for (double sr : { 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        const auto y = accentedHit (VxInst::CP, true, sr);
        const Spectrum spectrum (y, sr);
        const double peak = kittest::db (kittest::peakAbs (y)), level = rmsDb (y, sr);
        std::printf ("  maracas at %6.0f Hz: peak %+5.2f dB, energy %+5.2f dB re 48 kHz, above 24 kHz %6.1f dB re all\n",
                     sr, peak - refPeak, level - refRms,
                     sr > 48000.0 ? 10.0 * std::log10 (std::max (spectrum.band (24000.0, sr), 1e-30) / spectrum.band (0.0, sr)) : -999.0);
        EXPECT_NEAR (peak, refPeak, 0.5) << sr;
        EXPECT_NEAR (level, refRms, 0.5) << sr;
        // What is left above 24 kHz is the low-pass's skirt, under 5 % of the
        // sound (without it, half the sound at 96 kHz was up there).
        EXPECT_LT (spectrum.band (24000.0, sr), 0.05 * spectrum.band (0.0, sr)) << sr;
    }
}

} // namespace
