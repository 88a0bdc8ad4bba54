// SPDX-License-Identifier: AGPL-3.0-or-later
// The panel follows values a host sets: from its own controls or automation,
// on a thread of its own, every knob, dial and switch the panel draws is
// repainted by the panel's next timer tick, and the panel's look then shows
// the new value.
#include "test_editor_support.h"

#include <chrono>
#include <thread>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); // the framework's own message pump
}

namespace
{
using Hit = TessaronPanel::Hit;
using Kind = Hit::Kind;

// Records the parts of the panel asked to repaint. Installed as the panel's
// cached image, it sees every repaint the component takes, as a window would.
class RepaintRecorder final : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { whole = true; return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return true; }
    void releaseResources() override {}

    bool covers (juce::Rectangle<int> area) const
    {
        if (whole)
            return true;
        juce::RectangleList<int> missing (area);
        for (const auto& r : areas)
            missing.subtract (r);
        return missing.isEmpty();
    }
    void clear() { areas.clear(); whole = false; }

    juce::RectangleList<int> areas;
    bool whole = false;
};

// A host setting a parameter the way it does: on its own thread, through
// the host-notifying path.
void setFromHostThread (juce::RangedAudioParameter& p, float normalised)
{
    std::thread host ([&p, normalised] { p.setValueNotifyingHost (normalised); });
    host.join();
}

class PanelFollowsHost : public EditorTest
{
protected:
    RepaintRecorder* recorder = nullptr;

    void SetUp() override
    {
        panel->setVisible (true);
        recorder = new RepaintRecorder();
        panel->setCachedComponentImage (recorder);   // the panel owns it
        tick();
        recorder->clear();
    }

    // Every control the panel draws for a parameter, with its bounds.
    std::vector<juce::Rectangle<int>> controlsOf (const juce::String& id)
    {
        std::vector<juce::Rectangle<int>> found;
        for (const auto& hit : TessaronPanel::controlsInPanelOrder())
        {
            auto* p = hit.kind == Kind::Boom ? proc->apvts.getParameter ("bd_boom") : panel->paramForHit (hit);
            if (p != nullptr && p->getParameterID() == id)
                found.push_back (TessaronPanel::controlBounds (hit).getSmallestIntegerContainer());
        }
        return found;
    }
};
} // namespace

TEST_F (PanelFollowsHost, EveryDrawnParameterRepaintsItsControlOnTheNextTick)
{
    // Knobs of each kind, dials, the slide switches, the VARIATION and
    // PRE-SCALE switches, BOOM; values at both ends of their range.
    const char* ids[] = { "level_BD", "level_CH", "master", "bd_decay", "sd_snappy", "cy_tone", "oh_decay",
                          "lt_tuning", "cb_tuning", "global_tune", "tempo", "shuffle", "mode", "instr",
                          "autofill", "sw_LT", "sw_CP", "basicVar", "ifVar", "prescale", "bd_boom" };
    for (const char* id : ids)
    {
        SCOPED_TRACE (id);
        auto& p = param (id);
        const auto controls = controlsOf (id);
        ASSERT_FALSE (controls.empty()) << "the panel draws it";

        for (float target : { 1.0f, 0.0f })
        {
            if (p.getValue() == target)
                continue;
            tick();
            recorder->clear();
            setFromHostThread (p, target);
            EXPECT_FALSE (recorder->covers (controls[0])) << "nothing reaches the panel from the host's thread";
            tick();
            for (const auto& area : controls)
                EXPECT_TRUE (recorder->covers (area)) << "value " << target << ": " << area.toString();
        }
    }
}

TEST_F (PanelFollowsHost, PowerRepaintsTheWholePanel)
{
    auto& power = param ("power");
    setFromHostThread (power, power.getValue() > 0.5f ? 0.0f : 1.0f);
    tick();
    EXPECT_TRUE (recorder->whole || recorder->covers (panel->getLocalBounds()));
}

TEST_F (PanelFollowsHost, SeveralChangesInOneFrameAllShow)
{
    // Automation of several lanes lands between two ticks.
    const char* ids[] = { "sd_tuning", "level_SD", "tempo", "ht_tuning", "sw_HT" };
    std::thread host ([&]
    {
        for (const char* id : ids)
        {
            auto& p = param (id);
            p.setValueNotifyingHost (p.getValue() > 0.5f ? 0.0f : 1.0f);
        }
    });
    host.join();
    tick();
    for (const char* id : ids)
        for (const auto& area : controlsOf (id))
            EXPECT_TRUE (recorder->covers (area)) << id;
}

TEST_F (PanelFollowsHost, TheKnobIsDrawnWhereTheHostPutIt)
{
    // What the repainted region shows is what a panel opened afresh shows.
    auto& p = param ("level_CY");
    const auto area = controlsOf ("level_CY").front().expanded (4);
    auto region = [&] (TessaronPanel& which) { return which.createComponentSnapshot (area, true, 1.0f); };
    auto differing = [] (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n;
    };

    setFromHostThread (p, 0.0f);
    tick();
    const auto atZero = region (*panel);
    recorder->clear();
    setFromHostThread (p, 1.0f);
    tick();
    EXPECT_TRUE (recorder->covers (area.reduced (4)));
    const auto atOne = region (*panel);
    TessaronPanel fresh (*proc);
    EXPECT_GT (differing (atZero, atOne), 20) << "the pointer moved";
    EXPECT_EQ (differing (region (fresh), atOne), 0);
}

TEST_F (PanelFollowsHost, TheRunningTimerCatchesAHostChange)
{
    // The panel's own timer, as in a host: wait for the repaint, never for a set time.
    auto& p = param ("level_OH");
    tick();
    recorder->clear();
    setFromHostThread (p, p.getValue() > 0.5f ? 0.0f : 1.0f);
    const auto area = controlsOf ("level_OH").front();
    for (int i = 0; i < 4000 && ! recorder->covers (area); ++i)
    {
        while (juce::detail::dispatchNextMessageOnSystemQueue (true)) {}
        if (! recorder->covers (area))
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    EXPECT_TRUE (recorder->covers (area));
}
