// SPDX-License-Identifier: AGPL-3.0-or-later
// What the snare, tom/conga, rim shot/claves and clap/maracas voices share:
// their sound is held to the recorded reference renders, they read the
// global pitch only when struck, and they stay finite and end by themselves
// at extreme rates and settings.
#include "golden_voices.h"
#include "signal_measure.h"
#include "voice_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace vxtest;

namespace
{

std::string describe (const Hit& h)
{
    return std::string (soundName (h.sound)) + " " + std::to_string (h.index) + " @" + std::to_string ((int) h.sampleRate)
         + " pitch " + std::to_string (h.pitch) + " gain " + std::to_string (h.gain) + " tuning "
         + std::to_string (h.tuning) + " retrigger " + std::to_string (h.retriggerAt);
}

} // namespace

TEST (VoiceGolden, RendersMatchTheRecordedReferences)
{
    for (const auto& c : vxgolden::cases)
    {
        const auto x = renderCase (c.hit, c.samples);
        double worst = 0.0;
        int worstAt = -1;
        for (int k = 0; k < c.count; ++k)
        {
            const int i = vxgolden::position (c, k);
            ASSERT_LT (i, c.samples);
            const double d = std::fabs ((double) x[(size_t) i] - c.values[k]);
            if (d > worst) { worst = d; worstAt = i; }
        }
        EXPECT_LT (worst, 1e-5) << describe (c.hit) << ", worst at sample " << worstAt;
    }
}

TEST (VoiceGolden, ReferencesCoverEveryVoiceAndTheirEnds)
{
    // Each sound is recorded, and every recording runs past the voice's end
    // (its last recorded sample is in the silence after it).
    for (Sound s : { Sound::Snare, Sound::Tom, Sound::Conga, Sound::RimShot, Sound::Claves, Sound::Clap, Sound::Maracas })
    {
        int found = 0;
        for (const auto& c : vxgolden::cases)
            if (c.hit.sound == s)
            {
                ++found;
                EXPECT_EQ (c.values[c.count - 1], 0.0f) << describe (c.hit);
                EXPECT_GT (peakAbs (std::vector<float> (c.values, c.values + c.count)), 0.01) << describe (c.hit);
            }
        EXPECT_GE (found, 2) << soundName (s);
    }
}

namespace
{

std::vector<Hit> oneOfEach (double sr)
{
    std::vector<Hit> hits;
    for (Sound s : { Sound::Snare, Sound::Tom, Sound::Conga, Sound::RimShot, Sound::Claves, Sound::Clap, Sound::Maracas })
    {
        Hit h { s };
        h.sampleRate = sr;
        h.index = 1;
        h.tuning = 2.0f;
        h.snappy = 0.8f;
        hits.push_back (h);
    }
    return hits;
}

} // namespace

TEST (VoiceCommon, GlobalPitchIsReadOnlyAtTheTrigger)
{
    // The processor changes the global pitch between blocks; a sounding hit
    // keeps the pitch it was struck with.
    for (Hit h : oneOfEach (48000.0))
    {
        h.pitch = semis (5);
        const auto steady = renderCase (h, caseLength (h));

        auto v = makeVoice (h);
        v->prepare (h.sampleRate);
        triggerHit (*v, h, h.gain);
        std::vector<float> moving;
        for (int block = 0; v->active; ++block)
        {
            v->pitch = block % 2 ? semis (-7) : semis (12);
            for (int i = 0; i < 64 && v->active; ++i)
                moving.push_back (v->tick());
        }
        ASSERT_EQ (moving.size(), steady.size()) << soundName (h.sound);
        for (size_t i = 0; i < moving.size(); ++i)
            ASSERT_EQ (moving[i], steady[i]) << soundName (h.sound) << " sample " << i;

        // ... while the next hit takes the new pitch.
        Hit moved = h;
        moved.pitch = semis (-7);
        const auto other = renderCase (moved, caseLength (moved));
        double diff = 0.0;
        for (size_t i = 0; i < std::min (other.size(), steady.size()); ++i)
            diff = std::fmax (diff, std::fabs (other[i] - steady[i]));
        EXPECT_GT (diff, 0.01) << soundName (h.sound);
    }
}

TEST (VoiceCommon, ASoundingHitCarriesOnAtANewRate)
{
    // The kit's prepare does not silence sounding voices: their lengths (and
    // anything else timed in seconds) follow the new rate from then on.
    struct Case { Sound s; int index; int lengthAt96k; };
    const Case cases[] = {
        { Sound::Snare, 0, 43201 },  { Sound::Tom, 0, 82177 },    { Sound::Conga, 2, 27264 },
        { Sound::RimShot, 0, 11521 }, { Sound::Claves, 0, 11521 }, { Sound::Clap, 0, 48001 },
        { Sound::Maracas, 0, 11521 },
    };
    for (const auto& c : cases)
    {
        Hit h { c.s };
        h.index = c.index;
        auto v = makeVoice (h);
        v->prepare (48000.0);
        triggerHit (*v, h, 1.0f);
        const int before = 1000;
        for (int i = 0; i < before; ++i) v->tick();
        v->prepare (96000.0);
        EXPECT_EQ (before + hitLength (*v), c.lengthAt96k) << soundName (c.s);
    }

    // The toms retune their resonator every sample, so they sound at their
    // pitch in Hz at the new rate too.
    for (bool conga : { false, true })
    {
        Hit h { conga ? Sound::Conga : Sound::Tom };
        h.index = 1;
        vx::TomConga v;
        v.index = 1;
        v.prepare (48000.0);
        triggerHit (v, h, 1.0f);
        for (int i = 0; i < 4800; ++i) v.tick();
        v.prepare (96000.0);
        const auto x = renderHit (v, 1 << 20);
        const double f = zeroCrossFreq (x, toSample (conga ? 0.05 : 0.3, 96000.0), (int) x.size(), 96000.0);
        const double expected = conga ? std::sqrt (250.0 * 310.0) : std::sqrt (120.0 * 160.0);
        EXPECT_NEAR (f / expected, 1.0, 0.001) << (conga ? "conga" : "tom");
    }
}

TEST (VoiceCommon, ExtremeRatesAndSettingsStayFiniteAndEnd)
{
    struct Extreme { float tuning; double pitch; float tone, snappy; float gain; };
    const Extreme extremes[] = {
        { 24.0f, 4.0, 1.0f, 1.0f, 2.6f },
        { -24.0f, 0.25, 0.0f, 0.0f, 2.6f },
        { 24.0f, 0.25, 0.0f, 1.0f, 1.0f },
        { -24.0f, 4.0, 1.0f, 0.0f, 1.0f },
    };
    for (double sr : { 8000.0, 384000.0 })
        for (const auto& e : extremes)
            for (Hit h : oneOfEach (sr))
                for (int index = 0; index < (h.sound == Sound::Tom || h.sound == Sound::Conga ? 3 : 1); ++index)
                {
                    h.index = index;
                    h.tuning = e.tuning;
                    h.pitch = e.pitch;
                    h.tone = e.tone;
                    h.snappy = e.snappy;
                    h.gain = e.gain;
                    const std::string what = describe (h) + " tone " + std::to_string (e.tone);

                    // A flam of fast repeats, one every 0.7 ms, then the last hit rings out.
                    auto v = makeVoice (h);
                    v->prepare (sr);
                    const int gap = std::max (1, toSample (0.0007, sr));
                    std::vector<float> x;
                    for (int r = 0; r < 6; ++r)
                    {
                        triggerHit (*v, h, e.gain);
                        for (int i = 0; i < gap && v->active; ++i) x.push_back (v->tick());
                    }
                    const size_t lastHit = x.size();
                    const int limit = caseLength (h);
                    // At least its usual length; a ring pinned at the filter's
                    // limit goes on, and fades out by 16 times that length.
                    const size_t longest = (size_t) 16 * (size_t) limit + (size_t) (0.01 * sr) + 2;
                    while (v->active && x.size() < lastHit + longest) x.push_back (v->tick());
                    EXPECT_FALSE (v->active) << what;

                    bool finite = true;
                    for (float s : x) finite = finite && std::isfinite (s);
                    ASSERT_TRUE (finite) << what;
                    const double peak = peakAbs (x);
                    EXPECT_LT (peak, 40.0) << what;
                    // Dying away, not building up (a resonator pinned just below
                    // Nyquist at 8 kHz dies slowly, but it does die).
                    const int tenth = (int) (x.size() - lastHit) / 10;
                    EXPECT_LT (energy (x, (int) x.size() - tenth, (int) x.size()),
                               energy (x, (int) lastHit, (int) lastHit + tenth)) << what;
                }
}
