// SPDX-License-Identifier: AGPL-3.0-or-later
// Preview of the panel against the editor's geometry: every knob, key, switch,
// lamp, screen and plate outlined in a contrasting colour, so art and geometry
// can be checked by eye. The mock mode draws a rough stand-in for the editor's
// own drawing (pointers, ring, plates, screens, lamps) to judge the whole look
// before the editor exists; it is not the editor's rendering.

#include "Artwork.h"
#include "ArtGeometry.h"

namespace art
{
namespace
{
using namespace geo;

// Angles are in degrees from straight up and grow clockwise, as y runs downward: 0 gives (cx, cy -
// r) and 90 gives (cx + r, cy). Ticks, pointers and end stops all rely on this convention.
juce::Point<float> polar (float cx, float cy, float r, float deg)
{
    float a = deg * pi / 180.0f;
    return { cx + r * std::sin (a), cy - r * std::cos (a) };
}
// Converts the geometry's rectangle into the JUCE type that the drawing calls take.
juce::Rectangle<float> rf (const RectF& r) { return { r.x, r.y, r.w, r.h }; }

// Stretches an image over d while its corners keep a size of their own: src is the corner size in
// image pixels, e the size drawn. Edges stretch along one axis and the centre along both. The
// image has to be larger than 2 * src each way, or the middle source cells are empty.
void drawNinePatch (juce::Graphics& g, const juce::Image& img, juce::Rectangle<float> d, int src, float e)
{
    const int W = img.getWidth(), H = img.getHeight();
    const float xs[4] = { d.getX(), d.getX() + e, d.getRight() - e, d.getRight() };
    const float ys[4] = { d.getY(), d.getY() + e, d.getBottom() - e, d.getBottom() };
    const int sx[4] = { 0, src, W - src, W }, sy[4] = { 0, src, H - src, H };
    // Positions are cut to whole pixels and sizes rounded up, so neighbouring cells may overlap by
    // a pixel but leave no gap. A cell at 10.9 that is 8.2 wide covers 10 to 19, and the next
    // starts at 19.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            g.drawImage (img, (int) xs[i], (int) ys[j], (int) std::ceil (xs[i + 1] - xs[i]), (int) std::ceil (ys[j + 1] - ys[j]),
                         sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]);
}

// Draws from back to front on top of the panel. The Graphics object carries its colour and opacity
// from one step to the next, so each image drawn after a translucent colour needs the opacity put
// back to 1 first.
void mock (juce::Graphics& g, const juce::Image& ring, const juce::Image& ball, const juce::Image& cap,
           const juce::Image& orangeKey, const juce::Image& darkButton)
{
    const juce::Colour orange (0xfff26a12), cream (0xfff0d394), ink (0xff1c1510), phosphor (0xffff7a1e);
    auto font = [] (float h) { return juce::Font (juce::FontOptions (h, juce::Font::bold)); };

    // tempo ring
    auto& t = knob ("tempo");
    {
        juce::Path ann;
        ann.addEllipse ((float) t.x - 93, (float) t.y - 93, 186, 186);
        ann.addEllipse ((float) t.x - 76, (float) t.y - 76, 152, 152);
        // With even-odd filling the inner circle cancels the outer one, so just the band between
        // radii 76 and 93 is darkened.
        ann.setUsingNonZeroWinding (false);
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillPath (ann);
        g.setOpacity (1.0f);   // drawImage takes the current colour's alpha
        g.drawImageAt (ring, t.x - ring.getWidth() / 2, t.y - ring.getHeight() / 2);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawEllipse ((float) t.x - 76, (float) t.y - 76, 152, 152, 1.4f);
        // 37 ticks over 300 degrees are 8.33 degrees apart. Each fourth one is long, which makes
        // ten long ticks 33.33 degrees apart, exactly where the ten numbers of the next loop sit.
        for (int l = 0; l <= 36; ++l)
        {
            float a = -150.0f + 300.0f * l / 36.0f;
            bool major = l % 4 == 0;
            g.setColour (juce::Colour (0xd8302a24));
            g.drawLine ({ polar ((float) t.x, (float) t.y, 77, a), polar ((float) t.x, (float) t.y, major ? 81.5f : 79.2f, a) },
                        major ? 1.8f : 1.1f);
        }
        g.setFont (font (10.5f));
        for (int i = 0; i < 10; ++i)
        {
            float a = -150.0f + 300.0f * i / 9.0f;
            // Numbers near the sides are pulled in by up to 3.2, because there the width of the
            // text, not its height, points along the radius.
            float rr = 87.5f - 3.2f * std::abs (std::sin (a * pi / 180.0f));
            auto p = polar ((float) t.x, (float) t.y, rr, a);
            // A pale copy 0.8 lower goes down first and the dark text on top of it, which makes
            // the number look pressed in. The labels run from 20 to 200.
            g.setColour (juce::Colours::white.withAlpha (0.35f));
            g.drawText (juce::String (20 + 20 * i), juce::Rectangle<float> (p.x - 13, p.y - 7 + 0.8f, 26, 14), juce::Justification::centred);
            g.setColour (juce::Colour (0xff1c1814));
            g.drawText (juce::String (20 + 20 * i), juce::Rectangle<float> (p.x - 13, p.y - 7, 26, 14), juce::Justification::centred);
        }
    }

    // INSTRUMENT-SELECT ring, RS selected
    static const char* inst[12] = { "AC", "BD", "SD", "LT", "MT", "HT", "RS", "CP", "CB", "CY", "OH", "CH" };
    // Centre of the selector. The offsets in instOffset are added to it for the label boxes.
    auto& ik = knob ("instr");
    for (int i = 0; i < 12; ++i)
    {
        float dx = instOffset[i][0], dy = instOffset[i][1];
        // The argument order and the minus sign match polar: zero is up and angles grow clockwise.
        // An offset of (20, 0) gives 90 degrees. The factor turns radians into degrees, so the
        // tick points straight at its label.
        float a = std::atan2 (dx, -dy) * 57.295776f;
        // Index 6 is RS in the list above. The pointer loop further down uses the same index, and
        // the two must change together.
        bool sel = i == 6;
        g.setColour (sel ? orange : juce::Colour (0xffc9a35a));
        g.drawLine ({ polar ((float) ik.x, (float) ik.y, 31, a), polar ((float) ik.x, (float) ik.y, 35.5f, a) }, 2.0f);
        // A 25 by 15 box centred on the offset position, the same rectangle that outlines draws
        // for each label.
        juce::Rectangle<float> box (ik.x + dx - 12.5f, ik.y + dy - 7.5f, 25, 15);
        g.setColour (juce::Colours::black.withAlpha (0.4f));
        g.fillRoundedRectangle (box.translated (0, 1.2f), 3);
        g.setColour (sel ? cream.brighter (0.15f) : cream);
        g.fillRoundedRectangle (box, 3);
        if (sel)
        {
            // The frame is drawn outside the filled box, so the label keeps its full size when
            // selected.
            g.setColour (orange);
            g.drawRoundedRectangle (box.expanded (1.2f), 3.5f, 1.6f);
        }
        g.setColour (ink);
        g.setFont (font (10.5f));
        g.drawText (inst[i], box, juce::Justification::centred);
    }
    // PATTERN WRITE labels
    auto& mk = knob ("mode");
    const char* modes[3] = { "PLAY", "1st", "2nd" };
    for (int j = 0; j < 3; ++j)
    {
        // Three positions at -66, 0 and 66 degrees. The first is highlighted, and the pointer loop
        // sets this knob to the same -66.
        float a = -66.0f + 66.0f * j;
        g.setColour (j == 0 ? orange : juce::Colour (0xffc9a35a));
        g.drawLine ({ polar ((float) mk.x, (float) mk.y, 31, a), polar ((float) mk.x, (float) mk.y, 35, a) }, 2.0f);
        auto p = polar ((float) mk.x, (float) mk.y, 0, 0);
        // Labels sit on an ellipse, 46 wide and 44 high, instead of a circle. For the first, sin
        // and cos of -66 degrees place it 42 to the left and 17.9 above the knob's centre.
        p = { mk.x + 46 * std::sin (a * pi / 180), mk.y - 44 * std::cos (a * pi / 180) };
        g.setColour (j == 0 ? juce::Colour (0xffffe9b8) : juce::Colour (0xffd9c08a));
        g.setFont (font (11.5f));
        g.drawText (modes[j], juce::Rectangle<float> (p.x - 17, p.y - 7, 34, 14), juce::Justification::centred);
    }
    // AUTO FILL IN dial
    auto& fk = knob ("fill");
    g.setColour (juce::Colour (0xfff0e2c4));
    g.setFont (font (14.5f));
    g.drawText ("FILL", juce::Rectangle<float> ((float) fk.x - 30, (float) fk.y - 57, 60, 16), juce::Justification::centred);
    const char* fills[6] = { "MAN", "16", "12", "8", "4", "2" };
    for (int j = 0; j < 6; ++j)
    {
        // Six positions 48 degrees apart, from -120 to 120, with the first shown as selected.
        float a = -120.0f + 48.0f * j;
        g.setColour (j == 0 ? orange : juce::Colour (0xffc9a35a));
        g.drawLine ({ polar ((float) fk.x, (float) fk.y, 28, a), polar ((float) fk.x, (float) fk.y, 33, a) }, 2.0f);
        // A slightly flattened ellipse again, 43 across and 41 up, beyond the ticks that end at
        // 33.
        juce::Point<float> p { fk.x + 43 * std::sin (a * pi / 180), fk.y - 41 * std::cos (a * pi / 180) };
        g.setColour (j == 0 ? juce::Colour (0xffffe9b8) : juce::Colour (0xffd9c08a));
        g.setFont (font (10.5f));
        g.drawText (fills[j], juce::Rectangle<float> (p.x - 15, p.y - 6.5f, 30, 13), juce::Justification::centred);
    }
    auto& fine = knob ("fine");
    g.setColour (juce::Colour (0xfff0e2c4));
    g.setFont (font (13.5f));
    g.drawText ("GLOBAL TUNE", juce::Rectangle<float> ((float) fine.x - 55, (float) fine.y - 64, 110, 16), juce::Justification::centred);

    // pointers at assorted values
    int idx = 0;
    // Visits every knob in the geometry table and draws its pointer. The running index only serves
    // to spread the values.
    for (auto& k : knobs)
    {
        // The sine keeps values between 0.15 and 0.85, clear of the end stops, and gives the same
        // picture on every run.
        float v = 0.5f + 0.35f * std::sin ((float) idx++ * 1.7f);
        // Stepped knobs snap to the nearest position: with 3 steps, 0.6 becomes round(1.2) / 2 =
        // 0.5. The divisor is steps - 1, so a stepped knob needs at least two positions.
        if (k.steps > 0)
            v = std::round (v * (k.steps - 1)) / (k.steps - 1);
        float a = k.angleMin + (k.angleMax - k.angleMin) * v;
        // The selector ignores the spread value and takes the angle of the highlighted label, so
        // pointer, tick and frame agree.
        if (juce::String (k.name) == "instr")
            a = std::atan2 (instOffset[6][0], -instOffset[6][1]) * 57.295776f;
        // Same for this knob, whose highlighted label is PLAY.
        if (juce::String (k.name) == "mode")
            a = -66.0f;
        float r = (float) k.radius;
        juce::Path p;
        // Start and end of the pointer as shares of the radius, chosen by style: 0.15 to 0.85,
        // 0.05 to 0.72, and 0.35 to 1 for the rest. For a radius of 20 the first runs from 3 to
        // 17.
        float a0 = k.style == 0 ? 0.15f : (k.style == 1 ? 0.05f : 0.35f), a1 = k.style == 0 ? 0.85f : (k.style == 1 ? 0.72f : 1.0f);
        p.startNewSubPath (polar ((float) k.x, (float) k.y, a0 * r, a));
        p.lineTo (polar ((float) k.x, (float) k.y, a1 * r, a));
        // Captures the path by reference, so it draws the pointer of the current knob. It can be
        // called more than once to lay strokes over each other.
        auto stroke = [&] (juce::Colour c, float w) {
            g.setColour (c);
            g.strokePath (p, juce::PathStrokeType (w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        };
        // The last style needs its wide dark stroke first, as it forms the edge around the
        // narrower orange one. Both get wider when the radius is above 40.
        if (k.style == 0) stroke (juce::Colour (0xeef6efe4), 2.6f);
        else if (k.style == 1) stroke (juce::Colour (0xff141210), 2.6f);
        else { stroke (juce::Colour (0x66000000), r > 40 ? 6.0f : 5.0f); stroke (orange, r > 40 ? 4.0f : 3.4f); }
    }

    // name plates (plain stand-ins for the worn paper plates)
    for (auto& p : plates)
    {
        auto r = rf (p.r);
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillRoundedRectangle (r.translated (0, 1.5f), 3.5f);
        // The gradient is tied to this plate's own top and bottom, so plates of different heights
        // show the same range of shades.
        g.setGradientFill (juce::ColourGradient (juce::Colour (234, 219, 182), 0, r.getY(), juce::Colour (210, 189, 143), 0, r.getBottom(), false));
        g.fillRoundedRectangle (r, 3.5f);
        g.setColour (ink.withAlpha (0.88f));
        // Text size follows the plate's height, 11.2 for a plate 20 high, and the letters are
        // narrowed a little to fit longer names.
        g.setFont (font (r.getHeight() * 0.56f).withHorizontalScale (0.92f));
        g.drawText (juce::String (p.name).toUpperCase(), r, juce::Justification::centred);
    }

    // BOOM and CLEAR
    auto orangeKeyAt = [&] (const RectF& r, const char* text) {
        // Shadow, key image and text in that order, each placed from the rectangle given, so both
        // orange keys share one look.
        auto rr = rf (r);
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.fillRoundedRectangle (rr.expanded (1).translated (0, 1.5f), 3);
        // The shadow's colour left the opacity at 0.55, which would make the key image
        // translucent.
        g.setOpacity (1.0f);
        // Drawn corners are 30 % of the height but at most 8: a key 20 high gets 6, and one 30
        // high gets 8 instead of 9.
        drawNinePatch (g, orangeKey, rr, 12, std::min (0.3f * rr.getHeight(), 8.0f));
        g.setColour (juce::Colour (0xff15110d).withAlpha (0.92f));
        g.setFont (font (rr.getHeight() * 0.5f));
        g.drawText (text, rr.translated (0, 0.5f), juce::Justification::centred);
    };
    orangeKeyAt (boomKey, "BOOM");
    g.setColour (juce::Colour (0xfff0e2c4));
    g.setFont (font (14.5f));
    g.drawText ("PATTERN CLEAR", rf (clearCaption), juce::Justification::centred);
    orangeKeyAt (clearKey, "CLEAR");

    // sound switches
    for (int i = 0; i < 5; ++i)
    {
        float x = (float) slides[i].x;
        g.setColour (juce::Colour (0xff000000));
        g.fillRoundedRectangle (x - 7, 420.5f, 14, 28, 2.5f);
        // Neighbouring switches are shown in opposite positions. Both fit the slot, which spans
        // 420.5 to 448.5: the lower lever ends at 447.
        float top = (i % 2) ? 422.0f : 436.0f;
        g.setColour (juce::Colour (0xff3a3835));
        g.fillRoundedRectangle (x - 5.5f, top, 11, 11, 1.5f);
    }
    // VARIATION switches
    auto varSwitch = [&] (float x0, float x1, int p) {
        // p is the position of the ball, 0 for the left end and 1 for the right. The heights here
        // are fixed numbers, and only the ends come from the caller.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff050403), 0, 669, juce::Colour (0xff2c2620), 0, 694, false));
        g.fillRoundedRectangle (x0, 669, x1 - x0, 25, 12.5f);
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.drawRoundedRectangle (x0 - 0.5f, 668.5f, x1 - x0 + 1, 26, 12.5f, 1.0f);
        // The ball's centre stays 12.5, half the slot's height, from either end. For a slot from
        // 100 to 160 it moves between 112.5 and 147.5.
        float X = x0 + 12.5f + p * (x1 - x0 - 25);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillEllipse (X - 12, 671.5f, 26, 26);
        g.setOpacity (1.0f);
        // 681.5 is the middle of the slot, 669 + 12.5. Rounding places the image on whole pixels,
        // so it is not blurred by resampling.
        g.drawImageAt (ball, (int) std::round (X - ball.getWidth() / 2.0f), (int) std::round (681.5f - ball.getHeight() / 2.0f));
    };
    // The two switches are drawn at opposite ends so that both positions can be judged in one
    // picture.
    varSwitch (basicVarX0, basicVarX1, 0);
    varSwitch (ifVarX0, ifVarX1, 1);

    // PRE-SCALE
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (332, 659.5f, 38, 85, 4);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3b3935), 0, 659, juce::Colour (0xff1b1a18), 0, 742, false));
    g.fillRoundedRectangle (333, 659, 36, 83, 3.5f);
    g.setColour (juce::Colour (0xffcfc2a8).withAlpha (0.75f));
    g.drawRoundedRectangle (335.2f, 661.2f, 31.6f, 78.6f, 2.5f, 1.0f);
    for (int i = 0; i < 4; ++i)
    {
        g.setColour (juce::Colour (0xffcfc2a8));
        g.drawLine (337.5f, 676.0f + 17 * i, 342, 676.0f + 17 * i, 1.8f);
        juce::Path l;
        // The lever rows are 17 apart, while the printed rows have a spacing of their own. Each
        // leader runs level, slopes between x = 372 and 391, then runs level again at its printed
        // row.
        l.startNewSubPath (359, 676.0f + 17 * i);
        l.lineTo (372, 676.0f + 17 * i);
        l.lineTo (391, (float) prescaleRows[i]);
        l.lineTo (402, (float) prescaleRows[i]);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        // The wider dark stroke goes first and shows as a thin edge on both sides of the light
        // one.
        g.strokePath (l, juce::PathStrokeType (2.6f));
        g.setColour (juce::Colour (0xffd8cdb8));
        g.strokePath (l, juce::PathStrokeType (1.6f));
    }
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (345, 664, 12, 75, 4);
    {
        // 710 is the third lever row, 676 + 2 * 17. The cap is drawn 12 % wider than its image,
        // centred on the slot at x = 351.
        float cy = 710.0f, W = cap.getWidth() * 1.12f, H = (float) cap.getHeight();
        juce::Rectangle<float> r (351 - W / 2, cy - H / 2, W, H);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillRoundedRectangle (r.getX() - 0.5f, r.getY() + 1.5f, W + 2, H + 2, 3);
        g.setOpacity (1.0f);
        g.drawImage (cap, r);
    }

    // main display and its buttons
    {
        auto G = rf (displayGlass);
        g.setColour (juce::Colour (0xff1a1612));
        // The rim is filled first and the glass over it, so what stays visible of the rim is a
        // frame.
        g.fillRoundedRectangle (rf (displayRim), 6.5f);
        // A radial gradient, bright in the centre and reaching its darkest shade at the distance
        // of the corner.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a1704), G.getCentreX(), G.getCentreY(), juce::Colour (0xff080401), G.getX(), G.getY(), true));
        g.fillRoundedRectangle (G, 5);
        g.setColour (phosphor);
        g.setFont (juce::Font (juce::FontOptions (juce::Font::getDefaultMonospacedFontName(), 10.5f, juce::Font::bold)));
        // Sample text in three rows. Its left edge follows the glass, but the heights are fixed
        // and would have to be moved by hand if the display moved.
        g.drawText ("TESSARON-DOS 1.0  RHY 01  FILL 1", G.getX() + 9, 97, 266, 12, juce::Justification::centredLeft);
        g.setFont (juce::Font (juce::FontOptions (juce::Font::getDefaultMonospacedFontName(), 17.0f, juce::Font::bold)));
        g.drawText ("P001 FOUR ON THE FLOOR", G.getX() + 9, 112, 266, 19, juce::Justification::centredLeft);
        g.setFont (juce::Font (juce::FontOptions (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::bold)));
        g.drawText ("TECHNO        120 BPM", G.getX() + 9, 135, 266, 16, juce::Justification::centredLeft);
        // One button image is scaled into each of the five rectangles. The shadow follows their x
        // and width, yet its height and y are fixed.
        for (auto* b : { &prevButton, &nextButton, &midiButton, &outputButton, &syncButton })
        {
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            g.fillRoundedRectangle (b->x - 1, 108.5f, b->w + 2, 36, 3);
            g.setOpacity (1.0f);
            g.drawImage (darkButton, rf (*b));
        }
        // Labels go on after the loop, over the button images. The first two buttons get no text
        // here.
        g.setColour (juce::Colour (0xffece4d4));
        g.setFont (font (13.0f));
        g.drawText ("MIDI", rf (midiButton), juce::Justification::centred);
        g.drawText ("OUTPUT", rf (outputButton), juce::Justification::centred);
        g.drawText ("SYNC", rf (syncButton), juce::Justification::centred);
    }
    // mini screens
    for (auto& s : miniScreens)
    {
        // Each entry holds the centre of a screen, from which a 54 by 21 frame is built, the same
        // size that outlines uses.
        juce::Rectangle<float> H (s[0] - 27, s[1] - 10.5f, 54, 21);
        g.setColour (juce::Colours::black.withAlpha (0.65f));
        g.fillRoundedRectangle (H.getX() + 1.5f, H.getY() - 0.5f, 55, 22, 4);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff57534e), 0, H.getY(), juce::Colour (0xff141312), 0, H.getBottom(), false));
        g.fillRoundedRectangle (H, 4);
        // The window is inset by 4 at the sides and 3.5 above and below, leaving 46 by 14.
        juce::Rectangle<float> W (H.getX() + 4, H.getY() + 3.5f, 46, 14);
        g.setColour (juce::Colour (0xff1a0e03));
        g.fillRoundedRectangle (W, 2);
        g.setColour (phosphor);
        g.setFont (juce::Font (juce::FontOptions (juce::Font::getDefaultMonospacedFontName(), 12.5f, juce::Font::bold)));
        g.drawText ("+0 ST", W, juce::Justification::centred);
    }
    // some lamps lit
    auto led = [&] (float x, float y, float r) {
        // The glow fades to nothing at 3.2 times the lamp's radius, which is also the radius of
        // the circle filled with it, so no edge shows.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffff3020).withAlpha (0.55f), x, y, juce::Colour (0xffff3020).withAlpha (0.0f), x + 3.2f * r, y, true));
        g.fillEllipse (x - 3.2f * r, y - 3.2f * r, 6.4f * r, 6.4f * r);
        // The bright point of the gradient lies up and to the left of the centre, which makes the
        // flat disc look domed.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffd0b0), x - 0.3f * r, y - 0.3f * r, juce::Colour (0xffe01808), x + r, y + r, true));
        g.fillEllipse (x - r, y - r, 2 * r, 2 * r);
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        g.fillEllipse (x - 0.45f * r, y - 0.55f * r, 0.5f * r, 0.4f * r);
    };
    // Lights each fourth step, a plain four-beat pattern.
    for (int k : { 0, 4, 8, 12 })
        led ((float) stepX[k], stepLampY, stepLampR);
    led (partLamps[0][0], partLamps[0][1], partLampR);
    led (varLamps[0][0], varLamps[0][1], varLampR);
}

// Traces the geometry without filling, so the art below stays visible. Some shapes are read from
// the geometry tables and others are typed in as numbers. The typed ones do not follow a change in
// the geometry and must be updated by hand.
void outlines (juce::Graphics& g)
{
    // One colour for each kind of shape: knobs, the hit circles of knobs, hit areas of keys,
    // lamps, and painted boxes.
    const juce::Colour knobC (0xff00e5ff), hitC (0xffff2bd6), keyC (0xffffee00), lampC (0xffff3030), boxC (0xff3cff5a);
    for (auto& k : knobs)
    {
        float r = (float) k.radius;
        g.setColour (knobC);
        g.drawEllipse (k.x - r, k.y - r, 2 * r, 2 * r, 1.0f);
        g.drawLine ((float) k.x - 3, (float) k.y, (float) k.x + 3, (float) k.y, 1.0f);
        g.drawLine ((float) k.x, (float) k.y - 3, (float) k.x, (float) k.y + 3, 1.0f);
        // The hit circle is wider than the knob by 10 for large knobs and by 12 for the others.
        float hr = r + (k.style == largeKnob ? 10.0f : 12.0f);
        g.setColour (hitC.withAlpha (0.6f));
        g.drawEllipse (k.x - hr, k.y - hr, 2 * hr, 2 * hr, 0.7f);
        // end stops of the travel
        g.setColour (knobC.withAlpha (0.7f));
        // Drawn with polar from the same angles that mock uses for its pointers, so a pointer
        // should stay between these two lines.
        g.drawLine ({ polar ((float) k.x, (float) k.y, r * 0.35f, k.angleMin), polar ((float) k.x, (float) k.y, r, k.angleMin) }, 0.8f);
        g.drawLine ({ polar ((float) k.x, (float) k.y, r * 0.35f, k.angleMax), polar ((float) k.x, (float) k.y, r, k.angleMax) }, 0.8f);
    }
    for (int i = 0; i < 16; ++i)
    {
        g.setColour (keyC);
        // The hit area reaches 25 to either side and 44 up and down, and the odd sizes count the
        // centre pixel too. The box drawn next is the visible key, which can be compared with it.
        g.drawRect (juce::Rectangle<float> ((float) stepX[i] - 25, (float) stepKeyY - 44, 51, 89), 1.0f);
        g.setColour (boxC);
        g.drawRect (juce::Rectangle<float> ((float) stepX[i] - 23, stepKeyTop, stepKeyW, stepKeyH), 0.8f);
        g.setColour (lampC);
        g.drawEllipse (stepX[i] - stepLampR, stepLampY - stepLampR, 2 * stepLampR, 2 * stepLampR, 1.0f);
    }
    // Stays the current colour for every hit rectangle below, until the painted boxes change it.
    g.setColour (keyC);
    // hit rectangles of the other keys
    g.drawRect (juce::Rectangle<float> (148, 778, 121, 75), 1.0f);        // START/STOP |x-208|<=60, |y-815|<=37
    // 61 by 65 from this corner means 30 and 32 pixels to either side of (1369, 815), the same
    // height as START/STOP.
    g.drawRect (juce::Rectangle<float> (1339, 783, 61, 65), 1.0f);        // TAP
    g.drawRect (juce::Rectangle<float> (150, 111, 57, 53), 1.0f);         // POWER
    g.drawRect (juce::Rectangle<float> (135, 334, 94, 34), 1.0f);         // CLEAR
    g.drawRect (juce::Rectangle<float> (506, 498, 70, 36), 1.0f);         // BOOM
    g.drawRect (juce::Rectangle<float> (410, 89, 292, 72), 1.0f);         // Screen
    // These buttons are hit exactly where they are drawn, so one rectangle serves for both.
    for (auto* b : { &prevButton, &nextButton, &midiButton, &outputButton, &syncButton })
        g.drawRect (rf (*b), 1.0f);
    g.drawRect (juce::Rectangle<float> (163, 663, 80, 36), 1.0f);         // BASIC-VARIATION hit
    g.drawRect (juce::Rectangle<float> (1331, 663, 72, 36), 1.0f);        // I/F VARIATION hit
    g.drawRect (juce::Rectangle<float> (336, 662, 64, 82), 1.0f);         // PRE-SCALE hit
    // 12 pixels to either side of each switch, wider than the painted slot that is outlined
    // further down.
    for (auto& s : slides)
        g.drawRect (juce::Rectangle<float> ((float) s.x - 12, 416, 25, 37), 1.0f);

    // From here on the rectangles show painted parts instead of hit areas.
    g.setColour (boxC);
    for (auto& p : plates)
        g.drawRect (rf (p.r), 1.0f);
    for (auto& s : miniScreens)
        g.drawRect (juce::Rectangle<float> (s[0] - 27, s[1] - 10.5f, 54, 21), 1.0f);
    g.drawRect (rf (displayRim), 1.0f);
    g.drawRect (rf (displayGlass), 1.0f);
    g.drawRect (rf (clearKey), 1.0f);
    g.drawRect (rf (boomKey), 1.0f);
    g.drawRect (rf (startStopKey), 1.0f);
    g.drawRect (rf (tapKey), 1.0f);
    // Read from the geometry, whereas mock draws these slots at a fixed y of 669 and height of 25.
    // If the two modes are drawn together, a difference shows up as an offset.
    g.drawRect (juce::Rectangle<float> (basicVarX0, varSlotY, basicVarX1 - basicVarX0, varSlotH), 1.0f);
    g.drawRect (juce::Rectangle<float> (ifVarX0, varSlotY, ifVarX1 - ifVarX0, varSlotH), 1.0f);
    // The same plate rectangle that mock fills for PRE-SCALE. Both are typed in and have to be
    // changed together.
    g.drawRect (juce::Rectangle<float> (333, 659, 36, 83), 1.0f);
    for (auto& s : slides)
        g.drawRect (juce::Rectangle<float> ((float) s.x - 9, slideSlotTop, 18, slideSlotH), 1.0f);
    // Repeats the label boxes of mock from the same twelve offsets, so the outlines should frame
    // them exactly.
    for (int i = 0; i < 12; ++i)
    {
        auto& ik = knob ("instr");
        g.drawRect (juce::Rectangle<float> (ik.x + instOffset[i][0] - 12.5f, ik.y + instOffset[i][1] - 7.5f, 25, 15), 0.8f);
    }

    g.setColour (lampC);
    // The first two numbers of each entry are the lamp's centre, and one radius is shared by the
    // whole group.
    for (auto& l : partLamps)
        g.drawEllipse (l[0] - partLampR, l[1] - partLampR, 2 * partLampR, 2 * partLampR, 1.0f);
    for (auto& l : varLamps)
        g.drawEllipse (l[0] - varLampR, l[1] - varLampR, 2 * varLampR, 2 * varLampR, 1.0f);

    // the PRE-SCALE rows and lever positions, and the tempo ring band
    g.setColour (knobC.withAlpha (0.8f));
    // Each row line starts where the leaders end and runs on to x = 1300, so that anything printed
    // along the row can be checked against it.
    for (int y : prescaleRows)
        g.drawLine (prescaleLeaderEndX, (float) y, 1300.0f, (float) y, 0.6f);
    // Short marks across the lever's slot, one for each position it can take.
    for (int y : prescaleLever)
        g.drawLine (337.0f, (float) y, 365.0f, (float) y, 0.6f);
    auto& t = knob ("tempo");
    // The band comes from the geometry here, while mock uses the fixed radii 76 and 93.
    g.drawEllipse (t.x - tempoRingInner, t.y - tempoRingInner, 2 * tempoRingInner, 2 * tempoRingInner, 0.8f);
    g.drawEllipse (t.x - tempoRingOuter, t.y - tempoRingOuter, 2 * tempoRingOuter, 2 * tempoRingOuter, 0.8f);
}
} // namespace

// Returns a new picture and leaves the panel as it was. The other images are needed just for the
// mock drawing, and with both flags off the result is the plain panel without its alpha channel.
juce::Image paintPreview (const juce::Image& panel, const juce::Image& tempoRing, const juce::Image& ball,
                          const juce::Image& cap, const juce::Image& orangeKey, const juce::Image& darkButton,
                          bool withOutlines, bool withMock)
{
    juce::Image out = panel.convertedToFormat (juce::Image::ARGB);
    // JUCE images share their pixels when copied, and the conversion hands back the same image if
    // the format already matches. Without this step the drawing below could change the caller's
    // panel.
    out.duplicateIfShared();
    {
        // The inner block ends the life of this Graphics before the pixels are read, so all
        // drawing has reached the image by then.
        juce::Graphics g (out);
        if (withMock)
            mock (g, tempoRing, ball, cap, orangeKey, darkButton);
        // Outlines come last so that the mock's filled shapes cannot hide them.
        if (withOutlines)
            outlines (g);
    }
    // Dropping alpha gives an opaque picture.
    return out.convertedToFormat (juce::Image::RGB);
}
} // namespace art
