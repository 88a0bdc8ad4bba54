// SPDX-License-Identifier: AGPL-3.0-or-later
// The panel for the keyboard and for screen readers, in-process: the order in
// which the controls are visited, every control's accessibility element (role,
// name, value, actions) acted on directly, the keys each kind of control takes
// (and the ones it leaves to the host), and the focus ring. The same in a real
// window, with the keyboard focus, is test_panel_keys_desktop.cpp.
#include "test_panel_support.h"

#include <set>

using Hit = TessaronPanel::Hit;
using Kind = Hit::Kind;
using juce::KeyPress;

namespace
{
// The text character is passed as 0, so a key made here is told apart by its code and modifiers
// alone.
KeyPress key (int code, int mods = 0) { return KeyPress (code, juce::ModifierKeys (mods), 0); }
constexpr int shiftMod = juce::ModifierKeys::shiftModifier;

// Finds a knob's index by its name in the VxGeo::knobs table, so the tests do not depend on the
// table's order. A name that is not in the table gives a default Hit, for which controlOrder
// returns -1.
Hit knob (const char* name)
{
    for (int i = 0; i < VxGeo::numKnobs; ++i)
        if (juce::String (name) == VxGeo::knobs[i].name)
            return { Kind::Knob, i };
    return {};
}
} // namespace

// Reaches a control in two ways without a window or keyboard focus: through a freshly made
// accessibility element, or by handing a key press straight to the panel. Both lookups of elements
// rest on one rule: the panel's children stand in the order of controlsInPanelOrder(), with the
// mini screens after them.
class PanelAccess : public PanelTest
{
protected:
    // The accessibility element of each control, in panel order, then of the
    // mini screens, as the children of the panel make them.
    std::vector<std::unique_ptr<juce::AccessibilityHandler>> handlers()
    {
        // The elements are new ones owned by the returned vector. They refer to the panel's
        // children, so they must not outlive the panel.
        std::vector<std::unique_ptr<juce::AccessibilityHandler>> out;
        for (auto* child : panel->getChildren())
            out.push_back (child->createAccessibilityHandler());
        return out;
    }

    std::unique_ptr<juce::AccessibilityHandler> handlerOf (Hit hit)
    {
        // A control's place in the panel order is also its child index, so adding a child before
        // or between the controls would make this return another control's element.
        const int place = TessaronPanel::controlOrder (hit);
        // A Hit that is not a control has place -1. The null result must be checked by a caller
        // that might pass one; the tests here dereference the result directly because they name
        // real controls.
        if (place < 0)
            return nullptr;
        return panel->getChildComponent (place)->createAccessibilityHandler();
    }

    // The result tells whether the panel used the key: true means it was taken, false that it is
    // left for others.
    bool keyOn (Hit hit, const KeyPress& k) { return panel->controlKeyPressed (hit, k); }

    // At scale 1.0 one image pixel is one panel unit, so pixel positions can be compared directly
    // with controlBounds.
    juce::Image snapshot() { return panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f); }
};

//==============================================================================
TEST_F (PanelAccess, EveryControlOnceInReadingOrderAndWhereTheHitTestFindsIt)
{
    const auto& order = TessaronPanel::controlsInPanelOrder();
    // An ASSERT, because the landmarks below index from both ends of the list. The 14 others are
    // the twelve single controls looped over further down and the two VARIATION switches.
    ASSERT_EQ (order.size(), 65u); // 30 knobs, 5 sound switches, 16 step keys and 14 other controls

    // Kind and index together identify a control; insert() reports false in its second member when
    // the pair was already there.
    std::set<std::pair<int, int>> seen;
    // Starting at -1 keeps the first control from counting as a row break, as its centre is not
    // left of that. Later, a centre left of the previous one must lie more than 20 units lower:
    // after a control at y = 100, the next row has to start below y = 120.
    float lastY = -1.0f, lastX = -1.0f;
    for (const auto& hit : order)
    {
        EXPECT_TRUE (seen.insert ({ (int) hit.kind, hit.index }).second) << "twice: " << (int) hit.kind;
        // Where the element says the control is, the mouse finds that control.
        const auto c = TessaronPanel::controlBounds (hit).getCentre();
        // A control covered at its centre by another one fails here, even when both have the right
        // bounds.
        EXPECT_TRUE (panel->hitTest (c) == hit) << (int) hit.kind << " " << hit.index;
        // Left to right within a row; a new row starts further down and left.
        if (c.x < lastX)
            EXPECT_GT (c.y, lastY + 20.0f) << "row break at " << (int) hit.kind << " " << hit.index;
        lastX = c.x;
        lastY = c.y;
    }
    // These kinds exist once, with index 0. Knobs, slide switches, step keys and VARIATION
    // switches have several indices and are covered by the total and the check for duplicates.
    for (auto kind : { Kind::Power, Kind::PrevPreset, Kind::NextPreset, Kind::Screen, Kind::MidiKey, Kind::OutputButton,
                       Kind::SyncButton, Kind::Clear, Kind::Boom, Kind::PreScale, Kind::StartStop, Kind::Tap })
        EXPECT_EQ (seen.count ({ (int) kind, 0 }), 1u) << (int) kind;

    // The landmarks: the display row first, the step keys between START/STOP and TAP last.
    EXPECT_TRUE (order[0] == (Hit { Kind::Power, 0 }));
    EXPECT_TRUE (order[1] == (Hit { Kind::PrevPreset, 0 }));
    EXPECT_TRUE (order[2] == (Hit { Kind::Screen, 0 }));
    // SHUFFLE ends the display row, after SYNC.
    EXPECT_TRUE (order[6] == (Hit { Kind::SyncButton, 0 }));
    EXPECT_TRUE (order[7] == knob ("shuffle"));
    EXPECT_TRUE (order[8] == knob ("mode"));
    EXPECT_TRUE (order[9] == knob ("instr"));
    EXPECT_TRUE (order[10] == knob ("AC_level"));
    // Counted from the end so that the controls before it do not matter: with 65 entries
    // START/STOP is at 47, the step keys fill 48 to 63 and TAP is at 64.
    EXPECT_TRUE (order[order.size() - 18] == (Hit { Kind::StartStop, 0 }));
    for (int k = 0; k < 16; ++k)
        EXPECT_TRUE (order[order.size() - 17 + (size_t) k] == (Hit { Kind::StepKey, k }));
    EXPECT_TRUE (order.back() == (Hit { Kind::Tap, 0 }));
    // An empty Hit, which is what knob() returns for an unknown name, has no place in the order.
    EXPECT_EQ (TessaronPanel::controlOrder ({}), -1);

    // Tab runs round: past TAP to POWER, and back.
    auto traverser = panel->createKeyboardFocusTraverser();
    auto* first = panel->getChildComponent (0);
    // The last control is not the last child, since the eight mini screens follow it. Tab has to
    // pass over them to come back to POWER.
    auto* last = panel->getChildComponent ((int) order.size() - 1);
    EXPECT_EQ (traverser->getNextComponent (last), first);
    EXPECT_EQ (traverser->getPreviousComponent (first), last);
    EXPECT_EQ (traverser->getNextComponent (first), panel->getChildComponent (1));
    EXPECT_EQ (traverser->getDefaultComponent (panel.get()), nullptr) << "nothing takes the keys by itself";
}

TEST_F (PanelAccess, EveryControlIsNamedWithItsRoleAndValue)
{
    // These elements are made once and kept to the end of the test, while parameters change under
    // them. The later checks on the mini screens therefore also show that an element reads its
    // value when asked.
    const auto all = handlers();
    const auto& order = TessaronPanel::controlsInPanelOrder();
    // An ASSERT, because the loops index this list by panel order and then by the eight mini
    // screens behind it: 65 + 8 = 73 elements.
    ASSERT_EQ (all.size(), order.size() + 8);

    // A screen reader tells controls apart by title, so a title shared by two controls is a
    // failure even if both are sensible names.
    std::set<juce::String> titles;
    for (size_t i = 0; i < order.size(); ++i)
    {
        const auto hit = order[i];
        auto& h = *all[i];
        const auto title = h.getTitle();
        EXPECT_TRUE (title.isNotEmpty()) << (int) hit.kind << " " << hit.index;
        EXPECT_TRUE (titles.insert (title).second) << "two controls named " << title;
        EXPECT_TRUE (h.getHelp().isNotEmpty()) << title;
        EXPECT_TRUE (h.getCurrentState().isFocusable()) << title;

        // A control with a parameter is named and valued as the host names it.
        auto* p = hit.kind == Kind::Boom ? &param ("bd_boom") : panel->paramForHit (hit);
        // Null means the control has no parameter, and the comparison with the host's name and
        // text is skipped. BOOM's parameter is fetched by its ID instead of through paramForHit.
        if (p != nullptr)
        {
            EXPECT_EQ (title, p->getName (64));
            // An ASSERT, since the next line dereferences the interface.
            ASSERT_NE (h.getValueInterface(), nullptr) << title;
            EXPECT_EQ (h.getValueInterface()->getCurrentValueAsString(), p->getCurrentValueAsText()) << title;
        }

        const auto role = h.getRole();
        const bool pressable = h.getActions().contains (juce::AccessibilityActionType::press);
        switch (hit.kind)
        {
            case Kind::Knob:
                // A knob with more than one step is a dial with fixed positions and reads as a
                // combo box; the others are sliders.
                EXPECT_EQ (role, VxGeo::knobs[hit.index].steps > 1 ? juce::AccessibilityRole::comboBox
                                                                    : juce::AccessibilityRole::slider) << title;
                // A range is needed for stepping: a reader adds or subtracts the range's interval
                // from the current value, as the action test below does.
                EXPECT_TRUE (h.getValueInterface()->getRange().isValid()) << title;
                EXPECT_FALSE (h.getValueInterface()->isReadOnly()) << title;
                break;
            case Kind::VariationSwitch: case Kind::PreScale:
                EXPECT_EQ (role, juce::AccessibilityRole::comboBox) << title;
                EXPECT_TRUE (h.getValueInterface()->getRange().isValid()) << title;
                break;
            // Two-state controls must offer both toggle and press, because the tests and readers
            // may use either action: the slide switch is toggled below and SYNC is pressed.
            case Kind::Slide: case Kind::Power: case Kind::Boom: case Kind::SyncButton:
                EXPECT_EQ (role, juce::AccessibilityRole::toggleButton) << title;
                EXPECT_TRUE (h.getActions().contains (juce::AccessibilityActionType::toggle)) << title;
                EXPECT_TRUE (pressable) << title;
                EXPECT_TRUE (h.getCurrentState().isCheckable()) << title;
                break;
            // What is left are plain buttons: the step keys, START/STOP, TAP, CLEAR, the preset
            // arrows, the display and the MIDI and OUTPUT buttons. A new kind of control lands
            // here too unless it gets a case of its own.
            default:
                EXPECT_EQ (role, juce::AccessibilityRole::button) << title;
                EXPECT_TRUE (pressable) << title;
                break;
        }
    }

    // Names of the controls without a parameter, and a few with one.
    EXPECT_EQ (handlerOf (knob ("BD_tone"))->getTitle(), "Bass Drum Tuning");
    EXPECT_EQ (handlerOf (knob ("fine"))->getTitle(), "Global Tune");
    EXPECT_EQ (handlerOf ({ Kind::StepKey, 0 })->getTitle(), "Step 1");
    EXPECT_EQ (handlerOf ({ Kind::StartStop, 0 })->getTitle(), "Start/Stop");
    EXPECT_EQ (handlerOf ({ Kind::Screen, 0 })->getTitle(), "Preset Display");
    EXPECT_EQ (handlerOf ({ Kind::Boom, 0 })->getTitle(), "Bass Drum Boom");
    setPlain ("shuffle", 4.0f);
    const auto shuffle = handlerOf (knob ("shuffle"));
    EXPECT_EQ (shuffle->getTitle(), "Shuffle");
    EXPECT_EQ (shuffle->getRole(), juce::AccessibilityRole::comboBox);
    EXPECT_EQ (shuffle->getValueInterface()->getCurrentValueAsString(), "4");
    EXPECT_TRUE (shuffle->getHelp().contains ("triplet")) << shuffle->getHelp();

    // The displays read out what they show.
    setPlain ("sd_tuning", 3.0f);
    // sd_tuning was changed after these elements were made, so the first one reads "+3 ST" only if
    // it looks the value up at the time of asking.
    for (int i = 0; i < 8; ++i)
    {
        auto& h = *all[order.size() + (size_t) i];
        EXPECT_EQ (h.getRole(), juce::AccessibilityRole::staticText);
        EXPECT_TRUE (h.getTitle().endsWith (" Display")) << h.getTitle();
        ASSERT_NE (h.getValueInterface(), nullptr);
        EXPECT_EQ (h.getValueInterface()->getCurrentValueAsString(), panel->miniScreenText (i));
    }
    EXPECT_EQ (all[order.size()]->getTitle(), "Snare Drum Tuning Display");
    EXPECT_EQ (all[order.size()]->getValueInterface()->getCurrentValueAsString(), "+3 ST");
    const auto screen = handlerOf ({ Kind::Screen, 0 })->getValueInterface()->getCurrentValueAsString();
    EXPECT_TRUE (screen.startsWith ("TESSARON-DOS 1.0 RHY 01 FILL 1, P001")) << screen;
    EXPECT_TRUE (screen.endsWith (" BPM")) << screen;
    // Switching off has to show in both sorts of display. The preset display gets a new element
    // here, while the mini screen's element dates from the start of the test, when the power was
    // on.
    setPlain ("power", 0.0f);
    EXPECT_EQ (handlerOf ({ Kind::Screen, 0 })->getValueInterface()->getCurrentValueAsString(), "Off");
    EXPECT_EQ (all[order.size() + 4]->getValueInterface()->getCurrentValueAsString(), "Off");
}

TEST_F (PanelAccess, ScreenReaderActionsMoveTheParametersAsGestures)
{
    // A slider steps as one key press, each change a gesture of its own.
    setPlain ("tempo", 120.0f);
    setPlain ("instr", 1.0f);
    setPlain ("sw_LT", 0.0f);
    // Starting with sync off lets the press on SYNC further down be seen as a change to on.
    proc->dawSync.store (false);
    auto& tempo = param ("tempo");
    {
        auto h = handlerOf (knob ("tempo"));
        auto* v = h->getValueInterface();
        GestureCounter g (tempo);
        // Adds one interval to the current value, as a reader does to step up. For the tempo that
        // has to come to 1 BPM, the same as an arrow key.
        v->setValue (v->getCurrentValue() + v->getRange().getInterval());
        EXPECT_NEAR (rawValue ("tempo"), 121.0f, 1.0e-3f);
        v->setValueAsString ("140");
        EXPECT_NEAR (rawValue ("tempo"), 140.0f, 1.0e-3f);
        // One gesture for setValue and one for setValueAsString; a begin without its end would
        // make the two counts differ.
        EXPECT_EQ (g.begins, 2);
        EXPECT_EQ (g.ends, 2);
        EXPECT_EQ (g.changesOutsideGesture, 0);
    }

    // A combo moves one position per interval.
    {
        auto h = handlerOf (knob ("instr"));
        auto* v = h->getValueInterface();
        // The dial runs from 0 to 11, so twelve positions have eleven gaps and one interval is
        // 1/11 of the normalised range. One step up from position 1 goes from 1/11 to 2/11, which
        // is position 2.
        EXPECT_NEAR (v->getRange().getInterval(), 1.0 / 11.0, 1.0e-6);
        v->setValue (v->getCurrentValue() + v->getRange().getInterval());
        EXPECT_EQ (rawValue ("instr"), 2.0f);
        EXPECT_EQ (v->getCurrentValueAsString(), "Snare Drum");
        // Typed text is matched to a position's name, so the dial jumps from 2 to 8 without
        // passing through the positions between.
        v->setValueAsString ("Cowbell");
        EXPECT_EQ (rawValue ("instr"), 8.0f);
    }

    // Toggles flip and report their state.
    {
        auto h = handlerOf ({ Kind::Slide, 0 });
        EXPECT_FALSE (h->getCurrentState().isChecked());
        GestureCounter g (param ("sw_LT"));
        // invoke() returns false when the element has no such action, so the ASSERT also proves
        // that toggle is offered. The same element is asked again afterwards and must report the
        // new state.
        ASSERT_TRUE (h->getActions().invoke (juce::AccessibilityActionType::toggle));
        EXPECT_EQ (rawValue ("sw_LT"), 1.0f);
        EXPECT_TRUE (h->getCurrentState().isChecked());
        EXPECT_EQ (h->getValueInterface()->getCurrentValueAsString(), "Low Conga");
        EXPECT_EQ (g.begins, 1);
        EXPECT_EQ (g.changesOutsideGesture, 0);
    }
    {
        auto h = handlerOf ({ Kind::SyncButton, 0 });
        ASSERT_TRUE (h->getActions().invoke (juce::AccessibilityActionType::press));
        // SYNC is checked through a flag of the processor, not through a parameter, so no gesture
        // is counted for it.
        EXPECT_TRUE (proc->dawSync.load());
        EXPECT_TRUE (h->getCurrentState().isChecked());
    }

    // Buttons press.
    ASSERT_TRUE (handlerOf ({ Kind::StartStop, 0 })->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_TRUE (proc->startStopRequest.load());
    // Writing "1st" with the bass drum selected.
    setPlain ("mode", 1.0f);
    setPlain ("instr", 1.0f);
    // Mode 1 writes versions[0]. Clearing it first makes the key read "Empty", so the press can
    // only set the step: instrument 1, step index 2.
    proc->sequencer.versions[0].clear();
    auto step = handlerOf ({ Kind::StepKey, 2 });
    EXPECT_EQ (step->getValueInterface()->getCurrentValueAsString(), "Empty");
    ASSERT_TRUE (step->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_TRUE (proc->sequencer.versions[0].isSet (1, 2));
    EXPECT_EQ (step->getValueInterface()->getCurrentValueAsString(), "Set");
    // Step keys count from 0, so index 15 is the sixteenth key, where the cleared version ends.
    // The value text joins both facts, whether the step is set and whether it is the last.
    EXPECT_EQ (handlerOf ({ Kind::StepKey, 15 })->getValueInterface()->getCurrentValueAsString(), "Empty, last step");
}

TEST_F (PanelAccess, ArrowsPageHomeAndEndMoveKnobsAndSwitchesAsTheWheelAndDetents)
{
    // The parameter's ID is given beside the control because the two names often differ: the knob
    // "AC_level" moves "level_AC", and "fill" moves "autofill". Values are in the parameter's own
    // units, not normalised.
    struct Case { Hit hit; const char* id; float from; KeyPress k; float to; };
    // The step sizes can be read from the rows. A level moves by 0.02, by 0.002 with Shift (0.5 to
    // 0.498) and by 0.1 with a page; the tempo by 1, 0.1 and 10. Dials ignore Shift and move one
    // position for a page too. PRE-SCALE counts its positions downwards, so Up goes from 2 to 1
    // and Down from 2 to 3, while Right still goes to the higher number.
    const Case cases[] = {
        // Continuous: the wheel's step, a tenth with Shift, pages, the ends.
        { knob ("tempo"), "tempo", 120.0f, key (KeyPress::upKey), 121.0f },
        { knob ("tempo"), "tempo", 120.0f, key (KeyPress::rightKey), 121.0f },
        { knob ("tempo"), "tempo", 120.0f, key (KeyPress::downKey), 119.0f },
        { knob ("tempo"), "tempo", 120.0f, key (KeyPress::upKey, shiftMod), 120.1f },
        { knob ("tempo"), "tempo", 120.0f, key (KeyPress::pageUpKey), 130.0f },
        { knob ("tempo"), "tempo", 120.0f, key (KeyPress::homeKey), 20.0f },
        { knob ("tempo"), "tempo", 120.0f, key (KeyPress::endKey), 200.0f },
        { knob ("tempo"), "tempo", 200.0f, key (KeyPress::upKey), 200.0f },
        { knob ("AC_level"), "level_AC", 0.5f, key (KeyPress::upKey), 0.52f },
        { knob ("AC_level"), "level_AC", 0.5f, key (KeyPress::leftKey, shiftMod), 0.498f },
        { knob ("AC_level"), "level_AC", 0.5f, key (KeyPress::pageDownKey), 0.4f },
        // Tuning knobs know only whole semitones; a page is an octave.
        { knob ("BD_tone"), "bd_tuning", 0.0f, key (KeyPress::upKey), 1.0f },
        { knob ("BD_tone"), "bd_tuning", 0.0f, key (KeyPress::upKey, shiftMod), 1.0f },
        { knob ("fine"), "global_tune", 0.0f, key (KeyPress::pageDownKey), -12.0f },
        // Dials: one detent, whatever the key.
        { knob ("instr"), "instr", 1.0f, key (KeyPress::upKey), 2.0f },
        { knob ("instr"), "instr", 1.0f, key (KeyPress::pageDownKey), 0.0f },
        { knob ("instr"), "instr", 1.0f, key (KeyPress::upKey, shiftMod), 2.0f },
        { knob ("instr"), "instr", 1.0f, key (KeyPress::endKey), 11.0f },
        { knob ("fill"), "autofill", 5.0f, key (KeyPress::upKey), 5.0f },
        { knob ("shuffle"), "shuffle", 0.0f, key (KeyPress::upKey), 1.0f },
        { knob ("shuffle"), "shuffle", 3.0f, key (KeyPress::rightKey), 4.0f },
        { knob ("shuffle"), "shuffle", 3.0f, key (KeyPress::downKey), 2.0f },
        { knob ("shuffle"), "shuffle", 3.0f, key (KeyPress::leftKey, shiftMod), 2.0f },
        { knob ("shuffle"), "shuffle", 3.0f, key (KeyPress::pageUpKey), 4.0f },
        { knob ("shuffle"), "shuffle", 2.0f, key (KeyPress::endKey), 6.0f },
        { knob ("shuffle"), "shuffle", 5.0f, key (KeyPress::homeKey), 0.0f },
        { knob ("shuffle"), "shuffle", 6.0f, key (KeyPress::upKey), 6.0f },
        { knob ("shuffle"), "shuffle", 0.0f, key (KeyPress::downKey), 0.0f },
        // Switches: levers go the way of the key.
        { { Kind::Slide, 2 }, "sw_HT", 0.0f, key (KeyPress::upKey), 1.0f },
        { { Kind::Slide, 2 }, "sw_HT", 1.0f, key (KeyPress::downKey), 0.0f },
        { { Kind::VariationSwitch, 0 }, "basicVar", 0.0f, key (KeyPress::rightKey), 1.0f },
        { { Kind::VariationSwitch, 1 }, "ifVar", 1.0f, key (KeyPress::leftKey), 0.0f },
        { { Kind::PreScale, 0 }, "prescale", 2.0f, key (KeyPress::upKey), 1.0f },
        { { Kind::PreScale, 0 }, "prescale", 2.0f, key (KeyPress::downKey), 3.0f },
        { { Kind::PreScale, 0 }, "prescale", 2.0f, key (KeyPress::rightKey), 3.0f },
        { { Kind::PreScale, 0 }, "prescale", 2.0f, key (KeyPress::homeKey), 0.0f },
        { { Kind::Power, 0 }, "power", 1.0f, key (KeyPress::downKey), 0.0f },
        { { Kind::Boom, 0 }, "bd_boom", 0.0f, key (KeyPress::endKey), 1.0f },
    };
    for (const auto& c : cases)
    {
        // The start value is set before the GestureCounter exists, so that only the key's own
        // changes are counted.
        setPlain (c.id, c.from);
        auto& p = param (c.id);
        GestureCounter g (p);
        // The key counts as used even at the end of the range, such as Up at 200 BPM, so it does
        // not slip through to the host when a knob can go no further.
        EXPECT_TRUE (keyOn (c.hit, c.k)) << c.id << " " << c.k.getTextDescription();
        EXPECT_NEAR (rawValue (c.id), c.to, 1.0e-3f) << c.id << " " << c.k.getTextDescription();
        // Every move is a host gesture of its own; a key at the end writes nothing.
        const int moves = std::abs (c.to - c.from) > 1.0e-4f ? 1 : 0;
        // The smallest real move in the table is 0.002, well above the 0.0001 limit, so rows like
        // 200 to 200 expect no gesture and the others exactly one.
        EXPECT_EQ (g.begins, moves) << c.id;
        EXPECT_EQ (g.ends, moves) << c.id;
        EXPECT_EQ (g.changesOutsideGesture, 0) << c.id;
    }
}

TEST_F (PanelAccess, SpaceAndReturnPressKeysAndButtons)
{
    // Cleared first, so that a request found afterwards must come from the key.
    proc->startStopRequest.store (false);
    EXPECT_TRUE (keyOn ({ Kind::StartStop, 0 }, key (KeyPress::spaceKey)));
    EXPECT_TRUE (proc->startStopRequest.load());
    EXPECT_TRUE (panel->startPressed) << "shows pressed for a moment";
    EXPECT_TRUE (keyOn ({ Kind::Tap, 0 }, key (KeyPress::returnKey)));
    EXPECT_TRUE (proc->tapRequest.load());

    // Step keys write the version, Shift sets its last step, as a click and a Shift-click do.
    proc->sequencer.versions[1].clear();
    // Mode 2 writes versions[1], and instrument 2 with key index 4 becomes isSet (2, 4).
    setPlain ("mode", 2.0f);
    setPlain ("instr", 2.0f);
    EXPECT_TRUE (keyOn ({ Kind::StepKey, 4 }, key (KeyPress::spaceKey)));
    EXPECT_TRUE (proc->sequencer.versions[1].isSet (2, 4));
    EXPECT_TRUE (keyOn ({ Kind::StepKey, 11 }, key (KeyPress::returnKey, shiftMod)));
    // last1 counts from 1 while the keys count from 0: key index 11 is the twelfth step, so the
    // value is 12.
    EXPECT_EQ (proc->sequencer.versions[1].last1.load(), 12);
    // In mode 0 a step key selects a fill instead of writing a step. Unlike last1, selectedFill
    // keeps the key's own index, 13.
    setPlain ("mode", 0.0f);
    EXPECT_TRUE (keyOn ({ Kind::StepKey, 13 }, key (KeyPress::spaceKey)));
    EXPECT_EQ (proc->sequencer.selectedFill.load(), 13);

    // Switches toggle; BOOM in its own gesture.
    setPlain ("sw_CP", 0.0f);
    setPlain ("basicVar", 0.0f);
    setPlain ("bd_boom", 0.0f);
    EXPECT_TRUE (keyOn ({ Kind::Slide, 4 }, key (KeyPress::spaceKey)));
    EXPECT_EQ (rawValue ("sw_CP"), 1.0f);
    EXPECT_TRUE (keyOn ({ Kind::VariationSwitch, 0 }, key (KeyPress::spaceKey)));
    EXPECT_EQ (rawValue ("basicVar"), 1.0f);
    {
        GestureCounter g (param ("bd_boom"));
        EXPECT_TRUE (keyOn ({ Kind::Boom, 0 }, key (KeyPress::spaceKey)));
        EXPECT_EQ (rawValue ("bd_boom"), 1.0f);
        EXPECT_EQ (g.begins, 1);
        EXPECT_EQ (g.changesOutsideGesture, 0);
    }

    // The preset arrows, CLEAR and SYNC.
    proc->loadPreset (5);
    // From preset 5 the arrows go to 6 and back to 5, so CLEAR afterwards starts from a preset
    // other than 0 and its return to 0 is visible.
    EXPECT_TRUE (keyOn ({ Kind::NextPreset, 0 }, key (KeyPress::spaceKey)));
    EXPECT_EQ (proc->currentPreset.load(), 6);
    EXPECT_TRUE (keyOn ({ Kind::PrevPreset, 0 }, key (KeyPress::spaceKey)));
    EXPECT_EQ (proc->currentPreset.load(), 5);
    EXPECT_TRUE (keyOn ({ Kind::Clear, 0 }, key (KeyPress::spaceKey)));
    EXPECT_EQ (proc->currentPreset.load(), 0);
    // Read before the next key, because SYNC puts its own message into the same flashText.
    EXPECT_EQ (panel->flashText, "1ST + 2ND CLEARED");
    proc->dawSync.store (false);
    EXPECT_TRUE (keyOn ({ Kind::SyncButton, 0 }, key (KeyPress::spaceKey)));
    EXPECT_TRUE (proc->dawSync.load());
    EXPECT_EQ (panel->flashText, "SYNC: DAW TEMPO");

    // The display and the MIDI and OUTPUT buttons open their menus.
    menus.clear();
    EXPECT_TRUE (keyOn ({ Kind::Screen, 0 }, key (KeyPress::spaceKey)));
    EXPECT_TRUE (keyOn ({ Kind::MidiKey, 0 }, key (KeyPress::spaceKey)));
    EXPECT_TRUE (keyOn ({ Kind::OutputButton, 0 }, key (KeyPress::returnKey)));
    ASSERT_EQ (menus.size(), 3u);
    EXPECT_TRUE (drags.empty()) << "the MIDI key opens its menu, it does not drag";
}

TEST_F (PanelAccess, KeysAControlDoesNotUseGoOnToTheHost)
{
    setPlain ("tempo", 120.0f);
    const auto tempo = knob ("tempo");
    struct Case { Hit hit; KeyPress k; };
    // Space is refused by PRE-SCALE although the VARIATION and slide switches take it: it has more
    // than two positions, so there is no single other side to flip to. The arrow with Ctrl or Alt
    // is refused on the same knob that takes it plain or with Shift.
    const Case unused[] = {
        { tempo, key (KeyPress::spaceKey) },               // the host's transport
        { tempo, key (KeyPress::returnKey) },
        { tempo, KeyPress ('a') },
        { tempo, key (KeyPress::upKey, juce::ModifierKeys::ctrlModifier) },   // the host's shortcuts
        { tempo, key (KeyPress::upKey, juce::ModifierKeys::altModifier) },
        { { Kind::StepKey, 0 }, key ('s', juce::ModifierKeys::commandModifier) },
        { { Kind::StartStop, 0 }, key (KeyPress::upKey) },
        { { Kind::PreScale, 0 }, key (KeyPress::spaceKey) },
    };
    // The flag is remembered rather than cleared, so the check below holds whatever state it
    // starts in.
    const bool request = proc->startStopRequest.load();
    for (const auto& c : unused)
        EXPECT_FALSE (keyOn (c.hit, c.k)) << c.k.getTextDescription();
    // A refused key must also leave no trace. Returning false after moving the value would make
    // both the panel and the host act on one key.
    EXPECT_NEAR (rawValue ("tempo"), 120.0f, 1.0e-4f);
    EXPECT_EQ (proc->startStopRequest.load(), request);

    // Tab and Escape are always the panel's while a control has the keys.
    EXPECT_TRUE (keyOn (tempo, key (KeyPress::tabKey)));
    EXPECT_TRUE (keyOn (tempo, key (KeyPress::tabKey, shiftMod)));
    EXPECT_TRUE (keyOn (tempo, key (KeyPress::escapeKey)));
}

TEST_F (PanelAccess, TheFocusRingCirclesTheFocusedControlOnly)
{
    // The baseline has to be taken with no ring drawn, as the differences below are measured
    // against it.
    const auto before = snapshot();
    for (const Hit hit : { knob ("tempo"), Hit { Kind::StartStop, 0 }, Hit { Kind::StepKey, 7 }, Hit { Kind::Slide, 1 } })
    {
        // The focus is set directly as an index in panel order, so no window is needed. Each pass
        // replaces the last one, and a ring left behind at the previous control would count as
        // pixels outside.
        panel->focusedControl = TessaronPanel::controlOrder (hit);
        const auto after = snapshot();
        // The ring may reach 3 units beyond the control on each side; rounding outwards keeps
        // pixels that are only partly covered in the allowed area.
        const auto ring = TessaronPanel::controlBounds (hit).expanded (3.0f).getSmallestIntegerContainer();
        int inside = 0, outside = 0, bright = 0;
        for (int y = 0; y < after.getHeight(); ++y)
            for (int x = 0; x < after.getWidth(); ++x)
            {
                const auto a = after.getPixelAt (x, y);
                if (a == before.getPixelAt (x, y))
                    continue;
                (ring.contains (x, y) ? inside : outside) += 1;
                // Counts changed pixels that are strong in blue and weaker in red, so a ring that
                // is drawn but too dark or of another tint fails even with enough pixels inside.
                bright += a.getBlue() > 200 && a.getRed() < 160 ? 1 : 0;
            }
        EXPECT_EQ (outside, 0) << (int) hit.kind;
        // The lower bounds guard against a ring that is missing or only a trace, which the check
        // for no pixels outside would pass.
        EXPECT_GT (inside, 80) << (int) hit.kind;
        EXPECT_GT (bright, 40) << "a light ring that stands out: " << (int) hit.kind;
    }
    panel->focusedControl = -1;
    // With the index back at -1 one sampled pixel, at (204, 461), must match the baseline again.
    EXPECT_TRUE (snapshot().getPixelAt (204, 522 - 61) == before.getPixelAt (204, 522 - 61));
}
