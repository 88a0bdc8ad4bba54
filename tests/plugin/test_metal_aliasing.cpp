// SPDX-License-Identifier: AGPL-3.0-or-later
// The metal voices tuned up, as a host plays them: notes through the MIDI
// input, tunings through the host's parameter path, the main output
// measured. Squares tuned that high have strong harmonics far above half the
// rate; whatever of them folds back lands between the harmonics, so the
// share of the sound below 20 kHz that lies off them tells how much folds.
#include "ProcessorFixture.h"
#include "../engine/spectrum_measure.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

class MetalAliasing : public ProcessorFixture
{
protected:
    std::vector<float> hit (double rate, int note, std::initializer_list<std::pair<const char*, float>> settings,
                            double from, double to)
    {
        fresh();
        for (auto [id, value] : settings)
            setParam (id, value);
        prepare (rate, 512);
        const auto out = render ((int) (to * rate), 512, notes ({ { note, 0 } }, 127));
        std::vector<float> y;
        for (int i = (int) (from * rate); i < out.getNumSamples(); ++i)
            y.push_back (out.getSample (0, i));
        return y;
    }
};

TEST_F (MetalAliasing, TunedUpMetalVoicesFoldNothingBackAt44And48kHz)
{
    // Global tune +24 is a pitch factor of 4, the cowbell's own +24 another 4.
    const std::vector<double> cowbell { 540.0 * 16.0, 800.0 * 16.0 };
    const std::vector<double> bank { 205.3 * 4.0, 304.4 * 4.0, 369.6 * 4.0, 522.7 * 4.0, 540.0 * 4.0, 800.0 * 4.0 };
    struct Case
    {
        const char* what;
        int note;
        std::initializer_list<std::pair<const char*, float>> settings;
        const std::vector<double>& fundamentals;
        double from, to; // seconds: past the onset, where the sound decays smoothly
    };
    const Case cases[] = {
        { "cowbell, own and global tune +24", 56, { { "cb_tuning", 24.0f }, { "global_tune", 24.0f } }, cowbell, 0.15, 0.55 },
        { "open hat, global tune +24", 46, { { "global_tune", 24.0f }, { "oh_decay", 1.0f } }, bank, 0.01, 0.6 },
        { "cymbal, tone 1, global tune +24", 49, { { "global_tune", 24.0f }, { "cy_tone", 1.0f }, { "cy_decay", 1.0f } }, bank, 0.01, 1.0 },
    };
    for (double rate : { 44100.0, 48000.0 })
        for (const auto& c : cases)
        {
            const auto y = hit (rate, c.note, c.settings, c.from, c.to);
            // 40 Hz either side of each harmonic holds the lines of a decaying hit.
            const double off = spectest::db10 (spectest::offHarmonicShare (y, rate, c.fundamentals, 40.0));
            std::printf ("  %-34s at %5.0f Hz: %6.1f dB of the sound below 20 kHz off its harmonics\n", c.what, rate, off);
            EXPECT_LE (off, -40.0) << c.what << " at " << rate << " Hz";
        }
}

} // namespace

namespace
{

// Hits as a host plays them at the rates hosts run at, against 48 kHz: the
// clap, cymbal and hats peak as high (true peak, averaged over many hits,
// since a burst of noise peaks higher or lower from hit to hit) and are as
// loud within 0.5 dB, with nothing of them above 24 kHz.
class RateLevels : public ProcessorFixture
{
protected:
    struct Figures
    {
        double peakDb = 0.0, energy = 0.0, above24k = 0.0;
    };

    Figures hits (double rate, int note, int count, double spacing, bool maracas = false)
    {
        fresh();
        if (maracas)
            setParam ("sw_CP", 1.0f);
        prepare (rate, 512);
        juce::MidiBuffer midi;
        const int step = (int) (spacing * rate);
        for (int h = 0; h < count; ++h)
            midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 127), h * step + (h * 37) % 113);
        const auto out = render (count * step, 512, midi);
        Figures f;
        for (int h = 0; h < count; ++h)
        {
            std::vector<float> y;
            for (int i = h * step; i < (h + 1) * step; ++i)
                y.push_back (out.getSample (0, i));
            f.peakDb += 20.0 * std::log10 (spectest::truePeak (y)) / count;
            const spectest::PowerSpectrum s (y, rate);
            f.energy += s.band (0.0, rate);
            f.above24k += s.band (24000.0, rate);
        }
        return f;
    }
};

TEST_F (RateLevels, ClapCymbalAndHatsPeakAndSoundAtEveryRateAsAt48kHz)
{
    struct Case
    {
        const char* what;
        int note, count;
        double spacing; // seconds between the hits: each rings out first
    };
    const Case cases[] = {
        { "hand clap", 39, 96, 0.55 },
        { "cymbal", 49, 16, 2.0 },
        { "open hi-hat", 46, 32, 0.3 },
        { "closed hi-hat", 42, 48, 0.1 },
    };
    for (const auto& c : cases)
    {
        const auto ref = hits (48000.0, c.note, c.count, c.spacing);
        for (double rate : { 96000.0, 192000.0 })
        {
            const auto f = hits (rate, c.note, c.count, c.spacing);
            const double level = spectest::db10 (f.energy / ref.energy);
            std::printf ("  %-14s at %6.0f Hz: peak %+5.2f dB, level %+5.2f dB re 48 kHz, above 24 kHz %6.1f dB\n", c.what,
                         rate, f.peakDb - ref.peakDb, level, spectest::db10 (f.above24k / f.energy));
            EXPECT_NEAR (f.peakDb, ref.peakDb, 0.5) << c.what << " at " << rate << " Hz";
            EXPECT_NEAR (level, 0.0, 0.5) << c.what << " at " << rate << " Hz";
            EXPECT_LT (f.above24k, 0.01 * f.energy) << c.what << " at " << rate << " Hz";
        }
    }
}

// The maracas, switched on as a host does it, at the rates where their noise
// was once high-passed at the rate itself: peaks, level and nothing above
// 24 kHz as at 48 kHz.
TEST_F (RateLevels, MaracasPeakAndSoundAbove48kHzAsAt48kHz)
{
    const int note = 39, count = 128;
    const double spacing = 0.15; // each hit rings out (0.12 s) first
    const auto ref = hits (48000.0, note, count, spacing, true);
    for (double rate : { 96000.0, 176400.0, 192000.0 })
    {
        const auto f = hits (rate, note, count, spacing, true);
        const double level = spectest::db10 (f.energy / ref.energy);
        std::printf ("  maracas at %6.0f Hz: peak %+5.2f dB, level %+5.2f dB re 48 kHz, above 24 kHz %6.1f dB\n", rate,
                     f.peakDb - ref.peakDb, level, spectest::db10 (f.above24k / f.energy));
        EXPECT_NEAR (f.peakDb, ref.peakDb, 0.5) << rate << " Hz";
        EXPECT_NEAR (level, 0.0, 0.5) << rate << " Hz";
        EXPECT_LT (f.above24k, 0.01 * f.energy) << rate << " Hz";
    }
}

} // namespace
