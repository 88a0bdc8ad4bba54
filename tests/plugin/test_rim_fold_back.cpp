// SPDX-License-Identifier: AGPL-3.0-or-later
// The rim shot tuned up, as a host plays it: the note through the MIDI
// input, the global tune through the host's parameter path, the main output
// measured. Its saturator makes partials far above half the rate; what of
// them folds back is what differs below 20 kHz from the same hit played at
// eight times the rate and brought down (the two aligned).
#include "ProcessorFixture.h"
#include "../engine/alias_measure.h"

#include <cstdio>
#include <vector>

namespace
{

class RimShotFoldBack : public ProcessorFixture
{
protected:
    std::vector<float> hit (double rate, float globalTune, float seconds)
    {
        fresh();
        setParam ("global_tune", globalTune);
        prepare (rate, 512);
        const auto out = render ((int) (seconds * rate), 512, notes ({ { 37, 0 } }, 127));
        return std::vector<float> (out.getReadPointer (0), out.getReadPointer (0) + out.getNumSamples());
    }
};

TEST_F (RimShotFoldBack, TunedUpRimShotFoldsNothingBackAt44And48kHz)
{
    for (double rate : { 44100.0, 48000.0 })
        for (float tune : { 0.0f, 12.0f, 24.0f })
        {
            const auto x = hit (rate, tune, 0.15f);
            const auto x8 = hit (8.0 * rate, tune, 0.15f);
            const auto f = spectest::foldBack (x, x8, rate, 8);
            std::printf ("  rim shot, global tune %+3.0f, at %5.0f Hz: %6.1f dB folded back below 20 kHz (lag %+.2f fast samples)\n",
                         tune, rate, f.shareDb, f.shiftFast);
            EXPECT_LE (f.shareDb, -40.0) << "global tune " << tune << " at " << rate << " Hz";
            // The hit starts where it should at both rates: no delay between them.
            EXPECT_LE (std::abs (f.shiftFast), 8.0) << "global tune " << tune << " at " << rate << " Hz";
        }
}

} // namespace
