// SPDX-License-Identifier: AGPL-3.0-or-later
// Playing the panel with synthetic mouse events: knobs, switches, step keys,
// transport keys, preset arrows, SYNC, the right-click menu, the cursor and
// the tooltips.
#include "test_panel_support.h"

using Kind = TessaronPanel::Hit::Kind;

namespace
{
// The right-click test asserts that hitTest finds nothing here. If the layout ever puts a control
// on this point, the wheel, cursor, tooltip and menu checks that rely on it lose their meaning.
constexpr float emptyX = 20.0f, emptyY = 990.0f; // bare panel, no control
// Takes a zero-based key index: h = 0 is the key labelled step 1, h = 15 is step 16. All the keys
// share one y, so only x depends on h.
juce::Point<float> stepKey (int h) { return { (float) VxGeo::stepX[h], (float) VxGeo::stepY }; }
} // namespace

// Adds nothing to PanelTest and only gives these tests their own suite name. The tests drive the
// panel through the inherited helpers (press, dragTo, release, wheel, moveTo), then read the
// result back from the parameters, from proc and from the menus list.
class PanelMouse : public PanelTest
{
};

//==============================================================================
TEST_F (PanelMouse, ContinuousKnobDragFollowsTravelAndWeights)
{
    // Knob names and parameter ids are separate: the knob BD_level turns the parameter level_BD.
    // Each test has to use the right one for each lookup.
    const auto c = knobAt ("BD_level");
    struct Case { float dx, dy; int mods; float expected; };
    // The two directions add up before the division: 100 right and 50 up give 100 * 0.3 + 50 = 80
    // units, so 80 / 250 = 0.32 of the travel.
    const Case cases[] = {
        { 0.0f, -250.0f, left, 1.0f },                  // 250 units up: the whole travel
        { 0.0f, -125.0f, left, 0.5f },
        { 0.0f, -250.0f, left | shift, 250.0f / 1200.0f }, // Shift: 1200 for the whole travel
        { 0.0f, -1200.0f, left | shift, 1.0f },
        { 100.0f, 0.0f, left, 0.3f * 100.0f / 250.0f }, // sideways counts 0.3
        { 100.0f, -50.0f, left, (30.0f + 50.0f) / 250.0f },
        { -100.0f, 0.0f, left, 0.0f },                  // clamped at the bottom
        { 0.0f, -600.0f, left, 1.0f },                  // and at the top
    };
    auto& level = param ("level_BD");
    for (const auto& k : cases)
    {
        // Starting from 0 makes the end value equal to the travel itself. It is set before the
        // counter exists, so that this write is not counted as a change outside a gesture.
        level.setValueNotifyingHost (0.0f);
        GestureCounter g (level);
        press (c.x, c.y, k.mods);
        EXPECT_EQ (panel->gestureParam, &level);
        // The drag arrives in two events, halfway and then the full distance. A knob that added
        // the whole offset from the press at each event would end up too far.
        dragTo (c.x + k.dx * 0.5f, c.y + k.dy * 0.5f, k.mods);
        dragTo (c.x + k.dx, c.y + k.dy, k.mods);
        EXPECT_NEAR (level.getValue(), k.expected, 1.0e-4f) << k.dx << " " << k.dy;
        release (0.0f, 0.0f); // the release may land anywhere
        EXPECT_EQ (panel->gestureParam, nullptr);
        // One gesture around the whole drag, every change inside it.
        EXPECT_EQ (g.begins, 1);
        EXPECT_EQ (g.ends, 1);
        EXPECT_EQ (g.changesOutsideGesture, 0);
    }

    // The drag measures from the press, not from the last event, and keeps
    // turning the knob after the pointer has left it.
    level.setValueNotifyingHost (0.2f);
    // The first drag asks for 0.2 + (120 + 100) / 250 = 1.08 and is clamped to 1. The second gives
    // 0.2 + 170 / 250 = 0.88. Had the knob moved on from the clamped value, 50 units down would
    // have left it at 0.8.
    press (c.x, c.y);
    dragTo (c.x + 400.0f, c.y - 100.0f);
    dragTo (c.x + 400.0f, c.y - 50.0f);
    EXPECT_NEAR (level.getValue(), 0.2f + (120.0f + 50.0f) / 250.0f, 1.0e-4f);
    release();
}

TEST_F (PanelMouse, SteppedKnobsMoveOneDetentPer22Units)
{
    // Distances are divided by 22 and rounded to whole detents, then added to the start position
    // and clamped. For example 33 up is 1.5, rounded to 2, so 1 becomes 3; 12 down is -0.55,
    // rounded to -1, so 1 becomes 0.
    struct Case { const char* knob; const char* id; int start; float dy; int expected; };
    const Case cases[] = {
        { "instr", "instr", 1, -22.0f, 2 },  // 22 up: one instrument
        { "instr", "instr", 1, -10.0f, 1 },  // 10: none
        { "instr", "instr", 1, -11.0f, 2 },  // 11: one (half rounds up)
        { "instr", "instr", 1, -33.0f, 3 },
        { "instr", "instr", 1, 11.0f, 1 },   // 11 down: -0.5 rounds up to 0
        { "instr", "instr", 1, 12.0f, 0 },
        { "instr", "instr", 5, -500.0f, 11 }, // clamped to the last position
        { "mode", "mode", 0, -22.0f, 1 },
        { "mode", "mode", 2, -44.0f, 2 },
        { "mode", "mode", 2, 44.0f, 0 },
        { "fill", "autofill", 0, -66.0f, 3 },
        { "shuffle", "shuffle", 0, -22.0f, 1 },
        { "shuffle", "shuffle", 0, -88.0f, 4 },
        { "shuffle", "shuffle", 4, 22.0f, 3 },
        { "shuffle", "shuffle", 2, -500.0f, 6 }, // clamped to the last setting
    };
    for (const auto& k : cases)
    {
        // setPlain takes the parameter's own units, here the position number, unlike
        // setValueNotifyingHost, which takes 0 to 1.
        setPlain (k.id, (float) k.start);
        const auto c = knobAt (k.knob);
        press (c.x, c.y);
        dragTo (c.x, c.y + k.dy);
        release();
        EXPECT_EQ (juce::roundToInt (rawValue (k.id)), k.expected) << k.knob << " " << k.dy;
    }

    // Sideways drags count 0.3: 30 units right are 9, under half a detent;
    // 40 are 12, past it; 150 are 45, two.
    const auto c = knobAt ("instr");
    // The start at 4 leaves room on both sides, so the clamp plays no part and the result shows
    // the rounding alone.
    for (auto [dx, expected] : { std::pair { 30.0f, 4 }, std::pair { 40.0f, 5 }, std::pair { 150.0f, 6 } })
    {
        setPlain ("instr", 4.0f);
        press (c.x, c.y);
        dragTo (c.x + dx, c.y);
        release();
        EXPECT_EQ (juce::roundToInt (rawValue ("instr")), expected) << dx;
    }

    // No write while the detent stays the same.
    setPlain ("instr", 4.0f);
    // Created after setPlain, so the set-up write is not counted. The pointer then moves 5 units
    // to either side of the press, about 0.23 of a detent, which rounds to 0 both times.
    GestureCounter g (param ("instr"));
    press (c.x, c.y);
    dragTo (c.x, c.y - 5.0f);
    dragTo (c.x, c.y + 5.0f);
    release();
    EXPECT_EQ (g.changes, 0);
}

TEST_F (PanelMouse, DoubleClickResetsOnlyKnobs)
{
    // Position 3 is away from the default, so landing on 0 can only come from the reset.
    setPlain ("autofill", 3.0f);
    const auto fill = knobAt ("fill");
    doubleClick (fill.x, fill.y);
    EXPECT_EQ (rawValue ("autofill"), 0.0f);
    EXPECT_EQ (param ("autofill").getCurrentValueAsText(), "Manual");

    auto& level = param ("level_SD");
    level.setValueNotifyingHost (0.1f);
    const auto sd = knobAt ("SD_level");
    doubleClick (sd.x, sd.y);
    EXPECT_FLOAT_EQ (level.getValue(), level.getDefaultValue());
    // Guards the check above: if the default were 0.1 itself, the level would match it without any
    // reset having happened.
    EXPECT_NE (level.getDefaultValue(), 0.1f);

    // A switch is no knob: a double-click leaves it.
    setPlain ("sw_LT", 1.0f);
    // All the slide switches are clicked at y 434; only x tells them apart.
    doubleClick ((float) VxGeo::slides[0].x, 434.0f);
    EXPECT_EQ (rawValue ("sw_LT"), 1.0f);
}

TEST_F (PanelMouse, WheelMovesOneStepPerEvent)
{
    // dy stands before dx, in the same order as the arguments of wheel(). Swapped values would
    // still compile and test the wrong axis.
    struct Case { const char* knob; const char* id; float start; float dy, dx; int mods; float expected; };
    // Only the sign of the wheel amount counts, so 0.01 and -3.0 both move a single step. A step
    // that would leave the range stops at its end, as with the tempo at 200 and the fill dial at
    // 5.
    const Case cases[] = {
        { "fine", "global_tune", 0.0f, 1.0f, 0.0f, 0, 1.0f },     // tuning knobs: a semitone
        { "fine", "global_tune", 0.0f, 0.01f, 0.0f, 0, 1.0f },    // whatever the amount
        { "fine", "global_tune", 0.0f, -3.0f, 0.0f, 0, -1.0f },
        { "fine", "global_tune", 0.0f, 0.0f, 0.5f, 0, 1.0f },     // horizontal when no vertical
        { "fine", "global_tune", 0.0f, -0.5f, 0.5f, 0, -1.0f },   // vertical wins
        { "BD_tone", "bd_tuning", 3.0f, 1.0f, 0.0f, 0, 4.0f },
        { "LT_tuning", "lt_tuning", 0.0f, -1.0f, 0.0f, 0, -1.0f },
        { "tempo", "tempo", 120.0f, 1.0f, 0.0f, 0, 121.0f },      // 1 BPM
        { "tempo", "tempo", 120.0f, 1.0f, 0.0f, shift, 120.1f },  // 0.1 BPM with Shift
        { "tempo", "tempo", 120.0f, -1.0f, 0.0f, shift, 119.9f },
        { "tempo", "tempo", 200.0f, 1.0f, 0.0f, 0, 200.0f },      // clamped
        { "instr", "instr", 3.0f, 1.0f, 0.0f, 0, 4.0f },          // stepped: one position
        { "mode", "mode", 1.0f, -1.0f, 0.0f, 0, 0.0f },
        { "fill", "autofill", 5.0f, 1.0f, 0.0f, 0, 5.0f },
    };
    for (const auto& k : cases)
    {
        setPlain (k.id, k.start);
        const auto c = knobAt (k.knob);
        wheel (c.x, c.y, k.dy, k.dx, k.mods);
        // The tolerance is needed because tempos such as 120.1 have no exact float value.
        EXPECT_NEAR (rawValue (k.id), k.expected, 1.0e-3f) << k.knob << " " << k.dy << " " << k.dx;
    }

    // Other continuous knobs move 0.02 of their travel.
    auto& master = param ("master");
    master.setValueNotifyingHost (0.5f);
    // An amount of 2 still gives one step of 0.02, so 0.5 becomes 0.52 and not 0.54.
    wheel (knobAt ("master").x, knobAt ("master").y, 2.0f);
    EXPECT_NEAR (master.getValue(), 0.52f, 1.0e-5f);

    // Off the knobs the wheel does nothing.
    setPlain ("tempo", 120.0f);
    // The tempo was set to a known value just before, and sw_LT is expected at 0 without being set
    // in this test, so setting it earlier here would break the last check.
    wheel (emptyX, emptyY, 1.0f);
    wheel ((float) VxGeo::slides[0].x, 434.0f, 1.0f);
    EXPECT_FLOAT_EQ (rawValue ("tempo"), 120.0f);
    EXPECT_EQ (rawValue ("sw_LT"), 0.0f);
}

//==============================================================================
TEST_F (PanelMouse, SwitchesToggleOnPress)
{
    for (int i = 0; i < VxGeo::numSlides; ++i)
    {
        // The parameter id is built from the name in the geometry table, so each slide name there
        // must match the end of a "sw_" id.
        const juce::String id = juce::String ("sw_") + VxGeo::slides[i].name;
        const float x = (float) VxGeo::slides[i].x;
        setPlain (id, 0.0f);
        GestureCounter g (param (id));
        click (x, 434.0f);
        EXPECT_EQ (rawValue (id), 1.0f) << id;
        click (x, 434.0f);
        EXPECT_EQ (rawValue (id), 0.0f) << id;
        // Two clicks must give two separate gestures, one per toggle, with both value changes
        // inside them.
        EXPECT_EQ (g.begins, 2);
        EXPECT_EQ (g.changesOutsideGesture, 0);
    }

    // The power switch starts on, so the first press turns it off and the later click brings it
    // back.
    setPlain ("power", 1.0f);
    press (178.0f, 137.0f);
    EXPECT_EQ (rawValue ("power"), 0.0f);
    EXPECT_EQ (panel->downHit.kind, Kind::None); // a switch ends the press at once
    release();
    click (178.0f, 137.0f);
    EXPECT_EQ (rawValue ("power"), 1.0f);

    // BOOM toggles in a gesture of its own and shows pressed while held.
    setPlain ("bd_boom", 0.0f);
    GestureCounter boom (param ("bd_boom"));
    // The value is read before the release, which shows that the press does the toggling. The
    // release only takes back the pressed look.
    press (540.0f, 515.0f);
    EXPECT_EQ (rawValue ("bd_boom"), 1.0f);
    EXPECT_TRUE (panel->boomPressed);
    release();
    EXPECT_FALSE (panel->boomPressed);
    click (540.0f, 515.0f);
    EXPECT_EQ (rawValue ("bd_boom"), 0.0f);
    EXPECT_EQ (boom.begins, 2);
    EXPECT_EQ (boom.ends, 2);
}

TEST_F (PanelMouse, VariationSwitchesFollowTheClickPosition)
{
    // The click's place along the slot is turned into a fraction, and 0.5 divides A from B. The
    // cases sit just either side of that border: x 204 gives 0.475 and stays at A, x 206 gives
    // 0.525 and goes to B.
    struct Case { float x; const char* id; float expected; };
    const Case cases[] = {
        { 170.0f, "basicVar", 0.0f }, // left of the slot: A
        { 204.0f, "basicVar", 0.0f }, // (204 - 185) / 40 = 0.475
        { 206.0f, "basicVar", 1.0f }, // 0.525
        { 240.0f, "basicVar", 1.0f }, // beyond the slot: B
        { 1335.0f, "ifVar", 0.0f },
        { 1366.0f, "ifVar", 0.0f },   // (1366 - 1353) / 28 = 0.46
        { 1368.0f, "ifVar", 1.0f },   // 0.54
        { 1400.0f, "ifVar", 1.0f },
    };
    for (const auto& k : cases)
    {
        // Starts at the opposite value, so the click has to write something for the case to pass.
        setPlain (k.id, 1.0f - k.expected);
        click (k.x, 681.0f);
        EXPECT_EQ (rawValue (k.id), k.expected) << k.x;
    }
}

TEST_F (PanelMouse, PreScaleLeverTakesTheNearestRow)
{
    struct Case { float x, y; int expected; };
    // The x border changes the answer at the same height. At y 680 the nearest lever stop is 676,
    // position 0, but from x 368 the printed row 678 is closer and gives position 1. At y 700 the
    // row 705 is 5 away and the stop 693 is 7 away, so position 2 wins.
    const Case cases[] = {
        // Left of x 368: the lever's own stops 676, 693, 710, 727.
        { 350.0f, 664.0f, 0 }, { 350.0f, 680.0f, 0 }, { 350.0f, 684.5f, 0 }, // tie: the lower position
        { 350.0f, 685.0f, 1 }, { 350.0f, 702.0f, 2 }, { 350.0f, 740.0f, 3 },
        // From x 368 the printed rows 651, 678, 705, 731 count as well.
        { 380.0f, 664.0f, 0 }, { 380.0f, 680.0f, 1 }, { 368.0f, 680.0f, 1 }, { 367.0f, 680.0f, 0 },
        { 380.0f, 706.0f, 2 }, { 380.0f, 729.0f, 3 }, { 380.0f, 700.0f, 2 },
    };
    for (const auto& k : cases)
    {
        // Starts at a position other than the expected one, so a click that does nothing cannot
        // pass.
        setPlain ("prescale", k.expected == 0 ? 3.0f : 0.0f);
        // Makes sure that the point still belongs to the lever. Without this, a moved hit area
        // would show up only as a puzzling wrong value.
        ASSERT_EQ (panel->hitTest ({ k.x, k.y }).kind, Kind::PreScale);
        click (k.x, k.y);
        EXPECT_EQ (juce::roundToInt (rawValue ("prescale")), k.expected) << k.x << ", " << k.y;
    }
}

//==============================================================================
TEST_F (PanelMouse, StepKeysChooseRhythmsInPlay)
{
    auto& seq = proc->sequencer;
    // Dial position 0 is PLAY, where the step keys choose rhythms. At 1 and 2 the same keys write
    // steps.
    setPlain ("mode", 0.0f);

    press (stepKey (2).x, stepKey (2).y);
    EXPECT_EQ (panel->pressedStep, 2);
    release();
    EXPECT_EQ (panel->pressedStep, -1);
    EXPECT_EQ (seq.selectedBasic.load(), 2);
    // While stopped the choice takes effect at once, and -1 means that no rhythm is waiting.
    EXPECT_EQ (seq.pendingBasic.load(), -1);

    // Keys 12 to 15 choose the fill and leave the basic rhythm alone. The fill is stored under the
    // key's own index, 13 here, not counted from 0 within its group.
    click (stepKey (13).x, stepKey (13).y);
    EXPECT_EQ (seq.selectedFill.load(), 13);
    EXPECT_EQ (seq.selectedBasic.load(), 2);

    // While running a new rhythm waits for the end of the measure.
    seq.running.store (true);
    click (stepKey (7).x, stepKey (7).y);
    EXPECT_EQ (seq.selectedBasic.load(), 2);
    EXPECT_EQ (seq.pendingBasic.load(), 7);
    // Stopping by hand leaves the 7 still waiting, which sets up the next check.
    seq.running.store (false);

    // The right button is a click here, not the menu.
    click (stepKey (11).x, stepKey (11).y, right);
    // A choice made while stopped also drops the waiting rhythm. If 7 stayed pending, it could
    // later replace the 11 chosen after it.
    EXPECT_EQ (seq.selectedBasic.load(), 11);
    EXPECT_EQ (seq.pendingBasic.load(), -1);
    click (stepKey (15).x, stepKey (15).y, right);
    EXPECT_EQ (seq.selectedFill.load(), 15);
    EXPECT_TRUE (menus.empty());
}

TEST_F (PanelMouse, StepKeysWriteTheVersions)
{
    auto& seq = proc->sequencer;
    // Dial 1 writes versions[0] and dial 2 writes versions[1], hence dial - 1. The other version
    // is 2 - dial: 1 when the dial is at 1, and 0 when it is at 2.
    for (int dial = 1; dial <= 2; ++dial)
    {
        auto& v = seq.versions[dial - 1];
        // The rows are compared as whole bit masks, so steps left over from before would make the
        // checks fail.
        v.clear();
        seq.versionWritten[0].store (false);
        seq.versionWritten[1].store (false);
        setPlain ("mode", (float) dial);
        setPlain ("instr", 2.0f); // snare drum

        click (stepKey (4).x, stepKey (4).y);
        // A row holds one bit per step, with bit 0 for the first key, and its index is the value
        // of the instrument dial. Key index 4 therefore sets 1 << 4 = 16 in row 2, and a second
        // click clears it.
        EXPECT_EQ (v.row (2), 1u << 4);
        EXPECT_TRUE (seq.versionWritten[dial - 1].load());
        EXPECT_FALSE (seq.versionWritten[2 - dial].load()); // the other version is left alone
        click (stepKey (4).x, stepKey (4).y);
        EXPECT_EQ (v.row (2), 0u);

        setPlain ("instr", 11.0f);
        click (stepKey (15).x, stepKey (15).y);
        EXPECT_EQ (v.row (11), 1u << 15);

        // Shift- or right-click on key 12: the version ends there, nothing toggles.
        for (int mods : { left | shift, right })
        {
            // Both are put back for each modifier, so the right-click has to prove itself and
            // cannot pass on what the Shift-click left behind.
            v.last1.store (16);
            seq.versionWritten[dial - 1].store (false);
            click (stepKey (11).x, stepKey (11).y, mods);
            // last1 counts steps from 1, while the key index counts from 0, so index 11 gives a
            // length of 12.
            EXPECT_EQ (v.last1.load(), 12) << mods;
            // The step at bit 15 lies beyond the new end and is kept, so shortening a version does
            // not erase its later steps.
            EXPECT_EQ (v.row (11), 1u << 15) << mods;
            EXPECT_TRUE (seq.versionWritten[dial - 1].load());
        }
        EXPECT_TRUE (menus.empty());
        EXPECT_EQ (seq.selectedBasic.load(), 0); // writing chooses no rhythm
    }
}

TEST_F (PanelMouse, TransportKeysRaiseRequests)
{
    proc->startStopRequest.store (false);
    press (208.0f, 815.0f);
    EXPECT_TRUE (proc->startStopRequest.load());
    EXPECT_TRUE (panel->startPressed);
    release (900.0f, 900.0f);
    EXPECT_FALSE (panel->startPressed);
    EXPECT_TRUE (proc->startStopRequest.load()); // the audio callback takes it, not the release

    proc->tapRequest.store (false);
    // The first half of the test leaves this request set, as nothing here consumes it. It must be
    // cleared before the TAP key can be shown not to raise it.
    proc->startStopRequest.store (false);
    press (1369.0f, 815.0f);
    EXPECT_TRUE (proc->tapRequest.load());
    EXPECT_TRUE (panel->tapPressed);
    release();
    EXPECT_FALSE (panel->tapPressed);
    EXPECT_FALSE (proc->startStopRequest.load()); // each key raises its own request only
}

TEST_F (PanelMouse, ClearErasesBothVersionsAndLoadsInit)
{
    auto& seq = proc->sequencer;
    // Starts on a preset other than INIT, so the later check for preset 0 shows a real change.
    proc->loadPreset (7);
    for (int v = 0; v < 2; ++v)
    {
        // Gives both versions steps, a shortened length and a written mark, so each of the three
        // has something to be reset.
        seq.versions[v].rows[3].store (0x1234u);
        seq.versions[v].last1.store (9);
        seq.versionWritten[v].store (true);
    }
    press (180.0f, 350.0f);
    EXPECT_TRUE (panel->clearPressed);
    // The key's own flash and the message run on separate counters, 30 and 45 ticks. Both are read
    // right after the press.
    EXPECT_EQ (panel->clearFlashTicks, 30);
    EXPECT_EQ (panel->flashText, "1ST + 2ND CLEARED");
    EXPECT_EQ (panel->flashTicks, 45);
    release();
    EXPECT_FALSE (panel->clearPressed);
    EXPECT_EQ (proc->currentPreset.load(), 0);
    for (int v = 0; v < 2; ++v)
    {
        EXPECT_FALSE (seq.versionWritten[v].load());
        EXPECT_EQ (seq.versions[v].row (3), 0u); // INIT's versions are empty
        EXPECT_EQ (seq.versions[v].last1.load(), 16);
    }
    // Loading INIT reaches the sequencer too: the pattern of the selected rhythm must be empty,
    // not just the two versions.
    EXPECT_TRUE (seq.patterns[seq.selectedBasic.load()][0].isEmpty());
}

TEST_F (PanelMouse, PresetArrowsRunTheRing)
{
    // Indices 0 to 400 are the built-in presets and user presets follow from 401. With two saved,
    // the ring runs 400, 401, 402 and back to 0; with none, it goes from 400 straight to 0.
    struct Case { int users; int from; bool next; int expected; };
    const Case cases[] = {
        { 0, 0, false, 400 }, { 0, 400, true, 0 }, { 0, 0, true, 1 }, { 0, 5, false, 4 }, { 0, 5, true, 6 },
        { 2, 0, false, 402 }, { 2, 400, true, 401 }, { 2, 402, true, 0 }, { 2, 401, false, 400 },
    };
    for (const auto& k : cases)
    {
        // The two presets are saved once, at the first case that needs them, and stay for the
        // rest. Cases without user presets must therefore come first in the table, or the count
        // check below stops the test.
        if (k.users > 0 && proc->numUserPresets() == 0)
        {
            ASSERT_TRUE (proc->saveUserPreset ("Alpha"));
            ASSERT_TRUE (proc->saveUserPreset ("Beta"));
        }
        ASSERT_EQ (proc->numUserPresets(), k.users);
        proc->loadPreset (k.from);
        ASSERT_EQ (proc->currentPreset.load(), k.from);
        const float x = k.next ? 720.0f : 390.0f;
        // The arrow shows as pressed while held; the preset number is read after the release.
        press (x, 125.0f);
        EXPECT_TRUE (k.next ? panel->nextPressed : panel->prevPressed);
        release();
        EXPECT_EQ (proc->currentPreset.load(), k.expected) << k.users << " " << k.from << " " << k.next;
    }
    proc->loadPreset (0);
    // Reading the user presets again must not shift the built-in ones: 400 is still the last of
    // them.
    proc->refreshUserPresets();
    EXPECT_EQ (proc->presetName (400), "Golden Sugar");
}

TEST_F (PanelMouse, SyncButtonTogglesOnReleaseWithItsTempo)
{
    proc->dawSync.store (false);
    // A host tempo of 0 stands for none received yet.
    proc->hostTempo.store (0.0f);
    setPlain ("tempo", 97.0f);

    // On without a host tempo yet: "tempo" stays.
    press (975.0f, 125.0f);
    EXPECT_TRUE (panel->syncPressed);
    EXPECT_FALSE (proc->dawSync.load()); // nothing before the release
    release (10.0f, 10.0f);               // released anywhere
    EXPECT_TRUE (proc->dawSync.load());
    EXPECT_FALSE (panel->syncPressed);
    EXPECT_FLOAT_EQ (rawValue ("tempo"), 97.0f);
    EXPECT_EQ (panel->flashText, "SYNC: DAW TEMPO");
    EXPECT_EQ (panel->flashTicks, 60);

    // host and preset are the inputs; tempo and mirrored are the values expected after the click.
    struct Case { bool startOn; float host, preset; float tempo; float mirrored; const char* message; };
    // The "tempo" parameter is held within 20 to 200, so a preset tempo of 250 gives 200 and one
    // of 10 gives 20. The mirrored tempo keeps the host's unclamped figure: at a host tempo of 300
    // the parameter reads 200 and mirroredTempo 300.
    const Case cases[] = {
        { true, 0.0f, 250.0f, 200.0f, 0.0f, "SYNC OFF: PRESET TEMPO" }, // preset tempo clamped
        { true, 0.0f, 10.0f, 20.0f, 0.0f, "SYNC OFF: PRESET TEMPO" },
        { true, 0.0f, 93.0f, 93.0f, 0.0f, "SYNC OFF: PRESET TEMPO" },
        { false, 133.0f, 90.0f, 133.0f, 133.0f, "SYNC: DAW TEMPO" },  // takes the host tempo at once
        { false, 300.0f, 90.0f, 200.0f, 300.0f, "SYNC: DAW TEMPO" },
    };
    for (const auto& k : cases)
    {
        proc->dawSync.store (k.startOn);
        proc->hostTempo.store (k.host);
        proc->presetTempo = k.preset;
        // 55 appears in no expected result, so both directions must write the field: switching off
        // sets it to 0, switching on sets it to the host tempo.
        proc->mirroredTempo = 55.0f;
        setPlain ("tempo", 111.0f);
        GestureCounter g (param ("tempo"));
        click (975.0f, 125.0f);
        EXPECT_EQ (proc->dawSync.load(), ! k.startOn);
        EXPECT_NEAR (rawValue ("tempo"), k.tempo, 1.0e-3f) << k.preset << " " << k.host;
        EXPECT_FLOAT_EQ (proc->mirroredTempo, k.mirrored);
        EXPECT_EQ (panel->flashText, k.message);
        EXPECT_EQ (g.changesOutsideGesture, 0);
    }
}

//==============================================================================
TEST_F (PanelMouse, RightClickOffersClearOnPanelAndKnobsAndPresetsOnScreen)
{
    // Confirms the assumption behind emptyX and emptyY before the menu checks depend on it.
    ASSERT_EQ (panel->hitTest ({ emptyX, emptyY }).kind, Kind::None);
    auto& seq = proc->sequencer;

    // The knob is not grabbed by a right press.
    auto& level = param ("level_BD");
    level.setValueNotifyingHost (0.4f);
    const auto c = knobAt ("BD_level");
    press (c.x, c.y, right);
    EXPECT_EQ (panel->gestureParam, nullptr);
    EXPECT_EQ (panel->downHit.kind, Kind::None);
    dragTo (c.x, c.y - 100.0f, right);
    release();
    EXPECT_FLOAT_EQ (level.getValue(), 0.4f);

    press (emptyX, emptyY, right);
    release();
    // One menu comes from the right press on the knob and one from the bare panel. Both must hold
    // the same single entry.
    ASSERT_EQ (menus.size(), 2u);
    for (const auto& shown : menus)
    {
        const auto items = entriesOf (shown.menu);
        ASSERT_EQ (items.size(), 1u);
        EXPECT_EQ (items[0].id, 1);
        EXPECT_EQ (items[0].text, "Clear all 16 patterns");
    }

    // Dismissed: nothing happens.
    seq.patterns[3][1].rows[5].store (0xFFu);
    seq.patterns[14][0].part2.store (true);
    // The menu's result arrives later, through answer(), and 0 means that no entry was chosen.
    menus[0].answer (0);
    EXPECT_EQ (seq.patterns[3][1].row (5), 0xFFu);

    menus[1].answer (1);
    for (const auto& slot : seq.patterns)
        for (const auto& v : slot)
        {
            EXPECT_TRUE (v.isEmpty());
            EXPECT_EQ (v.last1.load(), 16);
            EXPECT_EQ (v.last2.load(), 16);
            EXPECT_FALSE (v.part2.load());
        }
    EXPECT_EQ (panel->flashText, "ALL PATTERNS CLEARED");
    EXPECT_EQ (panel->flashTicks, 45);

    // On the screen a right or left click opens the preset menu.
    for (int mods : { right, left })
    {
        // Emptied for each button, so that menus[0] is the menu of this click.
        menus.clear();
        click (556.0f, 125.0f, mods);
        ASSERT_EQ (menus.size(), 1u);
        const auto items = entriesOf (menus[0].menu);
        ASSERT_FALSE (items.empty());
        EXPECT_EQ (items.front().id, 1);
        EXPECT_EQ (items.back().id, TessaronPanel::midiControlItemId);
    }

    // The answer of a right-click menu after the editor closed changes nothing.
    menus.clear();
    click (emptyX, emptyY, right);
    ASSERT_EQ (menus.size(), 1u);
    // seq belongs to proc, which outlives the panel, so it can still be read after the reset
    // below. The mark shows whether the late answer cleared anything.
    seq.patterns[0][0].rows[1].store (1u);
    // Destroys the panel while its menu is still open. This has to stay the last part of the test,
    // because panel is null from here on.
    panel.reset();
    menus[0].answer (1);
    EXPECT_EQ (seq.patterns[0][0].row (1), 1u);
}

TEST_F (PanelMouse, CursorShowsAHandOverControls)
{
    moveTo (emptyX, emptyY);
    EXPECT_TRUE (panel->getMouseCursor() == juce::MouseCursor::NormalCursor);
    EXPECT_EQ (panel->lastMouse, juce::Point<float> (emptyX, emptyY));
    // One point of each sort: a knob, a step key, the MIDI button and the preset screen.
    for (auto p : { knobAt ("tempo"), stepKey (0), juce::Point<float> (816.0f, 125.0f), juce::Point<float> (556.0f, 125.0f) })
    {
        moveTo (p.x, p.y);
        EXPECT_TRUE (panel->getMouseCursor() == juce::MouseCursor::PointingHandCursor) << p.x << ", " << p.y;
    }
    // Moving back checks that the hand is taken away again and does not stay after the first
    // control.
    moveTo (emptyX, emptyY);
    EXPECT_TRUE (panel->getMouseCursor() == juce::MouseCursor::NormalCursor);
}

TEST_F (PanelMouse, TooltipsNameTheControl)
{
    // Controls with a parameter: its name and value.
    setPlain ("bd_tuning", 3.0f);
    const auto bdTone = knobAt ("BD_tone");
    // The value part is taken from the parameter's own text, so the test does not fix how a tuning
    // is written.
    EXPECT_EQ (tipAt (bdTone.x, bdTone.y), "Bass Drum Tuning: " + param ("bd_tuning").getCurrentValueAsText());
    EXPECT_TRUE (tipAt (bdTone.x, bdTone.y).startsWith ("Bass Drum Tuning: "));
    const auto level = knobAt ("BD_level");
    EXPECT_EQ (tipAt (level.x, level.y), "Bass Drum Level: " + param ("level_BD").getCurrentValueAsText());
    EXPECT_EQ (tipAt ((float) VxGeo::slides[0].x, 434.0f), param ("sw_LT").getName (64) + ": " + param ("sw_LT").getCurrentValueAsText());

    // The tip shows the meaning of the position, not its number: position 2 in MANUAL, 16, 12, 8,
    // 4, 2 reads as 12.
    setPlain ("autofill", 2.0f);
    const auto fill = knobAt ("fill");
    EXPECT_EQ (tipAt (fill.x, fill.y),
               "AUTO FILL IN (MANUAL, 16, 12, 8, 4, 2): plays the INTRO/FILL IN pattern as every Nth measure. "
               "MANUAL = only when you press TAP. Now: 12");

    // Unlike the fill dial, the shuffle position is printed as it is, so 4 reads as 4.
    setPlain ("shuffle", 4.0f);
    const auto shuffle = knobAt ("shuffle");
    EXPECT_EQ (tipAt (shuffle.x, shuffle.y),
               "SHUFFLE (0 to 6): every second step plays later by that many twelfths of a step; "
               "4 is the triplet feel. No effect at the triplet pre-scales (1/16 and 1/8 triplet). Now: 4");

    // mode is the dial position set before the tip is read. It decides the text of the step keys
    // and of TAP, so the same point can appear with different tips.
    struct Case { float mode; juce::Point<float> at; const char* tip; };
    // Key indices become numbers counted from 1: index 4 is step 5 and index 11 is basic rhythm
    // 12. The fill keys start again, so index 12 is fill in 1 and index 15 is fill in 4.
    const Case cases[] = {
        { 1.0f, stepKey (4), "1st - step 5: click to set / clear the selected instrument. Shift- or right-click: last step" },
        { 2.0f, stepKey (15), "2nd - step 16: click to set / clear the selected instrument. Shift- or right-click: last step" },
        { 0.0f, stepKey (12), "Intro / fill in 1" },
        { 0.0f, stepKey (15), "Intro / fill in 4" },
        { 0.0f, stepKey (11), "Basic rhythm 12 (a new rhythm starts at the end of the measure)" },
        { 0.0f, stepKey (0), "Basic rhythm 1 (a new rhythm starts at the end of the measure)" },
        { 0.0f, { 208.0f, 815.0f }, "START / STOP. In your DAW the rhythm follows the song position while the transport plays." },
        { 0.0f, { 1369.0f, 815.0f }, "TAP: stopped = intro set, playing = fill-in trigger" },
        { 1.0f, { 1369.0f, 815.0f }, "TAP: write the selected instrument on the current step (real-time)" },
        { 2.0f, { 1369.0f, 815.0f }, "TAP: write the selected instrument on the current step (real-time)" },
        { 0.0f, { 180.0f, 350.0f }, "CLEAR: erases your 1st and 2nd patterns, turns the dial to PLAY and loads INIT" },
        { 0.0f, { 390.0f, 125.0f }, "Previous preset" },
        { 0.0f, { 720.0f, 125.0f }, "Next preset" },
        { 0.0f, { 556.0f, 125.0f }, "Click for the preset list (100 rhythms by style, your own presets, Save preset...). A preset loads into the selected rhythm and fill-in" },
        { 0.0f, { 540.0f, 515.0f }, "BOOM: a harder, deeper bass drum - bigger pitch drop, more click, driven into saturation. Lit = on" },
        { 0.0f, { 816.0f, 125.0f }, "MIDI: drag me onto a track or clip slot in your DAW to drop this pattern in as a MIDI clip. Click to choose PLAY / 1st / 2nd / all three, or save a .mid file" },
        { 0.0f, { 896.0f, 125.0f }, "OUTPUT: send each sound to the main output or its own output (switch the outputs on in your DAW), mute sounds" },
        { 0.0f, { 975.0f, 125.0f }, "SYNC: follow the DAW (its tempo, Play and Stop). Off: the machine runs on its own at the preset's tempo" },
        { 0.0f, { emptyX, emptyY }, "" },
    };
    for (const auto& k : cases)
    {
        setPlain ("mode", k.mode);
        EXPECT_EQ (tipAt (k.at.x, k.at.y), juce::String (k.tip)) << k.at.x << ", " << k.at.y;
    }
}
