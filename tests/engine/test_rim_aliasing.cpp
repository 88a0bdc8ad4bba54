// SPDX-License-Identifier: AGPL-3.0-or-later
// The rim shot's saturator on a bright, pitched ring: what it folds back at
// every global tune, and that the untuned sound keeps its balance.
#include "alias_measure.h"
#include "rim_reference.h"
#include "voice_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

using namespace vxtest;

namespace
{

Hit rimShot (double sr, double semitones, float gain)
{
    Hit h { Sound::RimShot };
    h.sampleRate = sr;
    h.pitch = semis (semitones);
    h.gain = gain;
    return h;
}

constexpr double kSeconds = 0.2; // the hit lasts 0.12 s and rings out well before this

} // namespace

// Energy folded back below 20 kHz, against the same hit rendered at eight
// times the rate and brought down, stays 40 dB under the sound at every
// tuning from the bottom of global tune to the top, at both common rates,
// plain and accented.
TEST (RimShotAliasing, FoldBackBelowLimitAtEveryTune)
{
    for (double sr : { 44100.0, 48000.0 })
        for (float gain : { 1.0f, 2.6f })
            for (double st : { -24.0, -12.0, 0.0, 7.0, 12.0, 19.0, 24.0 })
            {
                const auto f = spectest::voiceFoldBack (rimShot (sr, st, gain), kSeconds);
                std::printf ("rim shot %.0f Hz, gain %.1f, tune %+3.0f: fold-back %6.1f dB (best alignment %+.3f samples)\n",
                             sr, gain, st, f.shareDb, f.shiftFast / 8.0);
                EXPECT_LE (f.shareDb, -40.0) << "at " << sr << " Hz, gain " << gain << ", tune " << st;
            }
}

// The untuned rim shot's octave bands from 125 Hz to 8 kHz (100 Hz to
// 11 kHz), plain and accented, against the same hits worked out plainly at
// the working rate: the anti-aliasing leaves each band within 0.5 dB.
TEST (RimShotAliasing, UntunedSoundKeepsItsBalance)
{
    for (double sr : { 44100.0, 48000.0 })
        for (float gain : { 1.0f, 1.8f })
        {
            const int len = (int) (kSeconds * sr);
            const auto x = renderCase (rimShot (sr, 0.0, gain), len);
            const auto ref = rimtest::renderPlain (sr, 1.0, { { 0, gain } }, len);
            const spectest::PowerSpectrum s (x, sr), r (ref, sr);
            for (double c = 125.0; c < 10000.0; c *= 2.0)
            {
                const double db = spectest::db10 (spectest::octave (s, c));
                const double was = spectest::db10 (spectest::octave (r, c));
                std::printf ("rim shot %.0f Hz, gain %.1f, octave at %5.0f Hz: %7.2f dB (plain %7.2f, %+.2f)\n", sr, gain, c,
                             db, was, db - was);
                EXPECT_NEAR (db, was, 0.5) << sr << " Hz, gain " << gain << ", octave at " << c << " Hz";
            }
        }
}
