// SPDX-License-Identifier: AGPL-3.0-or-later
// The kit renders its three toms together (vx::TomTrio); each must still
// sound exactly as a TomConga ticked on its own: through overlapping hits,
// tom/conga switches, retriggers on a ringing drum, a drum sounding alone
// between shared stretches, a rate change mid-hit and global pitch.
#include "engine/Kit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

struct Strike
{
    int at;       // sample of the trigger
    int drum;     // 0 low, 1 mid, 2 high
    bool conga;
    float tuning; // semitones
    bool accent;
};

struct Scenario
{
    const char* name;
    double pitch; // global pitch factor
    std::vector<Strike> strikes;
    int rateChangeAt; // -1: none; else the kit is prepared at 44.1 kHz there
    int length;
};

void runScenario (const Scenario& sc)
{
    auto kit = std::make_unique<vx::Kit>();
    kit->prepare (48000.0);
    vx::TomConga alone[3];
    for (int d = 0; d < 3; ++d)
    {
        alone[d].index = d;
        alone[d].prepare (48000.0);
        alone[d].pitch = sc.pitch;
    }
    kit->lt.pitch = kit->mt.pitch = kit->ht.pitch = sc.pitch;
    const float accentGain = 1.0f + 1.6f * kit->settings.accent;
    bool* congaSwitch[3] = { &kit->settings.swLT, &kit->settings.swMT, &kit->settings.swHT };
    float* tuningSetting[3] = { &kit->settings.ltTuning, &kit->settings.mtTuning, &kit->settings.htTuning };

    size_t next = 0;
    int trioSamples = 0; // samples with at least two drums sounding
    for (int i = 0; i < sc.length; ++i)
    {
        if (i == sc.rateChangeAt)
        {
            kit->prepare (44100.0);
            for (auto& d : alone)
                d.prepare (44100.0);
        }
        for (; next < sc.strikes.size() && sc.strikes[next].at == i; ++next)
        {
            const Strike& s = sc.strikes[next];
            *congaSwitch[s.drum] = s.conga;
            *tuningSetting[s.drum] = s.tuning;
            kit->trigger (VxInst::LT + s.drum, s.accent);
            vx::TomConga& d = alone[s.drum];
            d.active = true;
            d.n = 0;
            d.gain = s.accent ? accentGain : 1.0f;
            d.conga = s.conga;
            d.tuning = s.tuning;
            d.onTrigger();
        }
        int together = 0;
        float expected[3] = {};
        bool sounded[3] = {};
        for (int d = 0; d < 3; ++d)
            if (alone[d].active)
            {
                ++together;
                sounded[d] = true;
                const int inst = VxInst::LT + d;
                const float level = kit->settings.level[inst];
                const float y = alone[d].tick();
                expected[d] = level * level * 1.6f * vx::Kit::trim (inst, alone[d].conga) * y * alone[d].ending.fade;
            }
        trioSamples += together >= 2 ? 1 : 0;

        float out[VxInst::count] = {};
        kit->tickSplit (out);
        for (int d = 0; d < 3; ++d)
        {
            ASSERT_EQ (out[VxInst::LT + d], expected[d]) << sc.name << ": drum " << d << " at " << i;
            ASSERT_EQ (kit->voice (VxInst::LT + d)->active, alone[d].active) << sc.name << ": drum " << d << " at " << i;
            if (sounded[d])
                ASSERT_EQ (kit->voice (VxInst::LT + d)->n, alone[d].n) << sc.name << ": drum " << d << " at " << i;
        }
    }
    EXPECT_GT (trioSamples, 1000) << sc.name << ": the drums should overlap for a good while";
    for (int d = 0; d < 3; ++d)
        EXPECT_FALSE (alone[d].active) << sc.name << ": every hit should have ended";
}

TEST (TomTrio, SoundsExactlyLikeEachDrumAlone)
{
    const Scenario scenarios[] = {
        { "all three toms, then retriggered while ringing", 1.0,
          { { 0, 0, false, 0.0f, false }, { 0, 1, false, 0.0f, true }, { 0, 2, false, 0.0f, false },
            { 2400, 0, false, 0.0f, true }, { 2400, 1, false, 0.0f, false }, { 3000, 2, false, 0.0f, true } },
          -1, 60000 },
        { "toms and congas mixed, switching on retrigger", 1.0,
          { { 0, 0, true, 3.0f, false }, { 100, 1, false, -5.0f, true }, { 250, 2, true, 0.0f, true },
            { 5000, 0, false, 0.0f, false }, { 5200, 2, false, 12.0f, false }, { 9000, 1, true, 0.0f, false },
            { 9001, 0, true, -12.0f, true } },
          -1, 60000 },
        { "a drum alone in between, then the others join it", 1.0,
          { { 0, 1, false, 0.0f, false }, { 20000, 0, false, 0.0f, true }, { 20500, 2, true, 0.0f, false },
            { 34000, 1, false, 2.0f, true } },
          -1, 90000 },
        { "rate change while all three ring", 1.0,
          { { 0, 0, false, 0.0f, false }, { 10, 1, true, 0.0f, false }, { 20, 2, false, 0.0f, true },
            { 9000, 1, false, 0.0f, true } },
          4000, 60000 },
        { "global pitch up two octaves, high drums near their limit", 4.0,
          { { 0, 0, false, 24.0f, false }, { 0, 1, true, 24.0f, true }, { 0, 2, true, 24.0f, false },
            { 3000, 2, false, -24.0f, true } },
          -1, 60000 },
        // A glide too wide for the short tangent series, and a pitch above
        // the filter's limit: the lanes the trio hands to the drum's own code.
        { "extreme tunings", 4.0,
          { { 0, 0, false, 0.0f, false }, { 0, 2, false, 30.0f, true }, { 8000, 1, false, 66.0f, false },
            { 8000, 2, true, 0.0f, false } },
          -1, 600000 }, // a drum pinned at the filter's limit rings long and fades at 16 times its length
    };
    for (const auto& sc : scenarios)
        runScenario (sc);
}

// While the trio renders them, the drums' sounding state lives in its lanes.
// A drum ticked, prepared or struck through its own methods, not the trio's,
// must carry on from the state the lane has, and the trio must take it up
// again afterwards: each drum still sounds exactly as one that was never in
// a trio.
TEST (TomTrio, DrumsTouchedDirectlyCarryOnFromTheirLanes)
{
    vx::TomConga inTrio[3], alone[3];
    vx::TomTrio trio;
    trio.attach (inTrio[0], inTrio[1], inTrio[2]);
    const auto strike = [] (vx::TomConga& d, bool conga, float tuning, float gain) {
        d.active = true;
        d.n = 0;
        d.gain = gain;
        d.conga = conga;
        d.tuning = tuning;
        d.onTrigger();
    };
    for (int d = 0; d < 3; ++d)
        for (vx::TomConga* t : { &inTrio[d], &alone[d] })
        {
            t->index = d;
            t->prepare (48000.0);
            strike (*t, d == 1, 2.0f * (float) d - 2.0f, d == 2 ? 1.8f : 1.0f);
        }

    enum class Step { trio, direct };
    for (int i = 0; i < 150000; ++i)
    {
        // Every drum in its own hands for a stretch, then rates changed and a
        // ringing drum struck again, each on the drums themselves.
        const Step step = (i >= 1000 && i < 1100) || (i >= 7000 && i < 7003) ? Step::direct : Step::trio;
        if (i == 2000 || i == 9000)
            for (int d = 0; d < 3; ++d)
            {
                inTrio[d].prepare (i == 2000 ? 96000.0 : 44100.0);
                alone[d].prepare (i == 2000 ? 96000.0 : 44100.0);
            }
        if (i == 3000 || i == 7001)
        {
            strike (inTrio[0], false, 5.0f, 1.8f);
            strike (alone[0], false, 5.0f, 1.8f);
        }
        float expected[3] = {};
        for (int d = 0; d < 3; ++d)
            if (alone[d].active)
                expected[d] = alone[d].tick();
        float got[3] = {};
        if (step == Step::trio)
            trio.tick (got);
        else
            for (int d = 0; d < 3; ++d)
                if (inTrio[d].active)
                    got[d] = inTrio[d].tick();
        for (int d = 0; d < 3; ++d)
        {
            ASSERT_EQ (got[d], expected[d]) << "drum " << d << " at " << i;
            ASSERT_EQ (inTrio[d].active, alone[d].active) << "drum " << d << " at " << i;
        }
    }
    for (int d = 0; d < 3; ++d)
        EXPECT_FALSE (alone[d].active) << "drum " << d << " should have ended";
}

} // namespace
