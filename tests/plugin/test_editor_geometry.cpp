// SPDX-License-Identifier: AGPL-3.0-or-later
// The editor window's size rules and the panel's geometry: hit test, knob
// tables, the INSTRUMENT-SELECT ring and the link from controls to parameters.
#include "test_editor_support.h"

using Kind = TessaronPanel::Hit::Kind;

namespace
{
// One probe of the hit test. Rows mostly come in pairs, one point just inside a bound and one just
// outside, so changing a size or turning < into <= fails a named row. Besides the rectangles and
// knob circles there are two more rules: slide switches and keys include both bounds, while the
// variation switches exclude both. The LT switch at 711 is hit at 723 but not at 723.1;
// BASIC-VARIATION at 203 is hit at 163.1 but not at 243.
struct HitCase
{
    // In the panel's own units, 1536 x 1024 whatever the window's zoom, so the table does not
    // depend on the scale.
    float x, y;
    Kind kind;
    // Which control of that kind: 0 where there is only one, and -1 for a miss, which always goes
    // with Kind::None.
    int index;
    // Printed with the coordinates when a row fails, as the loop's line number would not tell
    // which row it was.
    const char* why;
};

// Edges: rectangles include their left and top edge and exclude the right and
// bottom one; knob circles are strict (distance < reach).
const HitCase hitCases[] = {
    { 372.0f, 106.0f, Kind::PrevPreset, 0, "previous arrow, top-left corner" },
    { 407.9f, 143.9f, Kind::PrevPreset, 0, "previous arrow, just inside bottom-right" },
    { 408.0f, 120.0f, Kind::None, -1, "right edge of the previous arrow is excluded and nothing lies behind it" },
    { 390.0f, 144.0f, Kind::None, -1, "bottom edge of the button row is excluded" },
    { 390.0f, 105.9f, Kind::None, -1, "just above the button row" },
    { 704.0f, 106.0f, Kind::NextPreset, 0, "next arrow, top-left corner" },
    { 740.0f, 120.0f, Kind::None, -1, "right edge of the next arrow" },
    { 786.0f, 120.0f, Kind::MidiKey, 0, "MIDI key, left edge" },
    { 848.0f, 120.0f, Kind::None, -1, "gap between MIDI and OUTPUT" },
    { 852.0f, 143.0f, Kind::OutputButton, 0, "OUTPUT, left edge" },
    { 939.9f, 120.0f, Kind::OutputButton, 0, "OUTPUT, right edge inside" },
    { 944.0f, 106.0f, Kind::SyncButton, 0, "SYNC, top-left corner" },
    { 1006.0f, 120.0f, Kind::None, -1, "SYNC, right edge" },
    { 410.0f, 89.0f, Kind::Screen, 0, "screen, top-left corner" },
    { 500.0f, 120.0f, Kind::Screen, 0, "inside the button row's band but on the screen" },
    { 701.9f, 160.9f, Kind::Screen, 0, "screen, bottom-right inside" },
    { 702.0f, 100.0f, Kind::None, -1, "screen, right edge" },
    { 556.0f, 161.0f, Kind::None, -1, "screen, bottom edge" },
    { 135.0f, 334.0f, Kind::Clear, 0, "CLEAR, top-left corner" },
    { 229.0f, 350.0f, Kind::None, -1, "CLEAR, right edge" },
    { 180.0f, 368.0f, Kind::None, -1, "CLEAR, bottom edge" },
    { 506.0f, 498.0f, Kind::Boom, 0, "BOOM, top-left corner" },
    { 576.0f, 520.0f, Kind::None, -1, "BOOM, right edge" },
    { 1368.0f + 37.9f, 538.0f, Kind::Knob, 28, "MASTER reaches 38 (large knob: radius 28 + 10)" },
    { 1368.0f + 38.0f, 538.0f, Kind::None, -1, "MASTER: distance 38 is outside" },
    { 204.0f, 522.0f - 64.9f, Kind::Knob, 26, "TEMPO reaches 65" },
    { 204.0f, 522.0f - 65.0f, Kind::None, -1, "TEMPO: distance 65 is outside" },
    { 457.0f + 26.9f, 232.0f, Kind::Knob, 0, "level knob reaches radius 15 + 12" },
    { 457.0f + 27.0f, 232.0f, Kind::None, -1, "level knob: 27 is outside" },
    { 542.0f, 406.0f + 24.9f, Kind::Knob, 13, "small knob reaches radius 13 + 12" },
    { 542.0f, 406.0f - 25.0f, Kind::None, -1, "small knob: 25 is outside" },
    { 326.0f, 268.0f, Kind::Knob, 24, "INSTRUMENT-SELECT centre" },
    { 182.0f + 36.9f, 268.0f, Kind::Knob, 23, "PATTERN WRITE reaches 37" },
    { 348.0f, 535.0f, Kind::Knob, 27, "the fine knob under TEMPO" },
    { 1112.0f, 128.0f, Kind::Knob, 29, "SHUFFLE centre" },
    { 1112.0f - 31.9f, 128.0f, Kind::Knob, 29, "SHUFFLE reaches 32 (large knob: radius 22 + 10)" },
    { 1112.0f - 32.0f, 128.0f, Kind::None, -1, "SHUFFLE: distance 32 is outside" },
    { 1112.0f, 128.0f + 31.9f, Kind::Knob, 29, "SHUFFLE, below" },
    { 1112.0f, 128.0f - 32.0f, Kind::None, -1, "SHUFFLE: above its reach" },
    { 1020.0f, 125.0f, Kind::None, -1, "between SYNC and SHUFFLE" },
    { 1112.0f, 170.0f, Kind::None, -1, "SHUFFLE caption: not the knob" },
    { 711.0f + 12.0f, 434.0f + 18.0f, Kind::Slide, 0, "LT switch: both bounds inclusive" },
    { 711.0f + 12.1f, 434.0f, Kind::None, -1, "LT switch: just outside" },
    { 1048.0f, 434.0f - 18.0f, Kind::Slide, 4, "CP switch, top bound" },
    { 203.0f - 39.9f, 681.0f, Kind::VariationSwitch, 0, "BASIC-VARIATION, strict bound inside" },
    { 203.0f + 40.0f, 681.0f, Kind::None, -1, "BASIC-VARIATION, |dx| = 40 is outside" },
    { 203.0f, 681.0f + 18.0f, Kind::None, -1, "BASIC-VARIATION, |dy| = 18 is outside" },
    { 1367.0f + 35.9f, 681.0f, Kind::VariationSwitch, 1, "I/F VARIATION" },
    { 1367.0f - 36.0f, 681.0f, Kind::None, -1, "I/F VARIATION, |dx| = 36 is outside" },
    { 336.5f, 700.0f, Kind::PreScale, 0, "PRE-SCALE, just inside the left bound" },
    { 336.0f, 700.0f, Kind::None, -1, "PRE-SCALE, x = 336 is outside (strict)" },
    { 399.9f, 743.9f, Kind::PreScale, 0, "PRE-SCALE, bottom-right inside" },
    { 424.0f - 25.0f, 812.0f + 44.0f, Kind::StepKey, 0, "step key 1, inclusive corner" },
    { 1273.0f + 25.0f, 812.0f - 44.0f, Kind::StepKey, 15, "step key 16, inclusive corner" },
    { 962.5f, 812.0f, Kind::None, -1, "between step keys 10 and 11" },
    { 935.0f + 25.0f, 812.0f, Kind::StepKey, 9, "step key 10, right bound" },
    { 208.0f - 60.0f, 815.0f + 37.0f, Kind::StartStop, 0, "START/STOP, inclusive corner" },
    { 208.0f, 815.0f + 37.1f, Kind::None, -1, "START/STOP, just below" },
    { 1369.0f + 30.0f, 815.0f - 32.0f, Kind::Tap, 0, "TAP, inclusive corner" },
    { 1369.0f + 30.1f, 815.0f, Kind::None, -1, "TAP, just right" },
    { 178.0f - 28.0f, 137.0f + 26.0f, Kind::Power, 0, "POWER, inclusive corner" },
    { 178.0f, 137.0f - 26.1f, Kind::None, -1, "POWER, just above" },
    { 10.0f, 10.0f, Kind::None, -1, "the case edge" },
    { 1000.0f, 600.0f, Kind::None, -1, "the product title" },
};
} // namespace

// Walks the whole table with EXPECT rather than ASSERT, so one run reports every row that a
// geometry change moved.
TEST_F (EditorTest, HitTestFollowsEveryRuleAndEdge)
{
    for (const auto& c : hitCases)
    {
        const auto hit = panel->hitTest (juce::Point<float> (c.x, c.y));
        EXPECT_EQ ((int) hit.kind, (int) c.kind) << c.why << " at " << c.x << ", " << c.y;
        EXPECT_EQ (hit.index, c.index) << c.why << " at " << c.x << ", " << c.y;
    }
}

// Guards the tables against overlap: a knob moved or enlarged until a neighbour or another control
// takes its centre reports the wrong kind or index here.
TEST_F (EditorTest, EveryKnobCentreHitsItsOwnKnob)
{
    for (int i = 0; i < VxGeo::numKnobs; ++i)
    {
        const auto& k = VxGeo::knobs[i];
        const auto hit = panel->hitTest (juce::Point<float> ((float) k.x, (float) k.y));
        EXPECT_EQ ((int) hit.kind, (int) Kind::Knob) << k.name;
        EXPECT_EQ (hit.index, i) << k.name;
    }
    // The step keys share one centre line at y = 812 and differ only in x; the index must follow
    // the order of stepX, so key 1 gives 0 and key 16 gives 15.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (panel->hitTest (juce::Point<float> ((float) VxGeo::stepX[i], 812.0f)).index, i);
}

// Checks the name lookup and the index lookup against literal values. An unknown name gives the
// default point (0, 0), and an index outside 0 to 29 gives an empty string.
TEST_F (EditorTest, KnobLookups)
{
    EXPECT_EQ (TessaronPanel::knobCentre ("master"), juce::Point<float> (1368.0f, 538.0f));
    EXPECT_EQ (TessaronPanel::knobCentre ("instr"), juce::Point<float> (326.0f, 268.0f));
    EXPECT_EQ (TessaronPanel::knobCentre ("nothing"), juce::Point<float>());
    EXPECT_EQ (TessaronPanel::knobCentre ("MASTER"), juce::Point<float>()) << "names compare exactly";

    // The position in this list is the knob's index in VxGeo::knobs, the same number the hit test
    // returns. Inserting a knob in the middle shifts every later entry, and with it the indices
    // used in the hit table and in ParamForHit.
    const char* expectedParams[30] = {
        "level_AC", "level_BD", "level_SD", "level_LT", "level_MT", "level_HT", "level_RS", "level_CP", "level_CB",
        "level_CY", "level_OH", "level_CH", "bd_tuning", "bd_decay", "sd_tuning", "sd_snappy", "lt_tuning",
        "mt_tuning", "ht_tuning", "cb_tuning", "cy_tone", "cy_decay", "oh_decay", "mode", "instr", "autofill",
        "tempo", "global_tune", "master", "shuffle"
    };
    for (int i = 0; i < 30; ++i)
    {
        EXPECT_EQ (TessaronPanel::knobParam (i), juce::String (expectedParams[i])) << VxGeo::knobs[i].name;
        // The right spelling is not enough: the id must also exist in the processor's parameter
        // tree, which returns null for an id it does not know.
        EXPECT_NE (proc->apvts.getParameter (TessaronPanel::knobParam (i)), nullptr) << VxGeo::knobs[i].name;
    }
    EXPECT_TRUE (TessaronPanel::knobParam (-1).isEmpty());
    EXPECT_TRUE (TessaronPanel::knobParam (30).isEmpty());
    EXPECT_EQ (TessaronPanel::knobCentre ("shuffle"), juce::Point<float> (1112.0f, 128.0f));
    EXPECT_EQ (VxGeo::knobs[VxGeo::shuffleKnob].steps, 7) << "one detent per setting";

    // The tuning knobs step by a semitone on the wheel.
    juce::Array<int> tuning;
    // Starts one below the first index and ends one past the last, so an index outside the table
    // must answer false as well. The expected hits are the six instrument tunings and global_tune;
    // tone, decay and snappy knobs stay out.
    for (int i = -1; i <= 30; ++i)
        if (TessaronPanel::isTuningKnob (i))
            tuning.add (i);
    EXPECT_EQ (tuning, juce::Array<int> ({ 12, 14, 16, 17, 18, 19, 27 }));
}

TEST_F (EditorTest, InstrumentRingAnglesAimAtTheLabels)
{
    // Degrees clockwise from straight up, negative to the left. The ring is mirrored, so entry i
    // is minus entry 11 - i: instruments 5 and 6 stand at -18.21 and 18.21 on either side of the
    // top.
    const float expected[12] = { -161.79f, -124.29f, -100.49f, -79.51f, -55.71f, -18.21f,
                                 18.21f, 55.71f, 79.51f, 100.49f, 124.29f, 161.79f };
    const auto& ring = TessaronPanel::instLayout();
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_NEAR (ring.angle[i], expected[i], 0.01f) << "instrument " << i;
        EXPECT_FLOAT_EQ (ring.centre[i].x, 326.0f + VxGeo::instOffset[i][0]);
        EXPECT_FLOAT_EQ (ring.centre[i].y, 268.0f + VxGeo::instOffset[i][1]);
        // Every label sits about 52 to 62 units out, the direction its angle names.
        const auto d = ring.centre[i] - juce::Point<float> (326.0f, 268.0f);
        // Checks the angle against the label's own offset, independently of the list above. Screen
        // y grows downwards, hence the minus sign on d.y: at 18.21 degrees the unit vector is
        // about 0.3125 to the right and 0.95 up.
        const float a = juce::degreesToRadians (ring.angle[i]);
        EXPECT_NEAR (d.x / d.getDistanceFromOrigin(), std::sin (a), 1e-4f);
        EXPECT_NEAR (-d.y / d.getDistanceFromOrigin(), std::cos (a), 1e-4f);
    }
    // Compares addresses, not values: a second call must return the same object.
    EXPECT_EQ (&TessaronPanel::instLayout(), &ring) << "computed once and kept";
}

// Maps a hit to the parameter it edits. Each indexed kind is also tried one past its last control,
// which must give null instead of reading beyond a table.
TEST_F (EditorTest, ParamForHit)
{
    // Turns the null result into the text "(null)", so every case compares as a string and a
    // failure shows which parameter came back.
    auto id = [this] (Kind kind, int index) -> juce::String
    {
        auto* p = panel->paramForHit ({ kind, index });
        return p == nullptr ? juce::String ("(null)") : p->getParameterID();
    };
    EXPECT_EQ (id (Kind::Knob, 12), "bd_tuning");
    EXPECT_EQ (id (Kind::Knob, 27), "global_tune");
    EXPECT_EQ (id (Kind::Knob, 29), "shuffle");
    EXPECT_EQ (id (Kind::Knob, 30), "(null)") << "a knob missing from the map";
    EXPECT_EQ (id (Kind::Slide, 0), "sw_LT");
    EXPECT_EQ (id (Kind::Slide, 4), "sw_CP");
    EXPECT_EQ (id (Kind::Slide, 5), "(null)");
    EXPECT_EQ (id (Kind::VariationSwitch, 0), "basicVar");
    EXPECT_EQ (id (Kind::VariationSwitch, 1), "ifVar");
    EXPECT_EQ (id (Kind::VariationSwitch, 2), "(null)");
    EXPECT_EQ (id (Kind::PreScale, 0), "prescale");
    EXPECT_EQ (id (Kind::Power, 0), "power");
    // These kinds have no parameter behind them, so null must come back even with the index 0 that
    // a real hit on them carries.
    for (auto k : { Kind::None, Kind::StepKey, Kind::StartStop, Kind::Tap, Kind::Clear, Kind::PrevPreset,
                    Kind::NextPreset, Kind::Screen, Kind::Boom, Kind::MidiKey, Kind::OutputButton, Kind::SyncButton })
        EXPECT_EQ (id (k, 0), "(null)") << (int) k;
}

TEST_F (EditorTest, SetParamNormalisedClampsAndIgnoresNull)
{
    panel->setParamNormalised (nullptr, 0.5f); // nothing to do, no crash
    auto& tempo = param ("tempo");
    panel->setParamNormalised (&tempo, 1.7f);
    // 1.7 is held to 1.0, the top of the range, and -3 below to 0, the bottom. With the range 20
    // to 200, the 0.5 written later lands on 110, so the mapping is linear.
    EXPECT_FLOAT_EQ (rawValue ("tempo"), 200.0f);
    panel->setParamNormalised (&tempo, -3.0f);
    EXPECT_FLOAT_EQ (rawValue ("tempo"), 20.0f);

    // Inside a knob drag the gesture is already open: the write joins it.
    panel->gestureParam = &tempo;
    // With gestureParam set to the same parameter, as during a drag, the value must still arrive.
    panel->setParamNormalised (&tempo, 0.5f);
    EXPECT_FLOAT_EQ (rawValue ("tempo"), 110.0f);
    panel->gestureParam = nullptr;
}

//==============================================================================
TEST_F (EditorTest, WindowOpensAtTheStoredScale)
{
    struct Case { int scale, width, height; };
    for (auto c : { Case { 75, 1152, 768 }, Case { 40, 614, 409 }, Case { 150, 2304, 1536 }, Case { 100, 1536, 1024 },
                    Case { 67, 1029, 686 } })
    {
        // Stored before the editor is built, because the opening size is taken from it.
        proc->editorScale.store (c.scale);
        TessaronAudioProcessorEditor editor (*proc);
        EXPECT_EQ (editor.getWidth(), c.width) << c.scale;
        EXPECT_EQ (editor.getHeight(), c.height) << c.scale;
        // Opening the window also goes through the resize that writes the zoom back, so the round
        // trip must be exact. 67 % opens 1029 wide, which is 66.99 %; cutting off the decimals
        // instead of rounding would lower the zoom by one at each opening.
        EXPECT_EQ (proc->editorScale.load(), c.scale) << "opening keeps the zoom";
        // The panel keeps its full design size at every zoom; only its transform shrinks or
        // enlarges it. The factor comes from the whole-pixel width, so 40 % gives 614 / 1536 and
        // not exactly 0.4.
        EXPECT_EQ (editor.getPanel().getBounds(), juce::Rectangle<int> (0, 0, 1536, 1024));
        EXPECT_FLOAT_EQ (editor.getPanel().getTransform().mat00, (float) c.width / 1536.0f);
    }
}

TEST_F (EditorTest, ResizingStoresTheZoomAsAWholePercentage)
{
    TessaronAudioProcessorEditor editor (*proc);
    struct Case { int width, height, scale; };
    // The percentage is the width over 1536, rounded: 614 is 39.97 and gives 40, 1000 is 65.1 and
    // gives 65, 1543 is 100.46 and gives 100.
    for (auto c : { Case { 2304, 1536, 150 }, Case { 614, 409, 40 }, Case { 1000, 667, 65 }, Case { 1152, 768, 75 },
                    Case { 1536, 1024, 100 }, Case { 1543, 1029, 100 } })
    {
        editor.setSize (c.width, c.height);
        EXPECT_EQ (proc->editorScale.load(), c.scale) << c.width;
        const auto t = editor.getPanel().getTransform();
        EXPECT_FLOAT_EQ (t.mat00, (float) c.width / 1536.0f);
        // The 1000 x 667 case tells the two apart: the width gives 0.6510 and the height would
        // give 0.6514. Using one factor for both axes keeps the artwork undistorted.
        EXPECT_FLOAT_EQ (t.mat11, (float) c.width / 1536.0f) << "the height never counts";
        EXPECT_EQ (editor.getPanel().getBounds(), juce::Rectangle<int> (0, 0, 1536, 1024));
    }
}

TEST_F (EditorTest, WindowLimitsAndAspect)
{
    TessaronAudioProcessorEditor editor (*proc);
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits are the sizes at 40 % and 150 %, the same ones the opening test expects for those
    // scales.
    EXPECT_EQ (constrainer->getMinimumWidth(), 614);
    EXPECT_EQ (constrainer->getMinimumHeight(), 409);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2304);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1536);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.5);
    EXPECT_TRUE (editor.isResizable());

    // What a host or the corner asks for is held to the limits and the aspect.
    constrainer->setBoundsForComponent (&editor, { 0, 0, 4000, 3000 }, false, false, true, true);
    EXPECT_EQ (editor.getWidth(), 2304);
    EXPECT_EQ (editor.getHeight(), 1536);
    EXPECT_EQ (proc->editorScale.load(), 150);
    constrainer->setBoundsForComponent (&editor, { 0, 0, 300, 200 }, false, false, true, true);
    EXPECT_EQ (editor.getWidth(), 614);
    // The held width, not the requested 300, decides the stored zoom, which therefore cannot fall
    // below 40 this way.
    EXPECT_EQ (proc->editorScale.load(), 40);

    // The panel and a tooltip window are the editor's children.
    bool panelChild = false, tooltipChild = false;
    for (auto* child : editor.getChildren())
    {
        panelChild |= child == &editor.getPanel();
        // The tooltip window is found by its type, as the test has no accessor for it, and the
        // order of the children does not matter.
        tooltipChild |= dynamic_cast<juce::TooltipWindow*> (child) != nullptr;
    }
    EXPECT_TRUE (panelChild);
    EXPECT_TRUE (tooltipChild);
    EXPECT_TRUE (editor.getPanel().isVisible());
    // An opaque component promises to fill its whole area, so JUCE does not paint what lies behind
    // it.
    EXPECT_TRUE (editor.getPanel().isOpaque());
}
