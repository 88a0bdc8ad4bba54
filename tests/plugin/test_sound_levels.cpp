// SPDX-License-Identifier: AGPL-3.0-or-later
// Levels and endings of single hits as a host hears them: notes through the
// processor's MIDI input, settings through the host's parameter path, the
// main output measured.
#include "ProcessorFixture.h"
#include "Sanitized.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

class SoundLevels : public ProcessorFixture
{
protected:
    // Main left of one note at velocity 127 on a fresh INIT instance, after
    // `settings` were set as a host sets them.
    std::vector<float> hit (int note, std::initializer_list<std::pair<const char*, float>> settings, double seconds,
                            int flipAfterBlocks = -1, const char* flipId = nullptr, float flipTo = 0.0f)
    {
        fresh();
        for (auto [id, value] : settings)
            setParam (id, value);
        prepare (48000.0, 512);
        const int total = (int) (seconds * 48000.0);
        std::vector<float> y;
        y.reserve ((size_t) total);
        const auto midi = notes ({ { note, 0 } }, 127);
        for (int pos = 0, block = 0; pos < total; pos += 512, ++block)
        {
            if (block == flipAfterBlocks)
                setParam (flipId, flipTo);
            const auto out = render (std::min (512, total - pos), 512, pos == 0 ? midi : juce::MidiBuffer {});
            for (int i = 0; i < out.getNumSamples(); ++i)
                y.push_back (out.getSample (0, i));
        }
        return y;
    }

    static float peakOf (const std::vector<float>& y, size_t from = 0, size_t to = SIZE_MAX)
    {
        float p = 0.0f;
        for (size_t i = from; i < std::min (to, y.size()); ++i)
            p = std::max (p, std::fabs (y[i]));
        return p;
    }

    static double db (double x) { return 20.0 * std::log10 (std::max (x, 1e-30)); }
};

TEST_F (SoundLevels, ClavesNoteIsAsLoudAsTheClavesThroughTheirSwitch)
{
    const auto viaNote = hit (75, {}, 0.5);
    const auto viaSwitch = hit (37, { { "sw_RS", 1.0f } }, 0.5);
    const double a = db (peakOf (viaNote)), b = db (peakOf (viaSwitch));
    EXPECT_NEAR (a, b, 0.5) << "note 75 " << a << " dBFS, note 37 with the switch up " << b << " dBFS";
    std::printf ("  claves peak: note 75 %+.2f dBFS, note 37 with the switch up %+.2f dBFS\n", a, b);
    EXPECT_LT (a, -1.0);
    EXPECT_GT (b, -40.0); // it did sound
}

TEST_F (SoundLevels, FlippingTheSwitchLeavesARingingHitAlone)
{
    struct Case { int note; float before; float after; const char* what; };
    const Case cases[] = {
        { 37, 1.0f, 0.0f, "claves, switch lowered while it rings" },
        { 75, 0.0f, 1.0f, "claves note, switch raised while it rings" },
        { 37, 0.0f, 1.0f, "rim shot, switch raised while it rings" },
    };
    for (const auto& c : cases)
    {
        const auto steady = hit (c.note, { { "sw_RS", c.before } }, 0.3);
        const auto flipped = hit (c.note, { { "sw_RS", c.before } }, 0.3, 1, "sw_RS", c.after);
        ASSERT_EQ (steady.size(), flipped.size());
        float worst = 0.0f;
        for (size_t i = 0; i < steady.size(); ++i)
            worst = std::max (worst, std::fabs (steady[i] - flipped[i]));
        EXPECT_LE (worst, 1e-6f * peakOf (steady)) << c.what;
    }
}

// Deep kicks and a tuned-down claves ring out instead of stopping. The ring
// is followed period by period as half its peak-to-peak swing (which the slow
// settling of the output's DC blocker hardly moves); a ring that dies away
// loses a few dB per period, one that is cut drops by far more than 10 dB
// from one period to the next while still clearly audible.
TEST_F (SoundLevels, DeepHitsFadeOutInsteadOfBeingCut)
{
    struct Case
    {
        int note;
        std::initializer_list<std::pair<const char*, float>> settings;
        double ringHz; // the ring's resting pitch
        double seconds;
        const char* what;
    };
    const Case cases[] = {
        { 36, { { "bd_tuning", -12.0f } }, 52.47 / 2.0, 4.0, "kick tuned -12" },
        { 36, { { "global_tune", -12.0f } }, 52.47 / 2.0, 4.0, "kick at global tune -12" },
        { 36, { { "bd_tuning", -24.0f } }, 52.47 / 4.0, 6.0, "kick tuned -24" },
        { 36, { { "bd_tuning", -12.0f }, { "bd_decay", 1.0f } }, 52.47 / 2.0, 20.0, "kick tuned -12, decay 1" },
        { 75, { { "global_tune", -24.0f } }, 2500.0 / 4.0, 1.0, "claves at global tune -24" },
    };
    for (const auto& c : cases)
    {
        const auto y = hit (c.note, c.settings, c.seconds);
        const float peak = peakOf (y);
        ASSERT_GT (peak, 1e-3f) << c.what;
        const size_t period = (size_t) std::ceil (48000.0 / c.ringHz);
        auto swing = [&y] (size_t from, size_t to) {
            float lo = y[from], hi = y[from];
            for (size_t i = from; i < to; ++i)
                lo = std::min (lo, y[i]), hi = std::max (hi, y[i]);
            return 0.5 * ((double) hi - (double) lo);
        };
        const double audible = peak * std::pow (10.0, -74.0 / 20.0);
        double worstDrop = 0.0, worstAt = 0.0, worstLevel = 0.0;
        for (size_t i = period; i + period <= y.size(); i += period / 4)
        {
            const double before = swing (i - period, i), after = swing (i, i + period);
            if (before > audible && db (before / std::max (after, 1e-30)) > worstDrop)
            {
                worstDrop = db (before / std::max (after, 1e-30));
                worstAt = i / 48000.0;
                worstLevel = db (before / peak);
            }
        }
        std::printf ("  %-26s largest drop in one period %5.1f dB (from %6.1f dB re peak) at %.2f s\n", c.what,
                     worstDrop, worstLevel, worstAt);
        EXPECT_LT (worstDrop, 10.0) << c.what << ": drops " << worstDrop << " dB in one period at " << worstAt
                                    << " s, from " << worstLevel << " dB re its peak";
        EXPECT_LT (db (swing (y.size() - period, y.size()) / peak), -74.0) << c.what << ": still ringing at the end";
    }
}


// The hottest factory rhythms, started as a user starts them after choosing
// them (every other setting as INIT leaves it) and played for 16 bars, stay
// at or below -1 dBFS sample peak and -0.5 dB true peak on the main output
// at every common rate. The true peak is read from a 4x oversampling by a
// Hann-windowed sinc of 32 taps.
TEST_F (SoundLevels, HottestFactoryRhythmsLeaveHeadroomAtEveryRate)
{
    struct Tap { double w[3][32]; };
    static const Tap taps = [] {
        Tap t {};
        for (int ph = 1; ph < 4; ++ph)
            for (int k = 0; k < 32; ++k)
            {
                const double x = (double) (k - 15) - ph / 4.0;
                t.w[ph - 1][k] = std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x)
                                 * (0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * x / 16.0));
            }
        return t;
    }();
    // Sanitized builds, several times slower, take two of the rhythms at the
    // lowest and highest rates through the same path; the levels themselves
    // are the optimised build's to check.
    const std::vector<int> presets = kSanitized ? std::vector<int> { 230, 251 } : std::vector<int> { 230, 304, 251, 255, 148 };
    const std::vector<double> rates = kSanitized ? std::vector<double> { 44100.0, 192000.0 }
                                                 : std::vector<double> { 44100.0, 48000.0, 96000.0, 192000.0 };
    for (int preset : presets)
        for (double rate : rates)
        {
            fresh();
            proc->loadPreset (preset);
            const double tempo = proc->apvts.getRawParameterValue ("tempo")->load();
            prepare (rate, 512);
            proc->startStopRequest.store (true);
            const int total = (int) (16.0 * 4.0 * 60.0 / tempo * rate);
            const auto out = render (total, 512);
            double sample = 0.0, truePeak = 0.0;
            for (int c = 0; c < 2; ++c)
            {
                const float* x = out.getReadPointer (c);
                for (int i = 0; i < total; ++i)
                    sample = std::max (sample, (double) std::fabs (x[i]));
                for (int i = 15; i + 17 < total; ++i)
                {
                    if (std::max (std::fabs (x[i]), std::fabs (x[i + 1])) < 0.5f)
                        continue;
                    for (int ph = 0; ph < 3; ++ph)
                    {
                        double y = 0.0;
                        for (int k = 0; k < 32; ++k)
                            y += taps.w[ph][k] * x[i - 15 + k];
                        truePeak = std::max (truePeak, std::fabs (y));
                    }
                }
            }
            truePeak = std::max (truePeak, sample);
            std::printf ("  rhythm %3d at %6.0f Hz: %+6.2f dBFS %+6.2f dBTP\n", preset, rate, db (sample), db (truePeak));
            EXPECT_LE (db (sample), -1.0) << "rhythm " << preset << " at " << rate;
            EXPECT_LE (db (truePeak), -0.5) << "rhythm " << preset << " at " << rate;
            EXPECT_GT (db (sample), -20.0) << "rhythm " << preset << " at " << rate << ": it did play";
        }
}


// A maracas hit (note 70, accented) keeps its level at the high rates: its
// noise stays in the band it has at 48 kHz rather than reaching on to the
// new Nyquist frequency.
TEST_F (SoundLevels, MaracasKeepTheirLevelAtHighRates)
{
    auto measure = [this] (double rate) {
        fresh();
        prepare (rate, 512);
        const int start = (int) (0.1 * rate), total = (int) (0.4 * rate);
        const auto out = render (total, 512, notes ({ { 70, start } }, 127));
        double peak = 0.0, energy = 0.0;
        for (int i = 0; i < total; ++i)
        {
            const double x = out.getSample (0, i);
            peak = std::max (peak, std::fabs (x));
            energy += x * x;
        }
        return std::pair<double, double> { db (peak), 10.0 * std::log10 (std::max (energy / rate, 1e-30)) };
    };
    const auto ref = measure (48000.0);
    ASSERT_GT (ref.first, -40.0);
    for (double rate : { 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        const auto m = measure (rate);
        std::printf ("  maracas at %6.0f Hz: peak %+5.2f dB, energy %+5.2f dB re 48 kHz\n", rate, m.first - ref.first,
                     m.second - ref.second);
        EXPECT_NEAR (m.first, ref.first, 0.5) << rate;
        EXPECT_NEAR (m.second, ref.second, 0.5) << rate;
    }
}

} // namespace

TEST_F (SoundLevels, TheOutputsReturnToExactZerosAfterTheLastSound)
{
    // A hit of every sound, some on their own outputs, then 20 s of nothing:
    // within a second of the last sound every output is exactly 0.0 again
    // (and the idle path, which needs settled DC blockers, takes over).
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        SetUp();
        setParam ("out_0", 1.0f);  // the kick on its own output
        setParam ("out_8", 1.0f);  // the cymbal too
        setParam ("bd_decay", 1.0f);
        prepare (rate, 512);
        const auto hits = notes ({ { 36, 0 }, { 38, 0 }, { 49, 0 }, { 46, 0 }, { 39, 0 }, { 56, 0 }, { 75, 0 } }, 127);
        const auto out = render ((int) (20.0 * rate), 512, hits);
        const int from = (int) (10.0 * rate);
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = from; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), 0.0f) << "channel " << ch << ", sample " << i;
        // Something did sound on each of those outputs.
        EXPECT_GT (out.getMagnitude (0, 0, from), 0.01f);
        EXPECT_GT (out.getMagnitude (2, 0, from), 0.01f);
        EXPECT_GT (out.getMagnitude (18, 0, from), 0.01f);
    }
}
