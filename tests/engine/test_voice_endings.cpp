// SPDX-License-Identifier: AGPL-3.0-or-later
// No voice stops while it can still be heard: at every tuning, decay and
// global tune a hit rings on until it has fallen 80 dB below its own peak,
// so the end of a deep kick or a tuned-down claves is a fade, never a cut.
#include "kit_measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{


struct Ending
{
    double endDb = 0.0;    // peak over the last stretch before the end, re the hit's peak
    double seconds = 0.0;  // how long the voice sounded
    bool ended = false;
};

// Plays one hit of `inst` with `s` and reports the level it had just before
// it ended. The stretch looked at is half a period of the voice's lowest
// resonance (at least 5 ms), so it holds a crest of even the slowest ring.
Ending endingOf (int inst, const vx::KitSettings& s, double lowestHz, double sr = 48000.0)
{
    vx::Kit kit;
    kit.prepare (sr);
    kit.settings = s;
    kit.setGlobalTune (s.globalTune);
    kit.trigger (inst, true);
    const auto y = kittest::renderUntilSilent (kit, inst, (int) (600.0 * sr));
    Ending e;
    e.ended = ! kit.voice (inst)->active;
    e.seconds = (double) y.size() / sr;
    float peak = 0.0f;
    for (float v : y)
        peak = std::max (peak, std::fabs (v));
    const size_t window = (size_t) std::ceil (sr * std::max (0.005, 0.5 / lowestHz));
    float tail = 0.0f;
    for (size_t i = y.size() > window ? y.size() - window : 0; i < y.size(); ++i)
        tail = std::max (tail, std::fabs (y[i]));
    e.endDb = 20.0 * std::log10 (std::max (tail, 1e-30f) / std::max (peak, 1e-30f));
    return e;
}

double semis (double st) { return std::pow (2.0, st / 12.0); }

constexpr double kEndDb = -80.0;

TEST (VoiceEndings, KicksRingOutAtEveryTuningDecayAndGlobalTune)
{
    for (float tuning : { -24.0f, -12.0f, 0.0f, 12.0f, 24.0f })
        for (float decay : { 0.0f, 0.5f, 0.75f, 1.0f })
            for (float global : { -24.0f, -12.0f, 0.0f, 24.0f })
                for (bool boom : { false, true })
                {
                    vx::KitSettings s;
                    s.bdTuning = tuning;
                    s.bdDecay = decay;
                    s.globalTune = global;
                    s.bdBoom = boom;
                    const double low = std::max (5.0, 52.47 * semis (tuning + global));
                    const Ending e = endingOf (VxInst::BD, s, low);
                    EXPECT_TRUE (e.ended);
                    EXPECT_LE (e.endDb, kEndDb) << "kick tuning " << tuning << " decay " << decay << " global "
                                                << global << (boom ? " boom" : "") << ": ends at " << e.endDb
                                                << " dB after " << e.seconds << " s";
                }
}

TEST (VoiceEndings, PitchedVoicesRingOutAtEveryTuningAndGlobalTune)
{
    struct Case
    {
        int inst;
        bool alternate;
        double lowestHz; // at 0 semitones
        const char* what;
    };
    const Case cases[] = {
        { VxInst::LT, false, 80.0, "low tom" },   { VxInst::MT, false, 110.0, "mid tom" },
        { VxInst::HT, false, 160.0, "hi tom" },   { VxInst::LT, true, 160.0, "low conga" },
        { VxInst::HT, true, 250.0, "hi conga" },  { VxInst::RS, false, 455.0, "rim shot" },
        { VxInst::RS, true, 2500.0, "claves" },   { VxInst::CP, false, 1050.0, "hand clap" },
        { VxInst::CP, true, 5000.0, "maracas" },  { VxInst::CB, false, 540.0, "cowbell" },
        { VxInst::SD, false, 238.0, "snare" },
    };
    for (const auto& c : cases)
        for (float tuning : { -24.0f, 0.0f, 24.0f })
            for (float global : { -24.0f, -12.0f, 0.0f, 24.0f })
            {
                vx::KitSettings s;
                s.swLT = s.swMT = s.swHT = s.swRS = s.swCP = c.alternate;
                s.ltTuning = s.mtTuning = s.htTuning = s.cbTuning = s.sdTuning = tuning;
                s.globalTune = global;
                const Ending e = endingOf (c.inst, s, c.lowestHz * semis (tuning + global));
                EXPECT_TRUE (e.ended) << c.what;
                EXPECT_LE (e.endDb, kEndDb) << c.what << " tuning " << tuning << " global " << global << ": ends at "
                                            << e.endDb << " dB after " << e.seconds << " s";
            }
}

TEST (VoiceEndings, TheDefaultSoundsStillEndWhenTheyDid)
{
    // Voices that were already quiet at their usual end keep it to the
    // sample: the default kit is not made longer.
    struct Case { int inst; int samples; };
    const Case cases[] = { { VxInst::BD, 32151 }, { VxInst::RS, 5761 }, { VxInst::CP, 24001 }, { VxInst::CB, 26401 } };
    for (const auto& c : cases)
    {
        vx::Kit kit;
        kit.prepare (48000.0);
        kit.setGlobalTune (0.0f);
        kit.trigger (c.inst, false);
        EXPECT_EQ ((int) kittest::renderUntilSilent (kit, c.inst, 1 << 22).size(), c.samples) << c.inst;
    }
}

} // namespace
