// SPDX-License-Identifier: AGPL-3.0-or-later
// The amber screens: the main display with its three lines, cursor and glow,
// the eight mini screens, the buttons around the display, the status messages
// that parameter changes flash, and the timer that drives blinking.
#include "Panel.h"
#include "PanelStyle.h"
#include "presets/KitPresets.h"

namespace
{
using juce::Colour;
using juce::ColourGradient;
namespace Colours = juce::Colours;

const juce::Rectangle<float> glass { VxGeo::glassX, VxGeo::glassY, VxGeo::glassW, VxGeo::glassH };

// The tops are panel coordinates and the heights are font sizes, both in panel units. The tops are
// absolute, so moving the glass in VxGeo does not carry the lines with it.
struct LineStyle
{
    float top, height;
};
constexpr LineStyle lineStyle[3] = { { 97.0f, 10.5f }, { 112.0f, 17.0f }, { 135.0f, 14.0f } };

// The box is two units taller than the font so that descenders fit, and it is inset 9 units on
// both sides of the glass. The cursor block in drawScreen repeats that 9-unit inset to land just
// behind the text, so the two must change together.
juce::Rectangle<float> lineBox (int line)
{
    return { glass.getX() + 9.0f, lineStyle[line].top, glass.getWidth() - 18.0f, lineStyle[line].height + 2.0f };
}

// Darkens every second row. The rows are one unit high, two apart, starting one unit below the
// top: an area 14 high gets seven, at offsets 1, 3 and so on to 13. They cannot overlap, so adding
// them without merging skips needless work, and one fill lays them all down at the same strength.
void fillScanlines (juce::Graphics& g, juce::Rectangle<float> area, float alpha)
{
    juce::RectangleList<float> rows;
    for (float y = area.getY() + 1.0f; y < area.getBottom(); y += 2.0f)
        rows.addWithoutMerging ({ area.getX(), y, area.getWidth(), 1.0f });
    g.setColour (Colours::black.withAlpha (alpha));
    g.fillRectList (rows);
}

// Both end points have x = 0, so the colour changes with y alone and the gradient suits an area at
// any x.
ColourGradient vertical (Colour top, float y0, Colour bottom, float y1)
{
    return ColourGradient (top, 0.0f, y0, bottom, 0.0f, y1, false);
}

// Draws a glow image made by makeHalo for `area` at half its pixel size.
void drawHalo (juce::Graphics& g, const juce::Image& halo, juce::Rectangle<float> area)
{
    // An image that was never made is skipped. A valid one carries an 8-unit margin at twice the
    // resolution, which is why it is halved and placed 8 units up and left of the area: the
    // blurred shapes then fall exactly on the sharp ones.
    if (! halo.isValid())
        return;
    // Images are drawn at the context's current opacity, so a translucent colour set earlier would
    // fade the glow without this.
    g.setOpacity (1.0f);
    g.drawImageTransformed (halo, juce::AffineTransform::scale (0.5f).translated (area.getX() - 8.0f,
                                                                                      area.getY() - 8.0f));
}

// The resting rectangle also decides hovering, so that test does not shift while the button is
// held. The pressed one is 1.6 units narrower and lower and starts 1.8 units further down, which
// makes the button seem to sink, while the shadow stays where it is.
struct DisplayButton
{
    juce::Rectangle<float> button, pressed;
    float shadowX, shadowW;
    const char* label;
};
const DisplayButton midiButton { { 788.0f, 108.0f, 58.0f, 34.0f }, { 788.8f, 109.8f, 56.4f, 32.4f }, 787.0f, 60.0f, "MIDI" };
const DisplayButton outputButton { { 854.0f, 108.0f, 84.0f, 34.0f }, { 854.8f, 109.8f, 82.4f, 32.4f }, 853.0f, 86.0f, "OUTPUT" };
const DisplayButton syncButton { { 946.0f, 108.0f, 58.0f, 34.0f }, { 946.8f, 109.8f, 56.4f, 32.4f }, 945.0f, 60.0f, "SYNC" };
} // namespace

//==============================================================================
// Text of the screens.

juce::String TessaronPanel::presetCode (int number)
{
    // User presets follow the factory ones, so the first number past kNumFactoryPresets reads U01.
    // Zero and negative numbers both read P000. The padding is a minimum width: a hundredth user
    // preset would read U100, which is as wide as a factory code.
    if (number > TessaronAudioProcessor::kNumFactoryPresets)
        return "U" + juce::String (number - TessaronAudioProcessor::kNumFactoryPresets).paddedLeft ('0', 2);
    return "P" + juce::String (juce::jmax (0, number)).paddedLeft ('0', 3);
}

// The cut to 12 characters keeps the style inside the 13-character column of tempoLine. Factory
// numbers start at 1 and the table at 0, hence the subtraction; the table must hold at least
// kNumFactoryPresets entries for the index to stay in range.
juce::String TessaronPanel::presetKind (int number) const
{
    if (number > TessaronAudioProcessor::kNumFactoryPresets)
        return "USER";
    if (number >= 1)
        return juce::String::fromUTF8 (vx::kitPresets[number - 1].style).toUpperCase().substring (0, 12);
    return "EMPTY";
}

// Both forms come to 21 characters, so the BPM figure stays in place when the source changes: 9 +
// 5 + 3 + 4 with the host's tempo, 13 + 1 + 3 + 4 with the panel's. A host that reports no tempo
// (zero or less) gets the panel's own, even with DAW sync on.
juce::String TessaronPanel::tempoLine (const juce::String& kind, bool dawTempo, float hostTempo, float tempo)
{
    if (dawTempo && hostTempo > 0.0f)
        return kind.substring (0, 8).paddedRight (' ', 9) + " DAW "
             + juce::String (juce::roundToInt (hostTempo)).paddedLeft (' ', 3) + " BPM";
    return kind.paddedRight (' ', 13) + " " + juce::String (juce::roundToInt (tempo)).paddedLeft (' ', 3) + " BPM";
}

// The sign is chosen after rounding, so that a small offset does not read as +0: 0.4 gives "0 ST",
// 0.6 gives "+1 ST" and -2 gives "-2 ST".
juce::String TessaronPanel::tuningText (float semitones)
{
    const int n = juce::roundToInt (semitones);
    return (n >= 1 ? "+" : "") + juce::String (n) + " ST";
}

// The selections are indices, turned into panel numbers here: selectedBasic 0 reads RHY 01 and
// selectedFill 12 reads FILL 1.
juce::String TessaronPanel::titleLine() const
{
    const auto& seq = processor.sequencer;
    return "TESSARON-DOS 1.0  RHY " + juce::String (seq.selectedBasic.load() + 1).paddedLeft ('0', 2)
         + "  FILL " + juce::String (seq.selectedFill.load() - 11);
}

// The preset number is loaded once, so that the code and the name belong to the same preset even
// if it changes meanwhile. With a four-character code and a space, the 19 characters of the name
// make a line of at most 24.
juce::String TessaronPanel::presetLine() const
{
    const int number = processor.currentPreset.load();
    return presetCode (number) + " " + processor.presetName (number).substring (0, 19).toUpperCase();
}

// A flash message takes the place of the tempo line for as long as flashTicks is above zero;
// timerCallback counts it down. Messages are cut at 23 characters, so new texts in flashMessage
// should fit that width.
juce::String TessaronPanel::statusLine() const
{
    if (flashTicks > 0)
        return flashText.substring (0, 23);
    return tempoLine (presetKind (processor.currentPreset.load()), processor.dawSync.load(),
                      processor.hostTempo.load(), raw ("tempo"));
}

// Slot 4 has no parameter because it shows the tempo, which miniScreenText handles before it asks
// here. An index outside 0 to 7 also gives null, and miniScreenText turns that into an empty
// string.
const char* TessaronPanel::miniScreenParam (int index)
{
    static constexpr const char* tunings[8] = { "sd_tuning", "lt_tuning", "mt_tuning", "ht_tuning",
                                                nullptr, "global_tune", "bd_tuning", "cb_tuning" };
    return juce::isPositiveAndBelow (index, 8) ? tunings[index] : nullptr;
}

// The host's tempo is rounded to make room for the word DAW, while the panel's own keeps one
// decimal: "DAW 121" against "120.5". As in tempoLine, sync without a host tempo falls back to the
// panel's value.
juce::String TessaronPanel::miniScreenText (int index) const
{
    if (index == 4)
    {
        const float host = processor.hostTempo.load();
        if (processor.dawSync.load() && host > 0.0f)
            return "DAW " + juce::String (juce::roundToInt (host));
        return juce::String (raw ("tempo"), 1);
    }
    const char* id = miniScreenParam (index);
    return id != nullptr ? tuningText (raw (id)) : juce::String();
}

juce::String TessaronPanel::flashMessage (int code) const
{
    // Takes the parameter's own display text, so messages agree with what the parameter reports
    // elsewhere. An unknown identifier yields an empty string instead of a null access.
    auto value = [this] (const char* id)
    {
        auto* p = processor.apvts.getParameter (id);
        return p != nullptr ? p->getCurrentValueAsText().toUpperCase() : juce::String();
    };
    // The name for the switched-on state comes first in the arguments: with sw_LT at 1 the message
    // begins "LOW CONGA TUNE ", with it at 0 "LOW TOM TUNE ".
    auto drum = [this] (const char* sw, const char* second, const char* first)
    {
        return juce::String (raw (sw) > 0.5f ? second : first) + "TUNE ";
    };

    switch (code)
    {
        case 1: return "TEMPO " + juce::String (raw ("tempo"), 1) + " BPM";
        case 2:
        {
            static constexpr const char* periods[6] = { "MANUAL (TAP ONLY)", "EVERY 16 BARS", "EVERY 12 BARS",
                                                        "EVERY 8 BARS", "EVERY 4 BARS", "EVERY 2 BARS" };
            // The clamp keeps a value outside 0 to 5 from reading past the table. The longest
            // entry, "FILL: MANUAL (TAP ONLY)", is exactly the 23 characters statusLine lets
            // through.
            return juce::String ("FILL: ") + periods[juce::jlimit (0, 5, (int) raw ("autofill"))];
        }
        case 3: return "MODE: " + value ("mode").replace ("PATTERN ", "");
        case 4: return "INST: " + value ("instr");
        case 5: return "PRE-SCALE " + value ("prescale");
        case 6: return "BASIC VARIATION " + value ("basicVar");
        case 7: return "I/F VARIATION " + value ("ifVar");
        case 8: return "SNARE TUNE " + value ("sd_tuning");
        case 9: return drum ("sw_LT", "LOW CONGA ", "LOW TOM ") + value ("lt_tuning");
        case 10: return drum ("sw_MT", "MID CONGA ", "MID TOM ") + value ("mt_tuning");
        case 11: return drum ("sw_HT", "HI CONGA ", "HI TOM ") + value ("ht_tuning");
        case 12: return "GLOBAL TUNE " + value ("global_tune");
        case 13: return "BASS DRUM TUNE " + value ("bd_tuning");
        case 14: return raw ("bd_boom") > 0.5f ? "BASS DRUM: BOOM ON" : "BASS DRUM: BOOM OFF";
        case 15: return "COWBELL TUNE " + value ("cb_tuning");
        case 16:
        {
            // The triplet pre-scales play straight whatever the setting (23 characters at most).
            const int prescale = juce::roundToInt (raw ("prescale"));
            // "SHUFFLE " takes 8 characters and the suffix 14, which leaves one for the value
            // before statusLine would cut off the closing bracket.
            return "SHUFFLE " + value ("shuffle") + (prescale == 1 || prescale == 2 ? "" : " (NOT TRIPLET)");
        }
        default: return {};
    }
}

//==============================================================================
void TessaronPanel::repaintFlashRegion (int code)
{
    // Takes the same codes as flashMessage and marks the part of the panel that shows the value,
    // apart from the message line itself. Codes 8 to 11 share one strip, x 580 to 930, that covers
    // all four of their screens. A code without a case here marks nothing.
    switch (code)
    {
        case 1: repaint (240, 430, 72, 32); break;
        case 8: case 9: case 10: case 11: repaint (580, 270, 350, 34); break;
        case 12: repaint (310, 570, 80, 32); break;
        case 13: repaint (500, 270, 90, 34); break;
        case 14: repaint (478, 470, 126, 92); break;
        case 15: repaint (1085, 270, 95, 34); break;
        case 16: repaint (1044, 76, 136, 100); break;
        default: break;
    }
}

// Catches changes from any source, such as host automation, by comparing each parameter with the
// value last noted here. It does nothing until drawnValues has one entry per parameter. The same
// index is used for parameterRegions, whose length is not checked, so the two lists must be filled
// together.
void TessaronPanel::repaintMovedParameters()
{
    const auto& params = processor.getParameters();
    if (drawnValues.size() != (size_t) params.size())
        return;

    bool powerMoved = false, anyMoved = false;
    for (int i = 0; i < params.size(); ++i)
    {
        const float now = params[i]->getValue();
        // Exact comparison is right here: the stored number is an unaltered copy of an earlier
        // getValue, so any difference is a real move.
        if (now == drawnValues[(size_t) i])
            continue;
        drawnValues[(size_t) i] = now;
        anyMoved = true;

        // The identifier is needed to recognise the power switch and to find the flash region. A
        // parameter of another type still has its own region repainted below.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]))
        {
            const auto id = ranged->getParameterID();
            powerMoved = powerMoved || id == "power";
            repaintFlashRegion (flashCode (id));
        }
        if (! parameterRegions[(size_t) i].isEmpty())
            repaint (parameterRegions[(size_t) i]);
    }

    // Power changes the look of the whole panel, so everything is repainted. Any other move also
    // refreshes the main display, once for the whole batch and not once per parameter.
    if (powerMoved)
        repaint();
    else if (anyMoved)
        repaint (screenRegion[0], screenRegion[1], screenRegion[2], screenRegion[3]);
}

// Runs on the message thread. The repaint calls here just mark areas as stale; painting comes
// later and reads the counters as this method leaves them.
void TessaronPanel::timerCallback()
{
    ++frameCounter;
    adoptArtwork2x();

    // The window's size has stayed put since a paint drew the backdrop scaled:
    // the photograph is resampled for that size (on a thread of its own), and
    // once it is in, the panel is repainted sharp.
    if (scaledBackdropShown && ! settled && ++ticksSinceScaledPaint >= settleTicks)
    {
        // Setting the flag first makes this block run once, until something clears it. If no job
        // exists after the start, there is no later arrival to trigger the sharp repaint, so it is
        // asked for at once.
        settled = true;
        startSharpPhoto (scaledBackdrop.scale);
        if (photoJob == nullptr)
            repaint();
    }
    takeSharpPhoto();

    if (clearFlashTicks > 0)
    {
        // The area is repainted on the tick that reaches zero as well, so the last paint shows the
        // state after the countdown.
        --clearFlashTicks;
        repaint (97, 306, 170, 90);
    }

    auto repaintScreen = [this] { repaint (screenRegion[0], screenRegion[1], screenRegion[2], screenRegion[3]); };

    // The exchange reads the code and clears it in one step, so a code posted from another thread
    // is neither handled twice nor wiped between a read and a write.
    if (const int code = pendingFlash.exchange (0); code != 0)
    {
        flashText = flashMessage (code);
        flashTicks = 45;
        repaintScreen();
        repaintFlashRegion (code);
    }

    repaintMovedParameters();

    if (flashTicks > 0 && --flashTicks == 0)
        repaintScreen();

    // Cursor blink and the live tempo.
    if (frameCounter % 8 == 0)
        repaintScreen();

    // The running light, blinking lamps and START/STOP follow the sequencer.
    repaint (370, 760, 930, 105);
    repaint (160, 710, 100, 32);
    repaint (140, 770, 140, 90);
}

//==============================================================================
juce::String TessaronPanel::screenState() const
{
    // Everything drawScreen reads: the lines, the cursor and message state,
    // the held and hovered buttons and the SYNC lamp.
    juce::String state;
    // The flags come first, one character each, so each keeps its place in the string. The message
    // flag is needed besides the text because it also changes the line's colour. Whatever new
    // state drawScreen comes to depend on has to be added here too.
    state << (powerOn() ? "1" : "0") << (flashTicks > 0 ? "1" : "0") << (cursorShown() ? "1" : "0")
          << (prevPressed ? "1" : "0") << (nextPressed ? "1" : "0") << (midiPressed ? "1" : "0")
          << (outputPressed ? "1" : "0") << (syncPressed ? "1" : "0") << (processor.dawSync.load() ? "1" : "0");
    for (const auto* b : { &midiButton, &outputButton, &syncButton })
        state << (b->button.contains (lastMouse) ? "1" : "0");
    // With the power off drawScreen shows none of the three lines, so changes to them are left out
    // of the state.
    if (powerOn())
        state << "|" << titleLine() << "|" << presetLine() << "|" << statusLine();
    return state;
}

//==============================================================================
void TessaronPanel::drawScreen (juce::Graphics& g)
{
    // Painted from back to front: the frame and glass, the glow, scanlines, sharp text and cursor,
    // then the finish over them, and the arrows and buttons last. The order matters, since nearly
    // every layer is translucent and tints what lies below it.
    const bool power = powerOn();
    const auto black = Colours::black;

    // Rim, bezel and recess around the glass, the black frame and the glass,
    // warm when the power is on.
    {
        g.setGradientFill (vertical (black.withAlpha (0.55f), 83.5f, Colours::white.withAlpha (0.2f), 166.5f));
        g.fillRoundedRectangle (404.5f, 83.5f, 303.0f, 83.0f, 6.5f);
        g.setGradientFill (vertical (Colour (0xFF010101), 85.0f, Colour (0xFF3A3632), 165.0f));
        g.fillRoundedRectangle (406.0f, 85.0f, 300.0f, 80.0f, 5.5f);
        g.setGradientFill (ColourGradient (Colour (0xFF030303), 406.0f, 0.0f, Colour (0xFF141210), 706.0f, 0.0f, false));
        g.fillRoundedRectangle (406.0f, 88.0f, 6.0f, 74.0f, 3.0f);
        g.setGradientFill (vertical (Colour (0xFF020202), 89.5f, Colour (0xFF24211E), 160.5f));
        g.fillRoundedRectangle (410.5f, 89.5f, 291.0f, 71.0f, 5.0f);
        g.setColour (Colours::white.withAlpha (0.1f));
        g.drawLine (414.5f, 160.0f, 697.5f, 160.0f, 1.0f);

        g.setColour (black);
        g.fillRoundedRectangle (glass.expanded (1.2f), 5.0f);

        const auto centre = glass.getCentre();
        // The radial gradient runs from the centre to a corner of the glass, so the warm tone
        // fades out fully just at the corners.
        g.setGradientFill (ColourGradient (Colour (power ? 0xFF2A1704 : 0xFF0C0A08), centre.x, centre.y,
                                            Colour (0xFF080401), glass.getX(), glass.getY(), true));
        g.fillRoundedRectangle (glass, 5.0f);
    }

    if (power)
    {
        const juce::String lines[3] = { titleLine(), presetLine(), statusLine() };
        const bool message = flashTicks > 0;
        const Colour colours[3] = { phosphorDim.brighter (0.2f), phosphor,
                                    message ? phosphor : phosphorDim.brighter (0.45f) };
        const float hot[3] = { 0.12f, 0.28f, 0.12f };
        const bool cursor = cursorShown();
        const juce::Font fonts[3] = { screenFont (lineStyle[0].height), screenFont (lineStyle[1].height),
                                      screenFont (lineStyle[2].height) };
        // Measured in the font the preset line is drawn with, so the block sits 3 units after its
        // last character whatever the name.
        const juce::Rectangle<float> cursorBlock (
            glass.getX() + 9.0f + juce::GlyphArrangement::getStringWidth (fonts[1], lines[1]) + 3.0f,
            glass.getY() + 22.0f, 8.0f, 15.0f);

        // The glow is remade only when what the screen shows changes. The one
        // it replaces is kept as well: while nothing else changes, the cursor
        // blinks between the two without remaking either.
        const auto key = lines[0] + "|" + lines[1] + "|" + lines[2] + (cursor ? "#" : "") + (message ? "1" : "0");
        // Suppose the cursor goes off: the glow with it becomes the spare and one without it is
        // made. When the cursor returns, its key matches the spare and the two trade places, so
        // the test below finds a valid match and nothing is blurred again. Keys and images must be
        // swapped together.
        if ((key != screenGlowKey || ! screenGlow.isValid()) && key == screenGlowSpareKey && screenGlowSpare.isValid())
        {
            std::swap (screenGlowKey, screenGlowSpareKey);
            std::swap (screenGlow, screenGlowSpare);
        }
        if (key != screenGlowKey || ! screenGlow.isValid())
        {
            // The current pair moves to the spare before it is overwritten. Doing this after the
            // new key is stored would pair the old image with the wrong key.
            screenGlowSpareKey = std::move (screenGlowKey);
            screenGlowSpare = std::move (screenGlow);
            screenGlowKey = key;
            // The callback draws in ordinary panel coordinates; makeHalo supplies the shift and
            // the scale. It has to use the same fonts, boxes and cursor block as the sharp pass
            // below, or the glow would sit beside the letters.
            screenGlow = makeHalo (glass, [&] (juce::Graphics& gg)
            {
                for (int i = 0; i < 3; ++i)
                {
                    gg.setFont (fonts[i]);
                    gg.setColour (colours[i]);
                    gg.drawText (lines[i], lineBox (i), juce::Justification::centredLeft, false);
                }
                if (cursor)
                {
                    gg.setColour (phosphor);
                    gg.fillRect (cursorBlock);
                }
            });
        }
        {
            juce::Graphics::ScopedSaveState saved (g);
            // The halo reaches 8 units past the glass, but light may spill just 3 units onto the
            // frame. The saved state lifts the clip again for the layers that follow.
            g.reduceClipRegion (glass.expanded (3.0f).getSmallestIntegerContainer());
            drawHalo (g, screenGlow, glass);
        }

        // Drawn before the text, so the stripes darken the glass and the glow while the letters
        // stay solid.
        fillScanlines (g, glass, 0.18f);
        for (int i = 0; i < 3; ++i)
        {
            g.setFont (fonts[i]);
            g.setColour (colours[i].brighter (0.35f).interpolatedWith (phosphorHot, hot[i]));
            g.drawText (lines[i], lineBox (i), juce::Justification::centredLeft, false);
        }
        if (cursor)
        {
            g.setColour (phosphor.brighter (0.3f));
            g.fillRect (cursorBlock);
        }
    }
    else
    {
        fillScanlines (g, glass, 0.22f);
    }

    // The glass finish: top and left shade, vignette, reflection.
    {
        const auto centre = glass.getCentre();
        g.setGradientFill (vertical (black.withAlpha (0.85f), glass.getY(), black.withAlpha (0.0f), glass.getY() + 11.0f));
        g.fillRoundedRectangle (glass, 5.0f);
        g.setGradientFill (ColourGradient (black.withAlpha (0.6f), glass.getX(), 0.0f,
                                           black.withAlpha (0.0f), glass.getX() + 7.0f, 0.0f, false));
        g.fillRoundedRectangle (glass, 5.0f);
        // The gradient ends 10 units beyond the corner, so the shade is still short of its full
        // 0.4 at the edge of the glass.
        g.setGradientFill (ColourGradient (black.withAlpha (0.0f), centre.x, centre.y,
                                           black.withAlpha (0.4f), glass.getX() - 10.0f, glass.getY() - 10.0f, true));
        g.fillRoundedRectangle (glass, 5.0f);
        const auto shine = glass.reduced (2.0f);
        g.setGradientFill (vertical (Colours::white.withAlpha (0.08f), shine.getY(),
                                     Colours::white.withAlpha (0.0f), shine.getY() + 0.45f * shine.getHeight()));
        g.fillRoundedRectangle (shine, 4.0f);
    }

    // The preset arrows.
    for (int side = 0; side < 2; ++side)
    {
        const float x = side == 0 ? 374.0f : 706.0f;
        const bool pressed = side == 0 ? prevPressed : nextPressed;
        g.setColour (black.withAlpha (0.5f));
        g.fillRoundedRectangle (x - 1.0f, 108.5f, 34.0f, 36.0f, 3.0f);
        if (pressed)
        {
            drawDarkButton (g, { x + 0.8f, 109.8f, 30.4f, 32.4f });
            g.setColour (black.withAlpha (0.25f));
            g.fillRoundedRectangle (x + 2.8f, 111.8f, 26.4f, 28.4f, 2.0f);
        }
        else
        {
            drawDarkButton (g, { x, 108.0f, 32.0f, 34.0f });
        }

        // The pressed centre, x + 0.8 + 15.2, equals the resting x + 16, so the arrow moves down
        // by one unit and not sideways.
        const float mid = pressed ? x + 0.8f + 15.2f : x + 16.0f;
        const float top = pressed ? 120.5f : 119.5f, bottom = pressed ? 132.5f : 131.5f;
        const float dir = side == 0 ? -1.0f : 1.0f;
        // For the left arrow the middle is 390: the upright edge lies at 394.5 and the tip at
        // 384.5. The right arrow mirrors this through dir.
        const float upright = mid - dir * 4.5f;
        juce::Path arrow;
        arrow.addTriangle (upright, top, upright, bottom, upright + dir * 10.0f, 0.5f * (top + bottom));
        g.setColour (Colour (0xD8E9E1D1));
        g.fillPath (arrow);
    }

    drawDisplayButtons (g);
}

void TessaronPanel::drawDarkButton (juce::Graphics& g, juce::Rectangle<float> r)
{
    // Stretches the whole picture to the rectangle, which suits buttons near its own proportions;
    // the wide OUTPUT button is sliced in drawDisplayButtons instead. Without the picture the
    // caller's shadow is all that appears.
    const auto& sprite = artwork (darkButtonImage, g).image;
    if (! sprite.isValid())
        return;
    g.setOpacity (1.0f);
    g.drawImageTransformed (sprite, juce::AffineTransform::scale (r.getWidth() / (float) sprite.getWidth(),
                                                                  r.getHeight() / (float) sprite.getHeight())
                                        .translated (r.getX(), r.getY()));
}

void TessaronPanel::drawDisplayButtons (juce::Graphics& g)
{
    const auto labelFont = panelFont (13.0f);
    const bool sync = processor.dawSync.load();

    // Returns the rectangle actually used, resting or pressed, so that the label sinks together
    // with its button.
    auto draw = [&] (const DisplayButton& b, bool pressed, bool sliced)
    {
        g.setColour (Colours::black.withAlpha (0.5f));
        g.fillRoundedRectangle (b.shadowX, 108.5f, b.shadowW, 36.0f, 3.0f);

        const auto r = pressed ? b.pressed : b.button;
        const auto art = artwork (darkButtonImage, g);
        const auto& sprite = art.image;
        if (! sliced)
        {
            drawDarkButton (g, r);
        }
        else if (sprite.isValid())
        {
            // A wide button: the sprite's outer quarters as end caps in their own
            // proportions, its middle half stretched between them (the quarter
            // taken in 1x pixels, so both pictures slice alike).
            const int sw = sprite.getWidth(), sh = sprite.getHeight();
            // The division happens before the multiplication: a picture 34 wide gives 8, and 16 in
            // the twice-size one, where a quarter of 68 would be 17 and shift the cut.
            const int q = (int) art.unit * ((int) art.width() / 4);
            const float scale = r.getHeight() / (float) sh;
            const float cap = (float) q * scale;
            g.setOpacity (1.0f);
            auto piece = [&] (int sx, int w, float dx, float dw)
            {
                g.drawImageTransformed (sprite.getClippedImage ({ sx, 0, w, sh }),
                                        juce::AffineTransform::scale (dw / (float) w, scale).translated (dx, r.getY()));
            };
            // The middle goes first and runs 0.75 units under each cap, so that no gap shows at
            // the joins when the edges fall between pixels.
            piece (q, sw - 2 * q, r.getX() + cap - 0.75f, r.getWidth() - 2.0f * cap + 1.5f);
            piece (0, q, r.getX(), cap);
            piece (sw - q, q, r.getRight() - cap, cap);
        }
        if (pressed)
        {
            g.setColour (Colours::black.withAlpha (0.25f));
            g.fillRoundedRectangle (r.reduced (2.0f), 2.0f);
        }
        return r;
    };

    auto hover = [this] (const DisplayButton& b)
    {
        return b.button.contains (lastMouse) ? Colour (0xFFFFEFD2) : Colour (0xFFECE4D4);
    };

    auto r = draw (midiButton, midiPressed, false);
    keyLabel (g, midiButton.label, r, hover (midiButton), labelFont);

    r = draw (outputButton, outputPressed, true);
    keyLabel (g, outputButton.label, r, hover (outputButton), labelFont);

    r = draw (syncButton, syncPressed, false);
    if (sync)
    {
        g.setFont (labelFont);
        g.setColour (Colour (0xFFFF6A10).withAlpha (0.22f));
        // This is the box keyLabel uses for its coloured pass, so the four faint copies surround
        // the letters evenly.
        const juce::Rectangle<float> text (r.getX(), r.getY() + 1.0f, r.getWidth(), r.getHeight() - 2.0f);
        const juce::Point<float> offsets[4] = { { -1.0f, 0.0f }, { 1.0f, 0.0f }, { 0.0f, -1.0f }, { 0.0f, 1.0f } };
        for (auto o : offsets)
            g.drawText (syncButton.label, text + o, juce::Justification::centred, false);
        keyLabel (g, syncButton.label, r, Colour (0xFFFF8A2A), labelFont);
    }
    else
    {
        keyLabel (g, syncButton.label, r, hover (syncButton), labelFont);
    }
}

//==============================================================================
void TessaronPanel::drawMiniScreen (juce::Graphics& g, int index, juce::Point<float> centre, const juce::String& text,
                                    bool on)
{
    const auto black = Colours::black;
    const juce::Rectangle<float> housing (centre.x - 27.0f, centre.y - 10.5f, 54.0f, 21.0f);
    const juce::Rectangle<float> window (housing.getX() + 4.0f, housing.getY() + 3.5f, 46.0f, 14.0f);

    // The index selects the cached glow below, so a value outside 0 to 7 must leave before that.
    if (! juce::isPositiveAndBelow (index, 8))
        return;

    // The housing and the recess around the window.
    {
        g.setColour (black.withAlpha (0.65f));
        g.fillRoundedRectangle (housing.getX() + 1.5f, housing.getY() - 0.5f, 55.0f, 22.0f, 4.0f);
        g.setGradientFill (vertical (Colour (0xFF57534E), housing.getY(), Colour (0xFF141312), housing.getBottom()));
        g.fillRoundedRectangle (housing, 4.0f);
        g.setColour (Colours::white.withAlpha (0.22f));
        g.drawLine (housing.getX() + 3.0f, housing.getY() + 0.7f, housing.getRight() - 3.0f, housing.getY() + 0.7f, 1.0f);

        g.setColour (black);
        g.fillRoundedRectangle (window.expanded (1.3f), 2.5f);
        g.setColour (Colours::white.withAlpha (0.13f));
        g.drawLine (window.getX(), window.getBottom() + 1.3f, window.getRight(), window.getBottom() + 1.3f, 1.0f);
    }

    const auto mid = window.getCentre();
    g.setGradientFill (ColourGradient (Colour (on ? 0xFF2A1704 : 0xFF0C0A08), mid.x, mid.y,
                                       Colour (0xFF070301), window.getX(), window.getY(), true));
    g.fillRoundedRectangle (window, 2.0f);

    if (on)
    {
        const auto font = screenFont (12.5f);
        const auto textBox = window.translated (0.0f, 0.5f);
        auto& cachedText = miniGlowText[(size_t) index];
        auto& glow = miniGlow[(size_t) index];
        // The text alone is enough as a key: makeHalo draws relative to the window, whose size is
        // fixed, so the image does not depend on where the screen sits. A dark screen leaves the
        // cache alone, and its glow is still there when the power returns.
        if (text != cachedText || ! glow.isValid())
        {
            cachedText = text;
            glow = makeHalo (window, [&] (juce::Graphics& gg)
            {
                gg.setFont (font);
                gg.setColour (phosphor);
                gg.drawText (text, textBox, juce::Justification::centred, false);
            });
        }
        {
            juce::Graphics::ScopedSaveState saved (g);
            // Here the glow may fall on the housing. The halo's 8-unit margin reaches about 4
            // units past the housing, inside the 6 allowed by this clip.
            g.reduceClipRegion (juce::Rectangle<float> (housing.getX() - 6.0f, housing.getY() - 6.0f, 66.0f, 33.0f)
                                    .toNearestInt());
            drawHalo (g, glow, window);
        }
        g.setFont (font);
        g.setColour (phosphor.brighter (0.35f).interpolatedWith (phosphorHot, 0.25f));
        g.drawText (text, textBox, juce::Justification::centred, false);
    }

    // Scanlines, shade and reflection over the glass.
    {
        // Unlike on the main display, the stripes go over the letters as well.
        fillScanlines (g, window, 0.16f);
        g.setGradientFill (vertical (black.withAlpha (0.7f), window.getY(), black.withAlpha (0.0f), window.getY() + 4.0f));
        g.fillRoundedRectangle (window, 2.0f);
        g.setGradientFill (vertical (Colours::white.withAlpha (0.1f), window.getY(),
                                     Colours::white.withAlpha (0.0f), window.getY() + 7.0f));
        g.fillRoundedRectangle (window.getX() + 1.0f, window.getY() + 1.0f, 44.0f, 12.0f, 1.5f);
    }
}
