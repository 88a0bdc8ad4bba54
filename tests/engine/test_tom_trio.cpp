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

} // namespace
