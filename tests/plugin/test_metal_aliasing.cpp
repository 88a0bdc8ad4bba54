// SPDX-License-Identifier: AGPL-3.0-or-later
// The metal voices tuned up, as a host plays them: notes through the MIDI
// input, tunings through the host's parameter path, the main output
// measured. Squares tuned that high have strong harmonics far above half the
// rate; whatever of them folds back lands between the harmonics, so the
// share of the sound below 20 kHz that lies off them tells how much folds.
#include "ProcessorFixture.h"
#include "../engine/spectrum_measure.h"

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
