// SPDX-License-Identifier: AGPL-3.0-or-later
// The audio callback keeps the kit's settings and the routing from one block
// to the next while their parameters stay put; these cases move a parameter
// after a long run of identical 1-sample blocks (and back to where it was)
// and check that the very next block plays the new value.
#include "ProcessorFixture.h"

#include <cmath>
#include <functional>

namespace
{
struct SettingCase
{
    const char* id;
    std::function<float (const vx::KitSettings&)> read; // bools read as 0 or 1
};

const SettingCase kSettingCases[] = {
    { "level_AC", [] (const vx::KitSettings& s) { return s.accent; } },
    { "level_BD", [] (const vx::KitSettings& s) { return s.level[1]; } },
    { "level_CH", [] (const vx::KitSettings& s) { return s.level[11]; } },
    { "bd_decay", [] (const vx::KitSettings& s) { return s.bdDecay; } },
    { "bd_boom", [] (const vx::KitSettings& s) { return s.bdBoom ? 1.0f : 0.0f; } },
    { "sd_snappy", [] (const vx::KitSettings& s) { return s.sdSnappy; } },
    { "ht_tuning", [] (const vx::KitSettings& s) { return s.htTuning; } },
    { "oh_decay", [] (const vx::KitSettings& s) { return s.ohDecay; } },
    { "sw_CP", [] (const vx::KitSettings& s) { return s.swCP ? 1.0f : 0.0f; } },
    { "global_tune", [] (const vx::KitSettings& s) { return s.globalTune; } },
};

class BlockValues : public ProcessorFixture
{
protected:
    void setNormalised (const juce::String& id, float normalised)
    {
        auto* p = proc->apvts.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->beginChangeGesture();
        p->setValueNotifyingHost (normalised);
        p->endChangeGesture();
    }

    float plain (const juce::String& id) { return *proc->apvts.getRawParameterValue (id); }
};
} // namespace

TEST_F (BlockValues, SoundParametersReachTheKitInTheNextOneSampleBlock)
{
    prepare (48000.0, 1);
    for (const auto& c : kSettingCases)
    {
        SCOPED_TRACE (c.id);
        const float before = plain (c.id);
        render (256, 1); // a run of blocks with nothing changed
        EXPECT_EQ (c.read (proc->kit.settings), before);

        const float start = proc->apvts.getParameter (c.id)->getValue();
        setNormalised (c.id, start < 0.5f ? 1.0f : 0.0f);
        const float moved = plain (c.id);
        ASSERT_NE (moved, before);
        render (1, 1);
        EXPECT_EQ (c.read (proc->kit.settings), moved);

        setNormalised (c.id, start); // back to the value of the earlier run
        render (1, 1);
        EXPECT_EQ (c.read (proc->kit.settings), before);
    }
}

TEST_F (BlockValues, GlobalTuneRetunesTheKitAfterAPrepare)
{
    prepare (48000.0, 1);
    setParam ("global_tune", 5.0f);
    render (64, 1);
    ASSERT_NEAR (proc->kit.globalPitch(), std::pow (2.0, 5.0 / 12.0), 1e-9);

    prepare (44100.0, 1); // a new rate with the same values
    render (64, 1);
    EXPECT_NEAR (proc->kit.globalPitch(), std::pow (2.0, 5.0 / 12.0), 1e-9);
    for (int i = 1; i < VxInst::count; ++i)
        EXPECT_EQ (proc->kit.voice (i)->pitch, proc->kit.globalPitch()) << "instrument " << i;

    setParam ("global_tune", 0.0f);
    render (1, 1);
    EXPECT_EQ (proc->kit.globalPitch(), 1.0);
}

// A bass drum note after the mute has been switched on (and had time to fade)
// is heard nowhere; after it is switched off again, it is heard on the main bus.
TEST_F (BlockValues, MuteAndOwnOutputFollowInOneSampleBlocks)
{
    prepare (48000.0, 1);
    auto peak = [] (const juce::AudioBuffer<float>& b, int ch) { return b.getMagnitude (ch, 0, b.getNumSamples()); };
    const int bdOwn = proc->getBus (false, 1)->getChannelIndexInProcessBlockBuffer (0);

    render (2400, 1);
    setParam ("mute_0", 1.0f);
    render (960, 1);
    auto muted = render (4800, 1, notes ({ { 36, 0 } }));
    EXPECT_EQ (peak (muted, 0), 0.0f);
    EXPECT_EQ (peak (muted, bdOwn), 0.0f);

    setParam ("mute_0", 0.0f);
    render (9600, 1);
    auto heard = render (4800, 1, notes ({ { 36, 0 } }));
    EXPECT_GT (peak (heard, 0), 0.01f);
    EXPECT_EQ (peak (heard, bdOwn), 0.0f);

    setParam ("out_0", 1.0f); // the bass drum on its own output
    render (9600, 1);
    auto own = render (4800, 1, notes ({ { 36, 0 } }));
    EXPECT_GT (peak (own, bdOwn), 0.01f);
    EXPECT_LT (peak (own, 0), 0.1f * peak (own, bdOwn));
}
