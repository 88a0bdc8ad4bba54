// SPDX-License-Identifier: AGPL-3.0-or-later
// Playing the panel from the keyboard. A click on a control gives it the
// keyboard focus; Tab and Shift+Tab walk the controls in panel order; the
// arrows, Page Up/Down, Home and End turn the focused knob or set the focused
// switch as the wheel and the detents do (Shift for fine steps on continuous
// knobs); Space and Return press the focused key or button; Escape gives the
// keys back to the host. Nothing on the panel takes the focus by itself, so
// while no control holds it every key reaches the host, which may use Space
// for its own transport.
#include "Panel.h"
#include "PanelStyle.h"

namespace
{
using Hit = TessaronPanel::Hit;
using Kind = Hit::Kind;

// The keyboard's way round the panel: the controls in panel order, from the
// last back to the first, and no default control, so that the focus stays
// with the host until the user clicks a control.
class PanelTraverser final : public juce::ComponentTraverser
{
public:
    explicit PanelTraverser (std::vector<juce::Component*> inOrder) : controls (std::move (inOrder)) {}

    juce::Component* getDefaultComponent (juce::Component*) override { return nullptr; }
    juce::Component* getNextComponent (juce::Component* current) override { return step (current, 1); }
    juce::Component* getPreviousComponent (juce::Component* current) override { return step (current, -1); }
    std::vector<juce::Component*> getAllComponents (juce::Component*) override { return controls; }

private:
    juce::Component* step (juce::Component* current, int by) const
    {
        const auto it = std::find (controls.begin(), controls.end(), current);
        if (it == controls.end())
            return nullptr;
        const int n = (int) controls.size();
        return controls[(size_t) (((int) (it - controls.begin()) + by + n) % n)];
    }

    std::vector<juce::Component*> controls;
};

// Page Up and Page Down on continuous knobs: an octave on the tuning knobs,
// 10 BPM on TEMPO, a tenth of the travel on the others.
float pageStep (int knob)
{
    if (TessaronPanel::isTuningKnob (knob))
        return 12.0f / 48.0f;
    if (knob == VxGeo::tempoKnob)
        return 10.0f / 180.0f;
    return 0.1f;
}
} // namespace

//==============================================================================
std::unique_ptr<juce::ComponentTraverser> TessaronPanel::createKeyboardFocusTraverser()
{
    std::vector<juce::Component*> controls;
    for (size_t i = 0; i < controlsInPanelOrder().size() && i < accessChildren.size(); ++i)
        controls.push_back (accessChildren[i].get());
    return std::make_unique<PanelTraverser> (std::move (controls));
}

void TessaronPanel::focusControl (Hit hit)
{
    const int place = controlOrder (hit);
    if (juce::isPositiveAndBelow (place, (int) accessChildren.size()))
        accessChildren[(size_t) place]->grabKeyboardFocus();
    else if (hasKeyboardFocus (true))
        giveAwayKeyboardFocus();
}

bool TessaronPanel::controlKeyPressed (Hit hit, const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Keys held with Ctrl, Alt or Cmd are the host's shortcuts.
    if (mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    const int place = controlOrder (hit);
    const int code = key.getKeyCode();
    const bool shift = mods.isShiftDown();

    if (code == juce::KeyPress::tabKey && juce::isPositiveAndBelow (place, (int) accessChildren.size()))
    {
        accessChildren[(size_t) place]->moveKeyboardFocusToSibling (! shift);
        return true;
    }
    if (code == juce::KeyPress::escapeKey)
    {
        giveAwayKeyboardFocus();
        return true;
    }
    if (code == juce::KeyPress::spaceKey || code == juce::KeyPress::returnKey)
        return activateControl (hit, shift);
    if (code == juce::KeyPress::homeKey || code == juce::KeyPress::endKey)
        return setControlToEnd (hit, code == juce::KeyPress::endKey);

    int direction = 0;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey || code == juce::KeyPress::pageUpKey)
        direction = 1;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey || code == juce::KeyPress::pageDownKey)
        direction = -1;
    if (direction == 0)
        return false;

    // The PRE-SCALE lever's positions run down the panel: Up lifts it.
    if (hit.kind == Kind::PreScale && code != juce::KeyPress::rightKey && code != juce::KeyPress::leftKey)
        direction = -direction;
    const bool page = code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey;
    return moveControl (hit, direction, shift, page);
}

bool TessaronPanel::moveControl (Hit hit, int direction, bool fine, bool page)
{
    auto* param = hit.kind == Kind::Boom ? processor.apvts.getParameter ("bd_boom") : paramForHit (hit);
    if (param == nullptr || direction == 0)
        return false;

    const float now = param->getValue();
    float target;
    if (hit.kind == Kind::Knob && VxGeo::knobs[hit.index].steps == 0)
    {
        // Continuous knobs step as the wheel does, a tenth of that with Shift;
        // the tuning knobs only know whole semitones.
        float step = wheelStep (hit.index, false);
        if (page)
            step = pageStep (hit.index);
        else if (fine && ! isTuningKnob (hit.index))
            step *= 0.1f;
        target = juce::jlimit (0.0f, 1.0f, now + (float) direction * step);
    }
    else
    {
        // Dials and switches: one detent, Page included.
        const int last = hit.kind == Kind::Knob ? VxGeo::knobs[hit.index].steps - 1
                                                : juce::jmax (1, param->getNumSteps() - 1);
        const int index = juce::jlimit (0, last, juce::roundToInt (now * (float) last) + direction);
        target = (float) index / (float) last;
    }

    // At the end of the travel the key is used but writes nothing.
    if (std::abs (target - now) > 1.0e-6f)
        setParamNormalised (param, target);
    return true;
}

bool TessaronPanel::setControlToEnd (Hit hit, bool last)
{
    auto* param = hit.kind == Kind::Boom ? processor.apvts.getParameter ("bd_boom") : paramForHit (hit);
    if (param == nullptr)
        return false;
    if (std::abs (param->getValue() - (last ? 1.0f : 0.0f)) > 1.0e-6f)
        setParamNormalised (param, last ? 1.0f : 0.0f);
    return true;
}

bool TessaronPanel::activateControl (Hit hit, bool lastStepModifier)
{
    switch (hit.kind)
    {
        case Kind::None:
        case Kind::Knob:
        case Kind::PreScale:
            return false;

        case Kind::Slide:
        case Kind::Power:
        case Kind::VariationSwitch:
        {
            auto* param = paramForHit (hit);
            if (param == nullptr)
                return false;
            setParamNormalised (param, param->getValue() > 0.5f ? 0.0f : 1.0f);
            return true;
        }

        case Kind::StepKey: case Kind::StartStop: case Kind::Tap: case Kind::Clear: case Kind::PrevPreset:
        case Kind::NextPreset: case Kind::Screen: case Kind::Boom: case Kind::MidiKey: case Kind::OutputButton:
        case Kind::SyncButton:
            break;
    }

    // A press and its release at once; the key shows pressed for a moment,
    // unless the mouse holds a press of its own by then.
    pressControl (hit, lastStepModifier);
    completePress (hit);
    juce::Timer::callAfterDelay (150, [safe = juce::Component::SafePointer<TessaronPanel> (this)]
    {
        if (auto* panel = safe.getComponent())
            if (panel->downHit.kind == Kind::None)
                panel->releasePressFlags();
    });
    return true;
}
