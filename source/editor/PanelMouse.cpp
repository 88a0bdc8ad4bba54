// SPDX-License-Identifier: AGPL-3.0-or-later
// Playing the panel with the mouse: what each control does on press, drag,
// release, double-click and wheel, the right-click menu, the cursor and the
// tooltips. There are no child widgets, so every event lands here and the hit
// test says which control it is meant for.
#include "Panel.h"
#include "PanelStyle.h"

#include <cmath>

namespace
{
using Kind = TessaronPanel::Hit::Kind;

// The bounds that completePress clamps a host or preset tempo to before converting it for the
// parameter. wheelStep counts on the same span: 200 - 20 gives its 180 steps of 1 BPM.
constexpr float minTempo = 20.0f, maxTempo = 200.0f;

// Knob drags: units of movement for the whole travel, and per detent.
constexpr float knobTravel = 250.0f, fineKnobTravel = 1200.0f, detentUnits = 22.0f;

// Gives a null pointer for a hit on another kind of control and for an index outside the table, so
// mouseDrag and mouseWheelMove can read the knob's fields after a single null test.
const VxGeo::Knob* knobOf (TessaronPanel::Hit hit)
{
    if (hit.kind != Kind::Knob || ! juce::isPositiveAndBelow (hit.index, VxGeo::numKnobs))
        return nullptr;
    return &VxGeo::knobs[hit.index];
}

// One value change that the host records as a gesture of its own.
void setWithGesture (juce::RangedAudioParameter& p, float normalisedValue)
{
    // Begin and end have to pair up on one parameter, so this is not for a parameter whose drag
    // gesture is still open; mouseDrag compares with gestureParam first for that reason.
    p.beginChangeGesture();
    p.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalisedValue));
    p.endChangeGesture();
}

// The PRE-SCALE lever: the position whose row lies nearest to y, the lower
// position on a tie. Left of the lever the rows are the lever's own stops;
// right of it the printed rows of note pictures count as well, whichever of
// the two is nearer.
int prescaleAt (juce::Point<float> p)
{
    // The rows differ enough for x to matter. At y = 700 a click left of 368 is 7 from the stop at
    // 693 and 10 from the one at 710, so position 1 wins; from 368 on, the picture row at 705 is
    // only 5 away and position 2 wins.
    static constexpr float leverRows[4] = { 676.0f, 693.0f, 710.0f, 727.0f };
    static constexpr float pictureRows[4] = { 651.0f, 678.0f, 705.0f, 731.0f };
    int best = 0;
    float bestDistance = 1.0e9f;
    for (int i = 0; i < 4; ++i)
    {
        float d = std::abs (p.y - leverRows[i]);
        if (p.x >= 368.0f)
            d = std::min (d, std::abs (p.y - pictureRows[i]));
        // Strictly less, so an equal distance keeps the earlier position: y = 701.5 is 8.5 from
        // both 693 and 710 and stays at 1.
        if (d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}
} // namespace

//==============================================================================
int TessaronPanel::dialPosition() const
{
    // 0 is PLAY, 1 and 2 are the 1st and 2nd patterns. The clamp matters because pressControl
    // indexes the two versions with this value minus one.
    return juce::jlimit (0, 2, juce::roundToInt (raw ("mode")));
}

void TessaronPanel::mouseMove (const juce::MouseEvent& e)
{
    // Kept for getTooltip, which is called without a position and has to hit-test the last known
    // one.
    lastMouse = e.position;
    setMouseCursor (hitTest (e.position).kind != Kind::None ? juce::MouseCursor::PointingHandCursor
                                                            : juce::MouseCursor::NormalCursor);
}

// Remembers the control in downHit, so that drag and release go to it even after the pointer has
// left it. Controls whose work is finished here reset downHit to an empty hit, which makes
// mouseDrag and completePress pass over them.
void TessaronPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto pos = e.position;
    downHit = hitTest (pos);
    focusControl (downHit); // a click on a control gives it the keys; elsewhere they go back to the host

    if (e.mods.isRightButtonDown())
    {
        // Leaves before a gesture is opened and with downHit emptied, so moving the mouse with the
        // right button held cannot turn the knob under it.
        if (downHit.kind == Kind::None || downHit.kind == Kind::Knob)
        {
            downHit = {};
            presentMenu (buildClearMenu(), juce::PopupMenu::Options(),
                         weakCallback (*this, &TessaronPanel::handleClearMenu));
            return;
        }
        if (downHit.kind == Kind::Screen)
        {
            downHit = {};
            showPresetMenu();
            return;
        }
        // Any other control takes the right button as a click (with the step
        // keys reading it as the "last step" modifier).
    }

    downPos = pos;
    auto* param = paramForHit (downHit);
    // The normalised value at the moment of the press. mouseDrag computes from this fixed start
    // rather than adding up small movements, so rounding to detents does not accumulate.
    if (param != nullptr)
        downValue = param->getValue();

    // A second press can arrive before the first has been released. The open gesture is closed
    // here, because overwriting gestureParam would leave the host with a begin that has no end.
    if (gestureParam != nullptr)
    {
        gestureParam->endChangeGesture();
        gestureParam = nullptr;
    }
    if (downHit.kind == Kind::Knob && param != nullptr)
    {
        // The gesture stays open until mouseUp, so the host sees a whole knob drag as one change
        // instead of one for each mouse movement.
        gestureParam = param;
        gestureParam->beginChangeGesture();
    }

    switch (downHit.kind)
    {
        case Kind::Knob:
            break;

        case Kind::Slide:
        case Kind::Power:
            // downValue was read a few lines up, so it is still the current state; the switch goes
            // to the opposite end of the range.
            setParamNormalised (param, downValue > 0.5f ? 0.0f : 1.0f);
            downHit = {};
            break;

        case Kind::VariationSwitch:
        {
            // The switch goes to the side that was clicked rather than toggling. For index 0 the
            // ball rests near x = 185 and x = 225, so x = 195 gives 0.25 and position 0, while x =
            // 215 gives 0.75 and position 1. The other switch spans 1353 to 1381.
            const float position = downHit.index == 0 ? (pos.x - 185.0f) / 40.0f : (pos.x - 1353.0f) / 28.0f;
            setParamNormalised (param, (float) juce::jlimit (0, 1, juce::roundToInt (position)));
            downHit = {};
            break;
        }

        case Kind::PreScale:
            // Four positions spread over 0 to 1, so position 2 is stored as 0.667; paint gets it
            // back by rounding three times the value.
            setParamNormalised (param, (float) prescaleAt (pos) / 3.0f);
            downHit = {};
            break;

        default:
            pressControl (downHit, e.mods.isShiftDown() || e.mods.isRightButtonDown());
            break;
    }
}

// Works from its arguments alone, not from downHit or a mouse event. The pressed flags it sets
// affect only the drawing and stay up until releasePressFlags.
void TessaronPanel::pressControl (Hit hit, bool lastStepModifier)
{
    auto& seq = processor.sequencer;
    const int numUser = processor.numUserPresets();
    const int current = processor.currentPreset.load();

    switch (hit.kind)
    {
        case Kind::StepKey:
        {
            const int h = hit.index;
            pressedStep = h;
            const int dial = dialPosition();
            if (dial == 1 || dial == 2)
            {
                auto& version = seq.versions[dial - 1];
                if (lastStepModifier)
                {
                    // last1 counts steps from one while h counts from zero: the key with index 11
                    // makes a pattern of 12 steps, and stepLampLit then treats keys 0 to 11 as
                    // inside it.
                    version.last1.store (h + 1);
                }
                else
                {
                    const int row = juce::jlimit (0, vx::Variation::kNumRows - 1, juce::roundToInt (raw ("instr")));
                    // One read-modify-write: TAP may write into the same row
                    // from the audio thread at any moment.
                    version.rows[row].fetch_xor (1u << h);
                }
                // Set for a moved last step as well as for a changed note. CLEAR is what lowers it
                // again.
                seq.versionWritten[dial - 1].store (true);
            }
            else if (h >= vx::Sequencer::kFirstFill)
            {
                seq.chooseFill (h);
            }
            else
            {
                seq.chooseBasic (h); // waits for the end of the measure while running
            }
            repaint();
            break;
        }

        case Kind::StartStop:
            startPressed = true;
            // Just raises a request; the transport state is not changed here. The blinking in
            // paint follows transportRunning, not this click.
            processor.startStopRequest.store (true);
            repaint();
            break;

        case Kind::Tap:
            tapPressed = true;
            processor.tapRequest.store (true);
            repaint();
            break;

        case Kind::Clear:
            clearPressed = true;
            clearFlashTicks = 30;
            for (int v = 0; v < 2; ++v)
            {
                // Empties both written patterns and lowers their written flags. The pattern bank
                // is a separate array, which handleClearMenu clears.
                seq.versions[v].clear();
                seq.versionWritten[v].store (false);
            }
            processor.loadPreset (0);
            flashText = "1ST + 2ND CLEARED";
            flashTicks = 45;
            repaint();
            break;

        case Kind::PrevPreset:
            prevPressed = true;
            // Steps back one with wrap-around in a list of numUser + 401 entries counted from 0.
            // Adding the list length before taking the remainder keeps the operand from going
            // negative: with no user presets, 0 gives 400 % 401 = 400. The next button uses 402 in
            // the same way, so 400 gives 802 % 401 = 0.
            processor.loadPreset ((current + numUser + 400) % (numUser + 401));
            repaint();
            break;

        case Kind::NextPreset:
            nextPressed = true;
            processor.loadPreset ((current + numUser + 402) % (numUser + 401));
            repaint();
            break;

        case Kind::Screen:
            showPresetMenu();
            break;

        case Kind::Boom:
            if (auto* boom = processor.apvts.getParameter ("bd_boom"))
                setWithGesture (*boom, boom->getValue() > 0.5f ? 0.0f : 1.0f);
            boomPressed = true;
            repaint (478, 470, 126, 92);
            break;

        case Kind::MidiKey:
            midiPressed = true;
            // At this point the press may still become a click or a drag, so nothing is opened
            // yet. mouseDrag decides by distance, and completePress shows the menu if no drag
            // began.
            midiDragStarted = false;
            repaint (784, 104, 66, 42);
            break;

        case Kind::OutputButton:
            // The button only sinks here; completePress opens its menu on release.
            outputPressed = true;
            repaint (850, 104, 92, 42);
            break;

        case Kind::SyncButton:
            syncPressed = true;
            repaint (942, 104, 66, 42);
            break;

        case Kind::None: case Kind::Knob: case Kind::Slide: case Kind::VariationSwitch: case Kind::PreScale:
        case Kind::Power:
            break;
    }
}

void TessaronPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (downHit.kind == Kind::MidiKey)
    {
        // Up to 4 pixels of movement still pass for a click. Once the flag is set, no second drag
        // starts and the release no longer opens the menu.
        if (! midiDragStarted && e.getDistanceFromDragStart() > 4)
            startMidiDrag();
        return;
    }

    const auto* knob = knobOf (downHit);
    auto* param = paramForHit (downHit);
    if (knob == nullptr || param == nullptr)
        return;

    // Up and right turn the knob up; sideways movement counts for less.
    const float d = 0.3f * (e.position.x - downPos.x) + (downPos.y - e.position.y);

    if (knob->steps == 0)
    {
        // Moving 50 units up adds 50 / 250 = 0.2 of the travel, or about 0.04 with Shift held.
        const float travel = e.mods.isShiftDown() ? fineKnobTravel : knobTravel;
        const float value = juce::jlimit (0.0f, 1.0f, downValue + d / travel);
        // With the gesture from mouseDown still open only the value is sent; wrapping it in
        // another begin and end would nest gestures on the same parameter.
        if (param == gestureParam)
            param->setValueNotifyingHost (value);
        else
            setWithGesture (*param, value);
        repaint();
        return;
    }

    const int last = knob->steps - 1;
    // On a knob with 7 positions resting at 0.5, the start index is 3; 30 units up give floor
    // (1.36 + 0.5) = 1, so index 4 and value 0.667. The floor rounds downward movement evenly too:
    // -30 gives -1, where a plain cast would give 0.
    const int index = juce::jlimit (0, last, juce::roundToInt (downValue * (float) last)
                                                 + (int) std::floor (d / detentUnits + 0.5f));
    const float value = (float) index / (float) last;
    // Most mouse movements stay within one detent, and this keeps them from reaching the host as
    // changes.
    if (std::abs (value - param->getValue()) > 0.0001f)
        setParamNormalised (param, value);
}

void TessaronPanel::mouseUp (const juce::MouseEvent&)
{
    if (gestureParam != nullptr)
    {
        // Ended before completePress, which may open a menu or record a tempo gesture of its own.
        gestureParam->endChangeGesture();
        gestureParam = nullptr;
    }

    // A press on these buttons completes wherever the pointer is let go.
    completePress (downHit);
    downHit = {};
    releasePressFlags();
}

void TessaronPanel::completePress (Hit hit)
{
    switch (hit.kind)
    {
        case Kind::MidiKey:
            if (! midiDragStarted)
                showMidiMenu();
            break;

        case Kind::OutputButton:
            showOutputMenu();
            break;

        case Kind::SyncButton:
        {
            // Another thread may change dawSync between the load and the exchange. A failed
            // exchange reloads was, so after the loop it holds the value that was really flipped,
            // and the tempo and message below agree with it.
            bool was = processor.dawSync.load();
            while (! processor.dawSync.compare_exchange_weak (was, ! was)) {}
            const bool on = ! was;
            // Forgets the tempo last taken from the host, so the comparison below starts from 0
            // and the present host tempo counts as new.
            processor.mirroredTempo.store (0.0f);

            auto* tempo = processor.apvts.getParameter ("tempo");
            if (! on)
            {
                if (tempo != nullptr)
                    setWithGesture (*tempo, tempo->convertTo0to1 (juce::jlimit (minTempo, maxTempo, processor.presetTempo.load())));
            }
            else
            {
                const float host = processor.hostTempo.load();
                // A host tempo of zero or less is skipped, leaving the tempo knob alone. The
                // unclamped figure is remembered: at 250 BPM the mirror holds 250 while the
                // parameter gets 200.
                if (host > 0.0f && std::abs (host - processor.mirroredTempo.load()) >= 0.005f)
                {
                    processor.mirroredTempo.store (host);
                    // A difference within 0.05 BPM is not worth a recorded change in the host.
                    if (tempo != nullptr && std::abs (raw ("tempo") - host) > 0.05f)
                        setWithGesture (*tempo, tempo->convertTo0to1 (juce::jlimit (minTempo, maxTempo, host)));
                }
            }
            flashText = on ? "SYNC: DAW TEMPO" : "SYNC OFF: PRESET TEMPO";
            flashTicks = 60;
            break;
        }

        default:
            break;
    }
}

void TessaronPanel::releasePressFlags()
{
    // No key has the index -1, so this releases whichever step key was held.
    pressedStep = -1;
    outputPressed = syncPressed = boomPressed = midiPressed = false;
    startPressed = tapPressed = clearPressed = prevPressed = nextPressed = false;
    repaint();
}

void TessaronPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto hit = hitTest (e.position);
    if (hit.kind != Kind::Knob)
        return;
    if (auto* param = paramForHit (hit))
        setParamNormalised (param, param->getDefaultValue());
}

void TessaronPanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto hit = hitTest (e.position);
    auto* param = paramForHit (hit);
    if (knobOf (hit) == nullptr || param == nullptr)
        return;

    // One step per wheel event, however far the wheel says it went: the
    // detents of a wheel and of a trackpad then feel the same.
    const float amount = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
    const float step = wheelStep (hit.index, e.mods.isShiftDown());
    setParamNormalised (param, param->getValue() + (amount > 0.0f ? step : -step));
}

float TessaronPanel::wheelStep (int index, bool shift)
{
    // Tuning knobs move a semitone of their +-24, TEMPO 1 BPM (0.1 with
    // Shift) of its 20 to 200, the dials one detent.
    if (isTuningKnob (index))
        return 1.0f / 48.0f;
    if (index == VxGeo::tempoKnob)
        return shift ? 1.0f / 1800.0f : 1.0f / 180.0f;
    // A dial with 7 positions moves by 1/6. The test for more than one step also keeps the divisor
    // from being zero.
    if (juce::isPositiveAndBelow (index, VxGeo::numKnobs) && VxGeo::knobs[index].steps > 1)
        return 1.0f / (float) (VxGeo::knobs[index].steps - 1);
    return 0.02f;
}

//==============================================================================
juce::String TessaronPanel::getTooltip()
{
    return tooltipFor (hitTest (lastMouse));
}

juce::String TessaronPanel::tooltipFor (Hit hit)
{
    // The two long texts have to be tried before the general name-and-value answer below, which
    // would otherwise take these knobs as well.
    if (hit.kind == Kind::Knob && hit.index == VxGeo::fillKnob)
        if (auto* p = paramForHit (hit))
            return "AUTO FILL IN (MANUAL, 16, 12, 8, 4, 2): plays the INTRO/FILL IN pattern as every Nth measure. "
                   "MANUAL = only when you press TAP. Now: "
                 + p->getCurrentValueAsText();

    if (hit.kind == Kind::Knob && hit.index == VxGeo::shuffleKnob)
        if (auto* p = paramForHit (hit))
            return "SHUFFLE (0 to 6): every second step plays later by that many twelfths of a step; "
                   "4 is the triplet feel. No effect at the triplet pre-scales (1/16 and 1/8 triplet). Now: "
                 + p->getCurrentValueAsText();

    if (auto* p = paramForHit (hit))
        return p->getName (64) + ": " + p->getCurrentValueAsText();

    // From here on the hit has no parameter to describe, so the text depends on the control and,
    // for the step keys and TAP, on the dial.
    const int m = dialPosition();
    switch (hit.kind)
    {
        case Kind::StepKey:
            if (m == 1 || m == 2)
                return juce::String (modeLabels[m]) + " - step " + juce::String (hit.index + 1)
                     + ": click to set / clear the selected instrument. Shift- or right-click: last step";
            // Indices 12 to 15 are numbered 1 to 4 for the user.
            if (hit.index >= 12)
                return "Intro / fill in " + juce::String (hit.index - 11);
            return "Basic rhythm " + juce::String (hit.index + 1) + " (a new rhythm starts at the end of the measure)";
        case Kind::StartStop:
            return "START / STOP. In your DAW the rhythm follows the song position while the transport plays.";
        case Kind::Tap:
            return m == 0 ? "TAP: stopped = intro set, playing = fill-in trigger"
                          : "TAP: write the selected instrument on the current step (real-time)";
        case Kind::Clear:
            return "CLEAR: erases your 1st and 2nd patterns, turns the dial to PLAY and loads INIT";
        case Kind::PrevPreset:
            return "Previous preset";
        case Kind::NextPreset:
            return "Next preset";
        case Kind::Screen:
            return "Click for the preset list (100 rhythms by style, your own presets, Save preset...). "
                   "A preset loads into the selected rhythm and fill-in";
        case Kind::Boom:
            return "BOOM: a harder, deeper bass drum - bigger pitch drop, more click, driven into saturation. Lit = on";
        case Kind::MidiKey:
            return "MIDI: drag me onto a track or clip slot in your DAW to drop this pattern in as a MIDI clip. "
                   "Click to choose PLAY / 1st / 2nd / all three, or save a .mid file";
        case Kind::OutputButton:
            return "OUTPUT: send each sound to the main output or its own output (switch the outputs on in your DAW), "
                   "mute sounds";
        case Kind::SyncButton:
            return "SYNC: follow the DAW (its tempo, Play and Stop). Off: the machine runs on its own at the preset's tempo";
        case Kind::None: case Kind::Knob: case Kind::Slide: case Kind::VariationSwitch: case Kind::PreScale:
        case Kind::Power:
            break;
    }
    return {};
}

//==============================================================================
std::function<void (int)> TessaronPanel::weakCallback (TessaronPanel& panel, void (TessaronPanel::*handler) (int))
{
    // The menus answer asynchronously, possibly after the editor has been closed. The safe pointer
    // turns null when the panel is deleted, and the answer is then dropped.
    return [safe = juce::Component::SafePointer<TessaronPanel> (&panel), handler] (int result)
    {
        if (auto* p = safe.getComponent())
            (p->*handler) (result);
    };
}

void TessaronPanel::presentMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                                 std::function<void (int)> answer)
{
    // A presenter that has been set takes the place of the on-screen menu and receives the same
    // answer function to call with the chosen id.
    if (menuPresenter)
        menuPresenter (menu, options, std::move (answer));
    else
        menu.showMenuAsync (options, std::move (answer));
}

juce::PopupMenu TessaronPanel::buildClearMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "Clear all 16 patterns");
    return menu;
}

void TessaronPanel::handleClearMenu (int result)
{
    // JUCE reports 0 for a menu dismissed without a choice, which is why the item ids start at 1.
    if (result != 1)
        return;
    // Clears each variation in the bank. The written 1st and 2nd patterns are held in seq.versions
    // and stay as they are.
    for (auto& slot : processor.sequencer.patterns)
        for (auto& variation : slot)
            variation.clear();
    flashText = "ALL PATTERNS CLEARED";
    flashTicks = 45;
    repaint();
}
