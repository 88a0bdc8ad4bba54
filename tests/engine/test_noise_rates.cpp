// SPDX-License-Identifier: AGPL-3.0-or-later
// Every sound at every rate: the drums, the noise voices and the metal voices
// keep the peak, level and octave bands they have at 48 kHz, and above 48 kHz
// next to nothing of them lies above 24 kHz (the maracas' noise keeps to the
// band it has at 48 kHz instead of reaching on to the new Nyquist frequency).
#include "kit_measure.h"
#include "optimised_build.h"
#include "spectrum_measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdio>
#include <ostream>
#include <string>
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

// What a run of hits sounds like at one rate: mean true peak (dB), energy
// and octave-band energies summed over the hits (sums of squares over the
// rate, so comparable between rates), energy above 24 kHz. The hits come at
// changing gaps, so they land on the free-running bank and noise at many
// points; the noise is the voices' own seeded sequence, so every run gives
// the same figures.
struct RunOfHits
{
    double peakDb = 0.0, energy = 0.0, above24k = 0.0;
    std::vector<double> octaves;
};

// One of the sixteen sounds: an instrument with its switch, and how many hits
// make the mean of its peaks steady (a burst of noise peaks a decibel higher
// or lower from one hit to the next; a struck resonator peaks alike every time).
struct RateSound
{
    const char* name;
    int inst;
    bool alternate;
    int hits;
    bool bright = false; // the snare with tone and snappy full up
    bool accent = true;
};

// So that the test's name in a listing says which sound it is.
void PrintTo (const RateSound& s, std::ostream* os) { *os << s.name; }

void selectSound (vx::Kit& kit, const RateSound& s)
{
    kittest::selectAlternate (kit, s.inst, s.alternate);
    if (s.bright)
        kit.settings.sdTone = kit.settings.sdSnappy = 1.0f;
}

RunOfHits runOfHits (const RateSound& sound, double sr)
{
    vx::Kit kit;
    kit.prepare (sr);
    selectSound (kit, sound);
    kit.setGlobalTune (0.0f);
    const auto centres = spectest::octaveCentres();
    RunOfHits r;
    r.octaves.assign (centres.size(), 0.0);
    const int inst = sound.inst;
    for (int h = 0; h < sound.hits; ++h)
    {
        kittest::renderSlot (kit, inst, (int) ((0.003 + 0.0017 * h) * sr));
        kit.trigger (inst, sound.accent);
        const auto y = kittest::renderUntilSilent (kit, inst, (int) (10.0 * sr));
        r.peakDb += 20.0 * std::log10 (spectest::truePeak (y)) / sound.hits;
        const spectest::PowerSpectrum s (y, sr);
        r.energy += s.band (0.0, sr);
        r.above24k += s.band (24000.0, sr);
        for (size_t k = 0; k < centres.size(); ++k) // the top one up to 20 kHz, where 44.1 kHz has it all
            r.octaves[k] += s.band (centres[k] * 0.70710678118654752, std::min (centres[k] * 1.4142135623730951, 20000.0));
    }
    return r;
}

class EverySound : public ::testing::TestWithParam<RateSound>
{
};

// At 44.1, 88.2, 96, 176.4 and 192 kHz every sound peaks as high (mean true
// peak over the run of hits) and is as loud as at 48 kHz, within 0.5 dB, and
// so is every octave band from 125 Hz to 16 kHz (the top one up to 20 kHz)
// that holds at least 1 % of its sound; above 48 kHz less than 1 % of it lies
// above 24 kHz. Every band's difference is printed, those too small to count
// as well (marked "-").
TEST_P (EverySound, SoundsAtEveryRateAsAt48kHz)
{
    const RateSound& s = GetParam();
    const auto centres = spectest::octaveCentres();
    const auto ref = runOfHits (s, 48000.0);
    std::printf ("  %-14s share of each octave at 48 kHz:", s.name);
    for (size_t k = 0; k < centres.size(); ++k)
        std::printf (" %5.0f:%5.2f%%", centres[k], 100.0 * ref.octaves[k] / ref.energy);
    std::printf ("\n");
    // Debug and sanitized builds take the lowest and the highest rate only.
    const std::vector<double> rates = kittest::kOptimised ? std::vector<double> { 44100.0, 88200.0, 96000.0, 176400.0, 192000.0 }
                                                          : std::vector<double> { 44100.0, 192000.0 };
    for (double sr : rates)
    {
        const auto r = runOfHits (s, sr);
        const double level = spectest::db10 (r.energy / ref.energy);
        std::printf ("  %-14s at %6.0f Hz: peak %+5.2f dB, level %+5.2f dB, above 24 kHz %6.1f dB; octaves",
                     s.name, sr, r.peakDb - ref.peakDb, level, spectest::db10 (r.above24k / r.energy));
        for (size_t k = 0; k < centres.size(); ++k)
        {
            const bool counts = ref.octaves[k] >= 0.01 * ref.energy;
            const double d = spectest::db10 (r.octaves[k] / ref.octaves[k]);
            std::printf (" %+5.2f%s", d, counts ? "" : "-");
            if (counts)
                EXPECT_NEAR (d, 0.0, 0.5) << s.name << " at " << sr << " Hz, octave at " << centres[k] << " Hz";
        }
        std::printf ("\n");
        EXPECT_NEAR (r.peakDb, ref.peakDb, 0.5) << s.name << " at " << sr << " Hz";
        EXPECT_NEAR (level, 0.0, 0.5) << s.name << " at " << sr << " Hz";
        if (sr > 48000.0)
            EXPECT_LT (r.above24k, 0.01 * r.energy) << s.name << " at " << sr << " Hz";
    }
}

std::string soundName (const ::testing::TestParamInfo<RateSound>& info)
{
    std::string n;
    for (const char* c = info.param.name; *c != 0; ++c)
        if (std::isalnum ((unsigned char) *c))
            n += *c;
    return n;
}

INSTANTIATE_TEST_SUITE_P (NoiseRates, EverySound,
                          ::testing::Values (RateSound { "bass drum", VxInst::BD, false, 8 },
                                             RateSound { "snare drum", VxInst::SD, false, 64 },
                                             // Its top octave holds 4 % of it. (Accented, it
                                             // drives its saturator so hard that at 48 kHz the
                                             // wave between the samples overshoots by 0.5 dB more.)
                                             RateSound { "bright snare", VxInst::SD, false, 32, true, false },
                                             RateSound { "low tom", VxInst::LT, false, 12 },
                                             RateSound { "mid tom", VxInst::MT, false, 12 },
                                             RateSound { "hi tom", VxInst::HT, false, 12 },
                                             RateSound { "low conga", VxInst::LT, true, 8 },
                                             RateSound { "mid conga", VxInst::MT, true, 8 },
                                             RateSound { "hi conga", VxInst::HT, true, 8 },
                                             RateSound { "rim shot", VxInst::RS, false, 8 },
                                             RateSound { "claves", VxInst::RS, true, 8 },
                                             RateSound { "hand clap", VxInst::CP, false, 128 },
                                             RateSound { "maracas", VxInst::CP, true, 128 },
                                             RateSound { "cowbell", VxInst::CB, false, 12 },
                                             RateSound { "cymbal", VxInst::CY, false, 32 },
                                             RateSound { "open hi-hat", VxInst::OH, false, 48 },
                                             RateSound { "closed hi-hat", VxInst::CH, false, 64 }),
                          soundName);

} // namespace
