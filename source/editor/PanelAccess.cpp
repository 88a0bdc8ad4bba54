// SPDX-License-Identifier: AGPL-3.0-or-later
// The panel for screen readers: every control as an accessible element with
// its role, its name, its value as the host shows it and the actions that
// apply, and the displays with their text. The elements are child components
// of the panel, one per control, that draw nothing and let the mouse through;
// the same children hold the keyboard focus (PanelKeys.cpp) and set the order
// in which the keyboard and a screen reader visit the controls.
#include "Panel.h"
#include "PanelStyle.h"

namespace
{
using Hit = TessaronPanel::Hit;
using Kind = Hit::Kind;

// The reading order: a control belongs to the row its centre falls in, the
// rows run top to bottom and each is read left to right. A row starts at each
// of these heights: the dials beside the level knobs, the CLEAR key beside the
// tone knobs, AUTO FILL IN beside the decay knobs and the sound switches,
// TEMPO and MASTER VOLUME, the VARIATION and PRE-SCALE switches, the keys.
constexpr float rowStarts[] = { 200.0f, 300.0f, 380.0f, 470.0f, 620.0f, 760.0f };

// The result counts the row starts at or above y, so it runs from 0 (above 200) to 6 (760 and
// below). A height equal to a start belongs to the row that begins there. CLEAR, centred at y 351,
// passes 200 and 300 and gets row 2.
int rowOf (float y)
{
    int row = 0;
    for (float start : rowStarts)
        row += y >= start ? 1 : 0;
    return row;
}

// The keys, buttons and switches that the geometry tables do not place, as
// the panel draws them.
struct Cap
{
    Kind kind;
    // Tells apart controls of the same kind, such as the two VARIATION switches; kind and index
    // together are the key that controlBounds looks up.
    int index;
    // The cap as drawn. controlBounds adds 3 pixels on each side, so the 56 by 52 power key gets
    // bounds of 62 by 58.
    juce::Rectangle<float> area;
};
// Each entry does two jobs: controlsInPanelOrder makes one control of it and controlBounds takes
// its area from it. A kind handled by neither this table nor the geometry tables gets no element
// and empty bounds. The order of entries matters only as a tie-break in the sort.
const Cap caps[] = {
    { Kind::Power, 0, { 150.0f, 111.0f, 56.0f, 52.0f } },
    { Kind::PrevPreset, 0, { 374.0f, 108.0f, 32.0f, 34.0f } },
    { Kind::Screen, 0, { 404.5f, 83.5f, 303.0f, 83.0f } },
    { Kind::NextPreset, 0, { 706.0f, 108.0f, 32.0f, 34.0f } },
    { Kind::MidiKey, 0, { 788.0f, 108.0f, 58.0f, 34.0f } },
    { Kind::OutputButton, 0, { 854.0f, 108.0f, 84.0f, 34.0f } },
    { Kind::SyncButton, 0, { 946.0f, 108.0f, 58.0f, 34.0f } },
    { Kind::Clear, 0, { 137.0f, 336.0f, 90.0f, 30.0f } },
    { Kind::Boom, 0, { 508.0f, 500.0f, 66.0f, 32.0f } },
    { Kind::VariationSwitch, 0, { 173.0f, 669.0f, 64.0f, 25.0f } },
    { Kind::VariationSwitch, 1, { 1341.0f, 669.0f, 52.0f, 25.0f } },
    { Kind::PreScale, 0, { 333.0f, 659.0f, 36.0f, 83.0f } },
    { Kind::StartStop, 0, { 148.0f, 778.0f, 120.0f, 74.0f } },
    { Kind::Tap, 0, { 1339.0f, 783.0f, 60.0f, 64.0f } },
};

// How a control presents itself to a screen reader.
enum class Shape { slider, combo, toggle, button };

// The shape decides the rest of what ControlHandler offers: its role, whether it has press and
// toggle actions, and whether its value can be set or only read.
Shape shapeOf (Hit hit)
{
    switch (hit.kind)
    {
        case Kind::Knob:
            // A dial with detents is a combo; a continuous knob has 0 steps and becomes a slider.
            // The index is used unchecked, so the hit must name an existing knob.
            return VxGeo::knobs[hit.index].steps > 1 ? Shape::combo : Shape::slider;
        case Kind::VariationSwitch: case Kind::PreScale:
            return Shape::combo;
        case Kind::Slide: case Kind::Power: case Kind::Boom: case Kind::SyncButton:
            return Shape::toggle;
        case Kind::None: case Kind::StepKey: case Kind::StartStop: case Kind::Tap: case Kind::Clear:
        case Kind::PrevPreset: case Kind::NextPreset: case Kind::Screen: case Kind::MidiKey: case Kind::OutputButton:
            break;
    }
    return Shape::button;
}

juce::AccessibilityRole roleOf (Shape shape)
{
    switch (shape)
    {
        case Shape::slider: return juce::AccessibilityRole::slider;
        case Shape::combo:  return juce::AccessibilityRole::comboBox;
        case Shape::toggle: return juce::AccessibilityRole::toggleButton;
        case Shape::button: break;
    }
    return juce::AccessibilityRole::button;
}

// Whether a button has a state worth reading out beside its name.
bool hasStateText (Hit hit)
{
    // Toggles need no mention here, as interfacesFor gives them a StateText by their shape. A kind
    // added here also needs a case in controlValueText, or its state reads as an empty string.
    return hit.kind == Kind::StepKey || hit.kind == Kind::StartStop || hit.kind == Kind::Screen;
}

// A knob or switch's parameter as a value: normalised 0 to 1, moved by the
// same step as one key press, set through the panel like every other write.
class ParameterValue final : public juce::AccessibilityValueInterface
{
public:
    // Holds references only, so the panel and the parameter must outlive this object. The step is
    // normalised, as stepOf returns it.
    ParameterValue (TessaronPanel& p, juce::RangedAudioParameter& param, double step)
        : panel (p), parameter (param), interval (step) {}

    bool isReadOnly() const override { return false; }
    double getCurrentValue() const override { return parameter.getValue(); }
    juce::String getCurrentValueAsString() const override { return parameter.getCurrentValueAsText(); }
    void setValue (double v) override { panel.setParamNormalised (&parameter, (float) v); }
    void setValueAsString (const juce::String& text) override
    {
        // getValueForText turns the spoken or typed text into a normalised value, so it can take
        // the same write path as setValue.
        panel.setParamNormalised (&parameter, parameter.getValueForText (text));
    }
    // The interval is a fraction of the whole travel: a switch with three positions reports 0.5.
    AccessibleValueRange getRange() const override { return { { 0.0, 1.0 }, interval }; }

private:
    TessaronPanel& panel;
    juce::RangedAudioParameter& parameter;
    const double interval;
};

// What a toggle, a stateful button or a display reads out; not settable.
class StateText final : public juce::AccessibilityTextValueInterface
{
public:
    // Keeps the function rather than a string, so each query reads the state as it is at that
    // moment.
    explicit StateText (std::function<juce::String()> read) : text (std::move (read)) {}
    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return text(); }
    void setValueAsString (const juce::String&) override {}

private:
    std::function<juce::String()> text;
};

juce::RangedAudioParameter* parameterOf (TessaronPanel& panel, Hit hit)
{
    // BOOM is fetched by its parameter ID before the general lookup, as moveControl and
    // setControlToEnd also do. The result can be null, and callers must test it.
    if (hit.kind == Kind::Boom)
        return panel.processor.apvts.getParameter ("bd_boom");
    return panel.paramForHit (hit);
}

// One normalised step of a knob or switch, as the arrow keys move it.
double stepOf (Hit hit, const juce::RangedAudioParameter& parameter)
{
    // The coarse wheel step, which is also what moveControl uses for an arrow key on a continuous
    // knob without Shift.
    if (hit.kind == Kind::Knob)
        return TessaronPanel::wheelStep (hit.index, false);
    // N positions have N - 1 gaps between them: two positions give 1.0, three give 0.5. The jmax
    // keeps the divisor at 1 or more for a parameter that reports a single step.
    return 1.0 / juce::jmax (1, parameter.getNumSteps() - 1);
}
} // namespace

//==============================================================================
// One control: takes the keys while focused and speaks for the control.
class TessaronPanel::ControlProxy final : public juce::Component
{
public:
    // The place is the control's index in controlsInPanelOrder and also this proxy's index in
    // accessChildren. focusControl and the Tab handling depend on the two being equal.
    ControlProxy (TessaronPanel& owner, Hit h, int placeInOrder) : panel (owner), hit (h), place (placeInOrder)
    {
        // Neither this component nor any child of it takes clicks, so they reach the panel
        // underneath, which does the mouse handling.
        setInterceptsMouseClicks (false, false);
        setWantsKeyboardFocus (true);
        setMouseClickGrabsKeyboardFocus (false);
        // JUCE reads an explicit order of 0 as "none set", so the places, which start at 0, are
        // moved up by one.
        setExplicitFocusOrder (place + 1);
        // Rounds outward to whole pixels: a slide switch from y 415.5 to 453.5 gets a child from
        // 415 to 454.
        setBounds (controlBounds (hit).getSmallestIntegerContainer());
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        // Returning false lets JUCE offer the key to the parent components and then the host; this
        // is how unused keys and shortcuts get through.
        if (! panel.controlKeyPressed (hit, key))
            return false;
        // The event follows any key the panel used, including one that left the value unchanged,
        // such as an arrow at the end of the travel. The handler may be null, hence the test.
        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
        return true;
    }

    void focusGained (FocusChangeType) override { showFocus (place); }
    void focusLost (FocusChangeType) override
    {
        // Clears the mark only if it is still this control's. If another control has already
        // claimed it, clearing here would remove that control's ring.
        if (panel.focusedControl == place)
            showFocus (-1);
    }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void showFocus (int newPlace)
    {
        const auto& order = controlsInPanelOrder();
        // Repaints the old and the new ring area, so it must run before focusedControl is
        // overwritten below. A place of -1 fails the range test and is skipped. The ring's 4.5
        // pixel stroke reaches 2.25 pixels beyond the bounds, which the margin of 6 covers.
        for (int p : { panel.focusedControl, newPlace })
            if (juce::isPositiveAndBelow (p, (int) order.size()))
                panel.repaint (controlBounds (order[(size_t) p]).expanded (6.0f).getSmallestIntegerContainer());
        // drawFocusRing reads this when the repaint arrives.
        panel.focusedControl = newPlace;
    }

    TessaronPanel& panel;
    const Hit hit;
    const int place;
};

namespace
{
// Role, actions and value interface are fixed at construction from the control's shape, while
// title, help and checked state are asked of the panel on each query.
class ControlHandler final : public juce::AccessibilityHandler
{
public:
    // The base class is built before the members panel and hit, so the helpers that feed it are
    // static and take the constructor's arguments instead.
    ControlHandler (juce::Component& proxy, TessaronPanel& p, Hit h)
        : juce::AccessibilityHandler (proxy, roleOf (shapeOf (h)), actionsFor (p, h), interfacesFor (p, h)),
          panel (p), hit (h)
    {
    }

    juce::String getTitle() const override { return panel.controlTitle (hit); }
    juce::String getHelp() const override { return panel.tooltipFor (hit); }

    juce::AccessibleState getCurrentState() const override
    {
        // Starts from the base state so that the focus flags JUCE works out are kept; only the
        // checkable and checked flags are added.
        auto state = juce::AccessibilityHandler::getCurrentState();
        if (shapeOf (hit) != Shape::toggle)
            return state;
        state = state.withCheckable();
        // DAW sync is a flag on the processor, read directly; for the other toggles this first
        // value is replaced by the parameter's.
        bool on = panel.processor.dawSync.load();
        if (hit.kind != Kind::SyncButton)
        {
            auto* param = parameterOf (panel, hit);
            // Above the halfway point counts as on, the same threshold activateControl uses when
            // it flips a switch. A missing parameter reads as off.
            on = param != nullptr && param->getValue() > 0.5f;
        }
        return on ? state.withChecked() : state;
    }

private:
    static juce::AccessibilityActions actionsFor (TessaronPanel& panel, Hit hit)
    {
        juce::AccessibilityActions actions;
        const auto shape = shapeOf (hit);
        if (shape == Shape::slider || shape == Shape::combo)
            return actions; // moved through the value
        // Runs the same path as Space or Return without Shift. The hit is copied, but the panel is
        // held by reference and must outlive the actions.
        auto activate = [&panel, hit] { panel.activateControl (hit, false); };
        actions.addAction (juce::AccessibilityActionType::press, activate);
        // Both actions can share one function because activating a toggle flips it.
        if (shape == Shape::toggle)
            actions.addAction (juce::AccessibilityActionType::toggle, activate);
        return actions;
    }

    static Interfaces interfacesFor (TessaronPanel& panel, Hit hit)
    {
        const auto shape = shapeOf (hit);
        // Without a parameter there is no ParameterValue to build; the code falls through and the
        // control ends up with no value interface.
        if (shape == Shape::slider || shape == Shape::combo)
            if (auto* param = parameterOf (panel, hit))
                return { std::make_unique<ParameterValue> (panel, *param, stepOf (hit, *param)) };
        if (shape == Shape::toggle || hasStateText (hit))
            return { std::make_unique<StateText> ([&panel, hit] { return panel.controlValueText (hit); }) };
        return {};
    }

    TessaronPanel& panel;
    const Hit hit;
};

// A mini screen: its text, read-only. Not a control, so it takes no keys.
class MiniScreen final : public juce::Component
{
public:
    // Does not ask for the keyboard focus, unlike ControlProxy, and its order number places it
    // after the controls.
    MiniScreen (TessaronPanel& owner, int screenIndex, int order) : panel (owner), index (screenIndex)
    {
        setInterceptsMouseClicks (false, false);
        setExplicitFocusOrder (order);
        const float cx = VxGeo::miniScreens[index][0], cy = VxGeo::miniScreens[index][1];
        // The box is centred on the table's point and then rounded outward: a centre at y 200
        // spans 189.5 to 210.5 and becomes 189 to 211.
        setBounds (juce::Rectangle<float> (cx - 27.0f, cy - 10.5f, 54.0f, 21.0f).getSmallestIntegerContainer());
    }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        struct Handler final : juce::AccessibilityHandler
        {
            // The component owns its accessibility handler, so the reference to the screen held
            // here and in the lambda stays valid.
            Handler (MiniScreen& s)
                : juce::AccessibilityHandler (s, juce::AccessibilityRole::staticText, {},
                                              { std::make_unique<StateText> ([&s] { return s.text(); }) }),
                  screen (s) {}
            juce::String getTitle() const override { return screen.title(); }
            MiniScreen& screen;
        };
        return std::make_unique<Handler> (*this);
    }

    juce::String title() const
    {
        const char* id = TessaronPanel::miniScreenParam (index);
        // A screen for which miniScreenParam gives no ID is named after the tempo parameter.
        auto* p = panel.processor.apvts.getParameter (id != nullptr ? id : "tempo");
        return (p != nullptr ? p->getName (64) : juce::String()) + " Display";
    }

    juce::String text() const
    {
        // The pointer is used without a test, so a parameter with the ID "power" must exist.
        return panel.processor.apvts.getRawParameterValue ("power")->load() > 0.5f ? panel.miniScreenText (index)
                                                                                   : juce::String ("Off");
    }

private:
    TessaronPanel& panel;
    const int index;
};
} // namespace

// Defined down here because it needs the complete ControlHandler, which comes after ControlProxy.
std::unique_ptr<juce::AccessibilityHandler> TessaronPanel::ControlProxy::createAccessibilityHandler()
{
    return std::make_unique<ControlHandler> (*this, panel, hit);
}

//==============================================================================
const std::vector<TessaronPanel::Hit>& TessaronPanel::controlsInPanelOrder()
{
    // Built on the first call and then shared by all panels. That works because it depends on
    // fixed geometry alone, and it keeps the returned reference and every place number stable.
    static const std::vector<Hit> order = []
    {
        std::vector<Hit> all;
        for (int i = 0; i < VxGeo::numKnobs; ++i)
            all.push_back ({ Kind::Knob, i });
        for (int i = 0; i < VxGeo::numSlides; ++i)
            all.push_back ({ Kind::Slide, i });
        for (int i = 0; i < 16; ++i)
            all.push_back ({ Kind::StepKey, i });
        for (const auto& cap : caps)
            all.push_back ({ cap.kind, cap.index });

        // Controls with the same row and x keep the order they were added in: knobs, slides, step
        // keys, caps.
        std::stable_sort (all.begin(), all.end(), [] (Hit a, Hit b)
        {
            const auto ca = controlBounds (a).getCentre(), cb = controlBounds (b).getCentre();
            const int ra = rowOf (ca.y), rb = rowOf (cb.y);
            // Row first, then x. The first VARIATION switch, PRE-SCALE and the second VARIATION
            // switch all fall in row 5 with centres at x 205, 351 and 1367, so they are read in
            // that order.
            return ra != rb ? ra < rb : ca.x < cb.x;
        });
        return all;
    }();
    return order;
}

int TessaronPanel::controlOrder (Hit hit)
{
    const auto& order = controlsInPanelOrder();
    const auto it = std::find (order.begin(), order.end(), hit);
    // The result is -1 for a hit that is no control, such as Kind::None; callers range-test the
    // place before they index with it.
    return it == order.end() ? -1 : (int) (it - order.begin());
}

// One source for the sort order, the child bounds and the focus ring, so a change here moves all
// three. An unknown kind or an index out of range gives an empty rectangle.
juce::Rectangle<float> TessaronPanel::controlBounds (Hit hit)
{
    switch (hit.kind)
    {
        case Kind::Knob:
            if (juce::isPositiveAndBelow (hit.index, VxGeo::numKnobs))
            {
                const auto& k = VxGeo::knobs[hit.index];
                // Leaves 5 pixels around the knob: a radius of 30 gives a square of 70.
                const float r = (float) k.radius + 5.0f;
                return { (float) k.x - r, (float) k.y - r, 2.0f * r, 2.0f * r };
            }
            break;
        case Kind::Slide:
            if (juce::isPositiveAndBelow (hit.index, VxGeo::numSlides))
                return { (float) VxGeo::slides[hit.index].x - 12.0f, 415.5f, 24.0f, 38.0f };
            break;
        case Kind::StepKey:
            if (juce::isPositiveAndBelow (hit.index, 16))
                return { (float) VxGeo::stepX[hit.index] - 25.0f, 768.0f, 50.0f, 88.0f };
            break;
        default:
            // Kind::None also comes this way, matches no cap and ends with the empty rectangle.
            for (const auto& cap : caps)
                if (cap.kind == hit.kind && cap.index == hit.index)
                    return cap.area.expanded (3.0f);
            break;
    }
    return {};
}

//==============================================================================
juce::String TessaronPanel::controlTitle (Hit hit) const
{
    if (hit.kind == Kind::Boom)
        if (auto* boom = processor.apvts.getParameter ("bd_boom"))
            return boom->getName (64);
    // A control with a parameter takes the host's name for it; the fixed names below serve the
    // others.
    if (auto* p = paramForHit (hit))
        return p->getName (64);

    switch (hit.kind)
    {
        case Kind::StepKey:      return "Step " + juce::String (hit.index + 1);
        case Kind::StartStop:    return "Start/Stop";
        case Kind::Tap:          return "Tap";
        case Kind::Clear:        return "Pattern Clear";
        case Kind::PrevPreset:   return "Previous Preset";
        case Kind::NextPreset:   return "Next Preset";
        case Kind::Screen:       return "Preset Display";
        case Kind::MidiKey:      return "MIDI Clip";
        case Kind::OutputButton: return "Output Routing";
        case Kind::SyncButton:   return "DAW Sync";
        case Kind::None: case Kind::Knob: case Kind::Slide: case Kind::VariationSwitch: case Kind::PreScale:
        case Kind::Power: case Kind::Boom:
            break;
    }
    // Kinds that normally have a parameter arrive here only if the lookup failed, and then have an
    // empty title.
    return {};
}

juce::String TessaronPanel::controlValueText (Hit hit) const
{
    if (hit.kind == Kind::Boom)
        if (auto* boom = processor.apvts.getParameter ("bd_boom"))
            return boom->getCurrentValueAsText();
    if (auto* p = paramForHit (hit))
        return p->getCurrentValueAsText();

    const auto& seq = processor.sequencer;
    switch (hit.kind)
    {
        case Kind::StepKey:
        {
            // The dial decides what the step keys mean: positions 1 and 2 show the steps of
            // versions 0 and 1, and other positions show the rhythm and fill-in choice.
            const int h = hit.index, dial = dialPosition();
            if (dial == 1 || dial == 2)
            {
                // Writing: the step of the selected instrument in that version.
                const auto& version = seq.versions[dial - 1];
                // Read once so that both tests below agree. It counts from 1 while h counts from
                // 0: with a value of 12, key index 11 is the last step and index 12 lies after it.
                const int last = version.last1.load();
                if (h >= last)
                    return "After the last step";
                // The instrument parameter is rounded and held within the rows, so isSet never
                // gets a row out of range.
                const int row = juce::jlimit (0, vx::Variation::kNumRows - 1, juce::roundToInt (raw ("instr")));
                return juce::String (version.isSet (row, h) ? "Set" : "Empty") + (h + 1 == last ? ", last step" : "");
            }
            // Fill-ins have numbers of their own: index 12 would read as number 1.
            if (h >= vx::Sequencer::kFirstFill)
                return "Intro/fill in " + juce::String (h - 11) + (h == seq.selectedFill.load() ? ", selected" : "");
            const juce::String name = "Basic rhythm " + juce::String (h + 1);
            // A waiting rhythm is announced before the selected one.
            if (h == seq.pendingBasic.load())
                return name + ", next";
            // "Selected" is left out while a rhythm is pending, and a negative pending value means
            // none. With 2 selected and 5 pending, key index 5 reads "Basic rhythm 6, next" and
            // key index 2 just "Basic rhythm 3".
            return name + (h == seq.selectedBasic.load() && seq.pendingBasic.load() < 0 ? ", selected" : "");
        }
        case Kind::StartStop:  return processor.transportRunning.load() ? "Playing" : "Stopped";
        case Kind::Screen:     return screenText();
        case Kind::SyncButton: return processor.dawSync.load() ? "On" : "Off";
        case Kind::None: case Kind::Knob: case Kind::Slide: case Kind::VariationSwitch: case Kind::PreScale:
        case Kind::Power: case Kind::Tap: case Kind::Clear: case Kind::PrevPreset: case Kind::NextPreset:
        case Kind::Boom: case Kind::MidiKey: case Kind::OutputButton:
            break;
    }
    return {};
}

juce::String TessaronPanel::screenText() const
{
    if (! powerOn())
        return "Off";
    // The lines as read aloud: the runs of spaces that line them up go.
    juce::StringArray lines;
    for (const auto& line : { titleLine(), presetLine(), statusLine() })
    {
        // Runs of spaces yield empty tokens, which are dropped before the words are joined by
        // single spaces. The empty last argument means quote marks get no special treatment.
        auto words = juce::StringArray::fromTokens (line, " ", "");
        words.removeEmptyStrings();
        lines.add (words.joinIntoString (" "));
    }
    return lines.joinIntoString (", ");
}

//==============================================================================
void TessaronPanel::createAccessChildren()
{
    setTitle ("Tessaron");
    // Makes Tab travel stay within the panel, using the traverser from
    // createKeyboardFocusTraverser.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setMouseClickGrabsKeyboardFocus (false);

    const auto& order = controlsInPanelOrder();
    // Controls must go in first and in this order, since a place is used directly as an index into
    // accessChildren. Nothing is cleared beforehand, so a second call would add a second set.
    for (size_t i = 0; i < order.size(); ++i)
        accessChildren.push_back (std::make_unique<ControlProxy> (*this, order[i], (int) i));
    // The order numbers carry on where the proxies stop: N controls use 1 to N and the screens N +
    // 1 to N + 8. The traverser stops at the controls, so Tab does not visit the screens.
    for (int i = 0; i < 8; ++i)
        accessChildren.push_back (std::make_unique<MiniScreen> (*this, i, (int) order.size() + i + 1));
    for (auto& child : accessChildren)
        addAndMakeVisible (*child);
}

std::unique_ptr<juce::AccessibilityHandler> TessaronPanel::createAccessibilityHandler()
{
    // The panel itself is only a group; its child components supply the elements inside it.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

void TessaronPanel::drawFocusRing (juce::Graphics& g)
{
    const auto& order = controlsInPanelOrder();
    // With no control focused the place is -1, and nothing is drawn.
    if (! juce::isPositiveAndBelow (focusedControl, (int) order.size()))
        return;
    const Hit hit = order[(size_t) focusedControl];
    const auto area = controlBounds (hit);

    // A dark band under a light one, so the ring shows on the cream labels
    // and on the black plate alike.
    juce::Path ring;
    // Knob bounds are square, so the ellipse is a circle around the knob.
    if (hit.kind == Kind::Knob)
        ring.addEllipse (area);
    else
        ring.addRoundedRectangle (area, 5.0f);
    // The wide stroke has to come first: the 2.2 pixel band then covers its middle and leaves
    // about 1.15 pixels of dark on either side.
    g.setColour (juce::Colours::black.withAlpha (0.75f));
    g.strokePath (ring, juce::PathStrokeType (4.5f));
    g.setColour (juce::Colour (0xFF62D8FF));
    g.strokePath (ring, juce::PathStrokeType (2.2f));
}
