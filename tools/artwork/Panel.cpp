// SPDX-License-Identifier: AGPL-3.0-or-later
// The panel photograph: the whole machine seen from above, lit from the upper
// left. Painted in layers: case, front plate, recesses, screen print (with its
// wear), scratches, then the hardware (knobs, keys, jacks, screws, lamps) and a
// photographic finish. Every position comes from ArtGeometry.h.

#include "Artwork.h"
#include "ArtGeometry.h"
#include "Parts.h"

namespace art
{
namespace
{
using namespace geo;

// Screen-print inks.
const juce::Colour inkCream (0xfff0e2c4);
const juce::Colour inkOrange (0xfff26a12);
const juce::Colour inkGrey (0xffa9a191);
const juce::Colour inkDark (0xff17130f);

// The front plate and the case around it.
const juce::Rectangle<float> plateRect { 50, 72, 1436, 874 };
// Used twice in paintPlate, by the path that casts the shadows and by the distance field that
// paints the enamel. Both must take the same radius, or the shadow would part from the plate at
// the corners.
constexpr float plateCorner = 9.0f;
const juce::Rectangle<float> consoleRect { 362, 78, 654, 96 };      // display row recess
const juce::Rectangle<float> keyWellRect { 394, 763, 910, 98 };     // the step keys' opening
// paintRecesses lays the brushed metal here and printTitle sets its text and stripes from the same
// rectangle, so moving it moves both.
const juce::Rectangle<float> titleBand { 412, 544, 906, 84 };

// Frames of the left-hand sections.
const juce::Rectangle<float> patternWriteFrame { 100, 190, 146, 192 };
const juce::Rectangle<float> instSelectFrame { 249, 190, 153, 144 };
const juce::Rectangle<float> fillFrame { 262, 338, 140, 94 };
// Only its top is used for the column rules. printInstrumentSection starts them 6 units below it,
// at 186, and ends them at a fixed 448, so changing the height here does not lengthen them.
const juce::Rectangle<float> instSectionFrame { 407, 180, 1027, 314 };

// Column boundaries of the twelve instruments (between the plates).
constexpr float columnRules[] = { 499, 583, 667, 751, 837, 921, 1006, 1088, 1172, 1256, 1337 };

// Jacks along the top edge: x, label.
struct Jack { float x; const char* label; };
// The order matters as well as the contents: printRearLabels draws one line over entries 0 to 9,
// the individual outputs, and another over entries 10 and 11, the mix pair. A jack added or moved
// here needs those indices changed too.
constexpr Jack jacks[] = {
    { 542, "BD" }, { 626, "SD" }, { 710, "LT/LC" }, { 796, "MT/MC" }, { 881, "HT/HC" },
    { 966, "RS/CL" }, { 1050, "CP/MA" }, { 1133, "CB" }, { 1216, "CY" }, { 1300, "HH" },
    { 1404, "MIX L" }, { 1452, "MIX R" },
};
// Shared by the jack hardware and the two captions printed beside the jacks, so they stay on one
// line.
constexpr float jackY = 40.0f;

// One colour for each group of four keys, picked by i / 4 in paintKeys. Key index 5 gives 1, the
// orange, and index 13 gives 3, the pale one.
constexpr std::uint32_t stepKeyColours[4] = { 0xc4231a, 0xe8651c, 0xf0c23a, 0xe4e0d4 };

// Turns a geometry rectangle into a JUCE one, so that callers can use expanded, reduced,
// getCentreX and the like on positions from ArtGeometry.h.
juce::Rectangle<float> jr (const RectF& r) { return { r.x, r.y, r.w, r.h }; }

// The trigonometric calls and the JUCE arcs take radians, while the knob angles and tick positions
// here are written in degrees.
float deg2rad (float d) { return d * pi / 180.0f; }
// Angles start at twelve o'clock and grow clockwise, with y running down the picture. So 0 is
// straight above the centre, 90 is to its right, and -150 with a radius of 22 lands 11 to the left
// and about 19 below.
juce::Point<float> polar (float cx, float cy, float r, float deg)
{
    return { cx + r * std::sin (deg2rad (deg)), cy - r * std::cos (deg2rad (deg)) };
}

class PanelPainter
{
public:
    PanelPainter (const Fonts& f, int scale) : fonts (f), c (panelW, panelH, scale) {}

    // Each step paints over what the canvas already holds, so the order is the stacking order. The
    // plate must follow the case to drop its shadow on it, the print must follow the recesses to
    // lie on the title band, and the hardware must follow the scuffs so that knobs and keys stay
    // unscratched. The finish comes last because it alters every pixel beneath it.
    juce::Image paint()
    {
        paintCase();
        paintCaseDetails();
        paintRearStrip();
        paintPlate();
        paintRecesses();
        paintPrint();
        paintScuffs();
        paintHardware();
        paintFinish();
        return c.toImage (false, 0x7e55a11u);
    }

private:
    // Held by reference, so the fonts passed in must outlive the painter.
    const Fonts& fonts;
    Canvas c;

    juce::Font bold (float h, float hs = 1.0f, float kern = 0.0f) const { return fonts.font (fonts.sansBold, h, hs, kern); }

    //==========================================================================
    void paintCase()
    {
        // black moulded case filling the frame, its rim rounding away at the edges
        const juce::Rectangle<float> body { 2, 2, (float) panelW - 4, (float) panelH - 4 };
        // The corner radius shapes the outline, while rim is how far inwards the surface still
        // curves.
        const float corner = 26.0f, rim = 16.0f;
        c.fill (rgb (0x060606));
        c.shade (body, 2, [&] (float x, float y) -> Px {
            // The distance is positive outside the shape and negative inside. Points outside
            // return an empty pixel, and below that test its negation is the depth in from the
            // edge.
            float sd = sdRoundRect (x, y, body, corner);
            if (sd > 0)
                return {};
            float in = -sd;
            float gx, gy;
            gradRoundRect (x, y, body, corner, gx, gy);
            Vec3 n { 0, 0, 1 };
            if (in < rim)
            {
                // Falls from 1 at the edge to 0 at 16 units in. Squaring it makes the slope ease
                // out where the rim meets the flat top: 8 units in, t is 0.5 and the slope 0.4,
                // against 1.6 at the very edge.
                float t = 1.0f - in / rim;
                float s = 1.6f * t * t;
                // The flat normal is tilted along the gradient of the distance, so each side of
                // the rim faces away from the case and catches the light differently.
                n = Vec3 { gx * s, gy * s, 1.0f }.norm();
            }
            Material m = blackPlastic (0.12f);
            // Replaces the base colour that blackPlastic supplied, and so has to follow that call.
            // The other material values stay as they were returned.
            m.base = rgb (0x161616);
            // moulded stipple
            float st = vnoise (x * 0.8f, y * 0.8f, 11) * 0.6f + hashf ((int) x, (int) y, 12) * 0.4f;
            // The two noise weights add up to one, so noise between 0 and 1 changes the brightness
            // by at most a tenth either way.
            m.base = m.base * (0.9f + 0.2f * st);
            // The edges are given in falling order, which makes the result fall as the depth
            // grows: light drops to 0.65 at the very edge and is back to full 3.2 units in.
            float occl = 1.0f - 0.35f * smooth (rim * 0.2f, 0.0f, in);
            // Opacity climbs from 0 to 1 over the first half unit inside the outline, which
            // softens the edge. A quarter unit in, it is 0.5.
            return px (lit (m, n, occl), clamp01 (-sd * 2.0f));
        });
    }

    // Below the plate: moulded grip grooves where the hands rest, and the maker's
    // name raised in the plastic.
    void paintCaseDetails()
    {
        // The plate ends at 946, so the grooves start at 964. The maker's name hangs from the same
        // value and moves with them.
        const float top = plateRect.getBottom() + 18.0f;
        // The area is 28 units high and a groove repeats every 7, which gives four whole grooves.
        // Change one number without the other and the last groove is cut short.
        c.shade ({ 120.0f, top, (float) panelW - 240.0f, 28.0f }, 2, [&] (float x, float y) -> Px {
            float t = (y - top) / 7.0f;
            // The fractional part restarts at 0 in each groove, so one profile serves all of them.
            float f = t - std::floor (t);
            // Fades the grooves in and out over 40 units at both ends, so they don't stop at a
            // hard line.
            float ends = smooth (120.0f, 160.0f, x) * smooth ((float) panelW - 120.0f, (float) panelW - 160.0f, x);
            // each groove: a dark upper wall and a lit lower lip
            float dark = smooth (0.0f, 0.25f, f) * smooth (0.55f, 0.3f, f);
            float lip = smooth (0.55f, 0.7f, f) * smooth (0.95f, 0.75f, f);
            // The dark wall has faded out by 0.55 of the groove and the lip only begins there, so
            // the two don't overlap and one pixel can be either black or white. With both near
            // zero, the white returned is fully or almost transparent.
            if (dark > 0.01f)
                return px ({ 0, 0, 0 }, 0.55f * dark * ends);
            return px ({ 1, 1, 1 }, 0.05f * lip * ends);
        });
        auto f = fonts.font (fonts.sansBold, 15.0f, 1.0f, 0.3f);
        juce::Path p = textAligned (f, "QUILLFIELD", (float) panelW - 64.0f, top + 52.0f, 1.0f);
        softShadow (c, p, 0.6f, 1.0f, 0.8f, 0.8f);
        juce::Image hl = makeLayer (c);
        {
            juce::Graphics g (hl);
            // Lets the drawing below use panel units whatever the picture's scale. Each layer
            // painted through JUCE sets this up first.
            g.addTransform (c.units());
            g.setColour (juce::Colours::white.withAlpha (0.16f));
            // The pale copy is shifted up and to the left and then covered by the dark letters, so
            // just a thin sliver shows along the edges that face the light. Drawn in the other
            // order it would hide the name.
            g.fillPath (p, juce::AffineTransform::translation (-0.5f, -0.7f));
            g.setColour (juce::Colour (0xff1b1b1b));
            g.fillPath (p);
        }
        c.composite (hl);
    }

    // The strip runs from y 8 to 68 and stops short of the plate's top at 72, so the case still
    // shows between them.
    void paintRearStrip()
    {
        // the case's top surface behind the front plate, where the jacks are
        const juce::Rectangle<float> strip { 28, 8, (float) panelW - 56, 60 };
        c.shade (strip, 2, [&] (float x, float y) -> Px {
            float sd = sdRoundRect (x, y, strip, 10);
            if (sd > 0)
                return {};
            float t = (y - strip.getY()) / strip.getHeight();
            RGB base = mix (rgb (0x1d1c1b), rgb (0x121211), t);
            float st = vnoise (x * 0.9f, y * 0.9f, 21) * 0.5f + hashf ((int) x, (int) y, 22) * 0.5f;
            base = base * (0.92f + 0.16f * st);
            // a moulded groove along the strip's lower edge
            float groove = std::exp (-std::pow ((y - (strip.getBottom() - 4)) / 1.2f, 2.0f));
            // The groove is a narrow bell curve centred 4 units above the strip's lower edge, at
            // 64, where it halves the colour. The highlight that follows is centred at 65.8, just
            // below it, so the pair reads as a cut with a lit lower lip.
            base = base * (1.0f - 0.5f * groove);
            float hl = std::exp (-std::pow ((y - (strip.getBottom() - 2.2f)) / 0.8f, 2.0f));
            base = base + RGB { 1, 1, 1 } * (0.05f * hl);
            return px (base, clamp01 (-sd * 2.0f));
        });
    }

    void paintPlate()
    {
        juce::Path p;
        p.addRoundedRectangle (plateRect, plateCorner);
        // Two shadows, a wide one for the plate's height above the case and a tight one for the
        // line of contact. They go down before the enamel, which is opaque inside its outline and
        // hides the part that lies under the plate.
        softShadow (c, p, 2.0f, 4.0f, 6.0f, 0.75f);
        softShadow (c, p, 0.5f, 1.0f, 1.5f, 0.6f);

        const float bevel = 2.5f;
        c.shade (plateRect, 2, [&] (float x, float y) -> Px {
            float sd = sdRoundRect (x, y, plateRect, plateCorner);
            if (sd > 0)
                return {};
            float in = -sd;
            float gx, gy;
            gradRoundRect (x, y, plateRect, plateCorner, gx, gy);
            Vec3 n { 0, 0, 1 };
            if (in < bevel)
            {
                // The slope falls in a straight line from 1.3 at the edge to nothing at 2.5 units
                // in, which looks like a cut bevel. The case rim squares its falloff for a rounder
                // look.
                float s = 1.3f * (1.0f - in / bevel);
                n = Vec3 { gx * s, gy * s, 1.0f }.norm();
            }
            // satin black enamel: broad mottling, orange peel, grain
            float broad = fbm (x / 180.0f, y / 180.0f, 31, 3) - 0.5f;
            float peel = vnoise (x / 1.6f, y / 1.6f, 32) - 0.5f;
            float grain = hashf ((int) x, (int) y, 33) - 0.5f;
            // Each noise term had 0.5 taken off, so with noise between 0 and 1 it lightens as much
            // as it darkens and the enamel keeps its average colour. With all three at their peak
            // the factor is 1.105.
            RGB base = rgb (0x1b1a18) * (1.0f + 0.10f * broad + 0.05f * peel + 0.06f * grain);
            // worn edges: the enamel thins to grey metal along the plate's rim
            float edgeWear = smooth (7.0f, 0.0f, in) * smooth (0.45f, 0.75f, fbm (x / 4.0f, y / 4.0f, 34, 3));
            // The wear is a 7-unit falloff from the rim multiplied by a noise mask, so metal shows
            // in patches rather than as an even border. The 0.7 keeps some enamel colour even
            // where the wear is complete.
            base = mix (base, rgb (0x5d5a55), edgeWear * 0.7f);
            Material m;
            m.base = base;
            m.ambient = 0.62f; m.diffuse = 0.48f; m.specular = 0.10f; m.shininess = 12.0f;
            RGB col = lit (m, n);
            // a soft window reflection across the upper left of the plate
            float sheen = std::exp (-(std::pow ((x - 420) / 700.0f, 2.0f) + std::pow ((y - 260) / 420.0f, 2.0f)));
            // Added after the lighting, so the reflection doesn't depend on the surface normal. It
            // is strongest at 420, 260, where it adds at most 0.035 to a channel, and is slightly
            // blue.
            col = col + RGB { 0.9f, 0.92f, 1.0f } * (0.035f * sheen);
            return px (col, clamp01 (-sd * 2.0f));
        });
    }

    //==========================================================================
    void paintRecesses()
    {
        // display row: a dark console recess for the screen and its buttons
        paintRecess (c, consoleRect, 6.0f, rgb (0x0b0b0a), 1.3f, 41);
        // the opening in which the step keys sit
        paintRecess (c, keyWellRect, 4.0f, rgb (0x080807), 1.4f, 42);
        // the START/STOP and TAP keys' openings
        paintRecess (c, jr (startStopKey).expanded (4.0f), 5.0f, rgb (0x080807), 1.2f, 43);
        paintRecess (c, jr (tapKey).expanded (3.0f), 5.0f, rgb (0x080807), 1.2f, 44);
        paintRecess (c, jr (powerKey).expanded (3.5f), 5.0f, rgb (0x080807), 1.2f, 45);
        // BOOM and CLEAR: the program draws the caps, the plate holds their wells
        paintRecess (c, jr (boomKey).expanded (3.0f), 4.0f, rgb (0x090908), 1.0f, 46);
        paintRecess (c, jr (clearKey).expanded (3.0f), 4.0f, rgb (0x090908), 1.0f, 47);

        // mini screen cut-outs
        for (auto& s : miniScreens)
        {
            // The table holds the centre of each housing, so half its size is taken off to reach
            // the corner. The further 3, matched by 6 on the width and height, leaves a margin of
            // 3 units all round.
            juce::Rectangle<float> r { s[0] - miniHousingW * 0.5f - 3, s[1] - miniHousingH * 0.5f - 3,
                                       miniHousingW + 6, miniHousingH + 6 };
            paintRecess (c, r, 4.5f, rgb (0x0a0a09), 1.0f, 48);
        }

        // cream paper beds under the sound name plates
        for (size_t i = 0; i < std::size (plates); ++i)
            paintPlateBed (plates[i].r, (std::uint32_t) (500 + i));

        // sound switch escutcheons
        for (auto& s : slides)
            paintBrushedPlate (c, { s.x - 13.0f, 414.0f, 26.0f, 41.0f }, 3.0f, rgb (0x4a4844), 0.12f, 600u + (std::uint32_t) s.x, 1.2f);

        // BASIC-VARIATION and I/F VARIATION switch plates
        paintBrushedPlate (c, { basicVarX0 - 12, varSlotY - 8, basicVarX1 - basicVarX0 + 24, varSlotH + 16 }, 5.0f,
                           rgb (0x6b6963), 0.14f, 701);
        paintBrushedPlate (c, { ifVarX0 - 12, varSlotY - 8, ifVarX1 - ifVarX0 + 24, varSlotH + 16 }, 5.0f,
                           rgb (0x6b6963), 0.14f, 702);

        // the title band across the middle
        paintBrushedPlate (c, titleBand, 4.0f, rgb (0xb3b0a8), 0.10f, 703, 1.8f);
    }

    // Paints one paper bed a little larger than the name plate that lies on it. The caller passes
    // a different seed for each plate, so no two beds carry the same stains.
    void paintPlateBed (const RectF& pr, std::uint32_t seed)
    {
        // The bed shows 3 units at the top and sides and 3.5 below, because the height grows by
        // 6.5 while the top moves up by 3.
        juce::Rectangle<float> r { pr.x - 3.0f, pr.y - 3.0f, pr.w + 6.0f, pr.h + 6.5f };
        juce::Path p;
        p.addRoundedRectangle (r, 4.5f);
        c.shade (r.expanded (1), 3, [&] (float x, float y) -> Px {
            float sd = sdRoundRect (x, y, r, 4.5f);
            if (sd > 0)
                return {};
            float stain = fbm (x / 9.0f, y / 9.0f, seed, 3);
            RGB base = mix (rgb (0xbfa97c), rgb (0x9a855e), 0.3f * smooth (0.35f, 0.8f, stain));
            base = base * (0.94f + 0.08f * hashf ((int) x, (int) y, seed + 1));
            return px (base, clamp01 (-sd * 3.0f));
        });
        // Must follow the paper, since it darkens what is already painted just inside the outline
        // and so makes the bed look sunk into the plate. The path uses the same 4.5 radius as the
        // distance field above.
        innerShadow (c, p, 1.0f, 1.6f, 1.6f, 0.8f);
    }

    //==========================================================================
    // Screen print: everything printed on the plate goes into one layer, which
    // then wears (thin spots, specks lost), before it is laid on the enamel.
    void paintPrint()
    {
        // The layer starts out clear, which lets wearPrint tell ink from bare plate by the alpha
        // value.
        juce::Image layer = makeLayer (c);
        {
            juce::Graphics g (layer);
            g.addTransform (c.units());
            printFrames (g);
            printInstrumentSection (g);
            printLeftSections (g);
            printPrescaleRows (g);
            printStepLegends (g);
            printRightSection (g);
            printRearLabels (g);
            printLogo (g);
        }
        // Wear is applied once the whole layer is printed, so a worn patch runs across
        // neighbouring lines and letters alike. Done after the composite, it would eat into the
        // enamel instead of the ink.
        wearPrint (layer, 71);
        c.composite (layer, 0.96f);

        // the title band carries its own print in black
        juce::Image band = makeLayer (c);
        {
            juce::Graphics g (band);
            g.addTransform (c.units());
            printTitle (g);
        }
        // A separate layer and seed give the band its own pattern of wear.
        wearPrint (band, 72);
        c.composite (band, 0.95f);
    }

    // Text is turned into outlines and filled like any other shape, so lettering and line work
    // share the same ink, transform and wear.
    static void fill (juce::Graphics& g, const juce::Path& p, juce::Colour col)
    {
        g.setColour (col);
        g.fillPath (p);
    }

    void label (juce::Graphics& g, const juce::String& s, float cx, float cy, const juce::Font& f,
                juce::Colour col = inkCream) const
    {
        fill (g, textCentred (f, s, cx, cy), col);
    }

    // A rounded frame whose top edge breaks for a title.
    void titledFrame (juce::Graphics& g, const juce::Rectangle<float>& r, const juce::String& title,
                      juce::Colour titleCol, float titleSize = 11.0f) const
    {
        // The frame is one open line. It starts at the left end of the gap, runs anticlockwise
        // round the four corners and stops at the right end of the gap.
        auto f = bold (titleSize, 1.0f, 0.04f);
        // The gap is the title's width plus 5 units on each side. PATTERN WRITE is centred on 173,
        // so a title 90 wide would leave the line open from 123 to 223. An empty title makes the
        // gap zero and the two ends meet. A title must stay narrower than the frame less its
        // corners, or the top line would run back on itself.
        float tw = title.isEmpty() ? 0.0f : textWidth (f, title) + 10.0f;
        float cx = r.getCentreX();
        juce::Path frame;
        const float cr = 6.0f;
        frame.startNewSubPath (cx - tw * 0.5f, r.getY());
        frame.lineTo (r.getX() + cr, r.getY());
        frame.quadraticTo (r.getX(), r.getY(), r.getX(), r.getY() + cr);
        frame.lineTo (r.getX(), r.getBottom() - cr);
        frame.quadraticTo (r.getX(), r.getBottom(), r.getX() + cr, r.getBottom());
        frame.lineTo (r.getRight() - cr, r.getBottom());
        frame.quadraticTo (r.getRight(), r.getBottom(), r.getRight(), r.getBottom() - cr);
        frame.lineTo (r.getRight(), r.getY() + cr);
        frame.quadraticTo (r.getRight(), r.getY(), r.getRight() - cr, r.getY());
        frame.lineTo (cx + tw * 0.5f, r.getY());
        g.setColour (inkCream.withAlpha (0.75f));
        g.strokePath (frame, juce::PathStrokeType (1.3f));
        if (title.isNotEmpty())
            label (g, title, cx, r.getY(), f, titleCol);
    }

    void printFrames (juce::Graphics& g)
    {
        titledFrame (g, patternWriteFrame, "PATTERN WRITE", inkOrange);
        titledFrame (g, instSelectFrame, "INSTRUMENT-SELECT", inkOrange);
        // No title means an unbroken frame, and the colour passed is then not used.
        titledFrame (g, fillFrame, "", inkOrange);
        titledFrame (g, instSectionFrame, "", inkOrange);

        // "AUTO" and "IN" either side of the program's FILL caption
        auto f = bold (10.5f, 1.0f, 0.04f);
        auto& fk = knob ("fill");
        // The last argument sets which end of the text sits on the given x: 1 ends it there and 0
        // starts it there. AUTO therefore ends 21 units left of the knob and IN starts 21 units
        // right of it, which leaves 42 free for the caption between them.
        fill (g, textAligned (f, "AUTO", (float) fk.x - 21.0f, (float) fk.y - 49.0f, 1.0f), inkCream);
        fill (g, textAligned (f, "IN", (float) fk.x + 21.0f, (float) fk.y - 49.0f, 0.0f), inkCream);
    }

    // Tick scale around a continuous knob.
    void knobScale (juce::Graphics& g, const Knob& k, float r0, float r1, int ticks, bool centreMark,
                    juce::Colour col, float width = 1.2f) const
    {
        g.setColour (col);
        for (int i = 0; i < ticks; ++i)
        {
            // Dividing by one less than the count puts the first and last ticks exactly on the
            // knob's limits. A knob that turns from -150 to 150 with 11 ticks gets one every 30
            // degrees. The count must be at least 2, or this divides by zero.
            float a = k.angleMin + (k.angleMax - k.angleMin) * (float) i / (float) (ticks - 1);
            // The middle index falls on the true centre just for odd counts: with 9 ticks it is 4,
            // with four on each side. Both callers that ask for a centre mark pass 9.
            bool major = (i == 0 || i == ticks - 1 || (centreMark && i == ticks / 2));
            auto p0 = polar ((float) k.x, (float) k.y, r0, a);
            auto p1 = polar ((float) k.x, (float) k.y, major ? r1 + 1.5f : r1, a);
            g.drawLine ({ p0, p1 }, major ? width + 0.4f : width);
        }
    }

    void printInstrumentSection (juce::Graphics& g)
    {
        g.setColour (inkCream.withAlpha (0.32f));
        // Eleven rules part twelve columns. They are drawn fainter than the scales, so they guide
        // the eye without competing with them.
        for (float x : columnRules)
            g.drawLine (x, instSectionFrame.getY() + 6, x, 448.0f, 1.0f);

        auto legend = bold (9.0f, 1.0f, 0.06f);
        for (int i = 0; i < 12; ++i)
        {
            // Relies on the first twelve entries of knobs being the level knobs, in any order. A
            // knob of another kind inserted before them would be given this scale and caption.
            auto& k = knobs[i];
            label (g, "LEVEL", (float) k.x, 199.0f, legend);
            knobScale (g, k, 18.0f, 21.0f, 11, false, inkCream.withAlpha (0.85f));
        }
        for (auto& l : smallKnobLegends)
        {
            auto& k = knob (l.knob);
            // The printed text itself decides the scale: TUNING gets 9 ticks with a centre mark
            // and plus and minus signs, and other legends get 11 plain ticks. Rewording that
            // legend in the table would change its scale as well.
            bool tuning = juce::String (l.text) == "TUNING";
            knobScale (g, k, 15.5f, 18.5f, tuning ? 9 : 11, tuning, inkCream.withAlpha (0.85f));
            label (g, l.text, (float) k.x, (float) k.y + 26.5f, legend);
            if (tuning)
            {
                auto pm = bold (8.0f);
                // Both signs sit 30 degrees off straight down, the minus at the lower left and the
                // plus at the lower right, so the legend between them stays clear.
                auto lo = polar ((float) k.x, (float) k.y, 22.0f, -150.0f);
                auto hi = polar ((float) k.x, (float) k.y, 22.0f, 150.0f);
                label (g, "-", lo.x - 1.0f, lo.y, pm, inkGrey);
                label (g, "+", hi.x + 1.0f, hi.y, pm, inkGrey);
            }
        }
        // the sound switches: up for the second sound (upper plate), down for the first
        g.setColour (inkCream.withAlpha (0.5f));
        for (auto& s : slides)
        {
            juce::Path a;
            // The switch's metal plate reaches 13 units from its centre and the arrows begin at
            // 14.5, so they are printed on the enamel just beside it.
            float x = (float) s.x + 17.0f;
            a.addTriangle (x - 2.5f, 424.0f, x + 2.5f, 424.0f, x, 420.0f);
            a.addTriangle (x - 2.5f, 443.0f, x + 2.5f, 443.0f, x, 447.0f);
            g.fillPath (a);
        }
    }

    void printLeftSections (juce::Graphics& g)
    {
        auto title = bold (11.5f, 1.0f, 0.05f);
        auto small = bold (9.0f, 1.0f, 0.06f);

        // POWER
        label (g, "POWER", jr (powerKey).getCentreX(), jr (powerKey).getBottom() + 12.0f, small);
        label (g, "ON / OFF", jr (powerKey).getCentreX(), jr (powerKey).getY() - 10.0f, bold (7.5f, 1.0f, 0.08f), inkGrey);

        // TEMPO with its fine knob (GLOBAL TUNE caption is the program's)
        auto& t = knob ("tempo");
        fill (g, textAligned (title, "TEMPO", 92.0f, 442.0f, 0.0f), inkOrange);
        fill (g, textAligned (bold (8.0f, 1.0f, 0.08f), "SLOW", (float) t.x - 96.0f, (float) t.y + 92.0f, 0.0f), inkGrey);
        fill (g, textAligned (bold (8.0f, 1.0f, 0.08f), "FAST", (float) t.x + 96.0f, (float) t.y + 92.0f, 1.0f), inkGrey);
        // Tied to the fifth entry of miniScreens. Reordering that table would carry the caption to
        // another screen.
        fill (g, textAligned (bold (8.0f, 1.0f, 0.08f), "BPM", miniScreens[4][0] + 31.0f, miniScreens[4][1], 0.0f), inkGrey);

        auto& fine = knob ("fine");
        knobScale (g, fine, 28.5f, 32.5f, 9, true, inkCream.withAlpha (0.85f), 1.3f);
        label (g, "-", polar ((float) fine.x, (float) fine.y, 37.0f, -140.0f).x, polar ((float) fine.x, (float) fine.y, 37.0f, -140.0f).y, bold (10.0f), inkGrey);
        label (g, "+", polar ((float) fine.x, (float) fine.y, 37.0f, 140.0f).x, polar ((float) fine.x, (float) fine.y, 37.0f, 140.0f).y, bold (10.0f), inkGrey);

        // BASIC-VARIATION
        float bvx = (basicVarX0 + basicVarX1) * 0.5f;
        label (g, "BASIC-VARIATION", bvx, varSlotY - 16.0f, small);
        for (int i = 0; i < 2; ++i)
            label (g, i == 0 ? "A" : "B", varLamps[i][0], varLamps[i][1] + 15.0f, bold (9.5f));

        // PRE-SCALE
        label (g, "PRE-SCALE", prescalePlateX + prescalePlateW * 0.5f, 648.5f, small);
        // The numbers take their heights from the lever's four stop positions, so each lines up
        // with the lever when it is set there.
        for (int i = 0; i < 4; ++i)
            label (g, juce::String (i + 1), prescalePlateX - 9.0f, (float) prescaleLever[i], bold (9.0f), inkCream.withAlpha (0.9f));

        // START/STOP and the part lamps
        label (g, "START / STOP", jr (startStopKey).getCentreX(), jr (startStopKey).getBottom() + 16.0f, bold (10.5f, 1.0f, 0.05f));
        fill (g, textAligned (small, "1st PART", partLamps[0][0] - 11.0f, partLamps[0][1], 1.0f), inkCream);
        fill (g, textAligned (small, "2nd PART", partLamps[1][0] - 11.0f, partLamps[1][1], 1.0f), inkCream);
    }

    // One row of note pictures over the step keys.
    void noteRow (juce::Graphics& g, float rowY, int count, int group, int beams, bool triplet) const
    {
        const juce::Colour col = inkCream.withAlpha (0.92f);
        // The given row position lies between the two: stems rise 8 units above it and heads sit
        // 4.6 below. The three-beam row still fits, since its lowest beam ends 7.9 below the stem
        // tops.
        const float stemTop = rowY - 8.0f, headY = rowY + 4.6f;
        g.setColour (col);
        for (int i = 0; i < count; ++i)
        {
            float x = (float) stepX[i];
            juce::Path head;
            head.addEllipse (-4.1f, -2.8f, 8.2f, 5.6f);
            // The ellipse is built around the origin so that the rotation turns it about its own
            // centre. The negative angle, about 22 degrees, lifts its right-hand end as in
            // engraved music.
            head.applyTransform (juce::AffineTransform::rotation (-0.38f).translated (x - 2.0f, headY));
            g.fillPath (head);
            g.fillRect (juce::Rectangle<float> (x + 1.15f, stemTop, 1.1f, headY - stemTop - 0.6f));
        }
        for (int s = 0; s < count; s += group)
        {
            // The group's last note, held within the row if the count doesn't divide evenly. With
            // 16 notes in fours, the group starting at 12 ends at 15.
            int e = std::min (count, s + group) - 1;
            // The beam runs from the left side of the first stem to the right side of the last:
            // stems start 1.15 right of x and are 1.1 wide, hence 2.25. Changing the stem width
            // means changing this too.
            float x0 = (float) stepX[s] + 1.15f, x1 = (float) stepX[e] + 2.25f;
            // Further beams stack downwards 3 units apart, and at 1.9 thick they leave a gap of
            // 1.1 between them.
            for (int b = 0; b < beams; ++b)
                g.fillRect (juce::Rectangle<float> (x0, stemTop + b * 3.0f, x1 - x0, 1.9f));
            if (triplet)
                label (g, "3", (x0 + x1) * 0.5f, stemTop - 5.0f, bold (7.0f), inkCream.withAlpha (0.8f));
        }
    }

    void printPrescaleRows (juce::Graphics& g)
    {
        // The arguments after the row are the note count, the notes joined by one beam, the number
        // of beams and whether to print a 3. Triplet rows have 12 notes in threes. One beam stands
        // for eighths, two for sixteenths and three for thirty-seconds.
        noteRow (g, (float) prescaleRows[0], 12, 3, 2, true);   // 1/16 triplet
        noteRow (g, (float) prescaleRows[1], 16, 4, 3, false);  // 1/32
        noteRow (g, (float) prescaleRows[2], 16, 4, 2, false);  // 1/16
        noteRow (g, (float) prescaleRows[3], 12, 3, 1, true);   // 1/8 triplet
        // what the triplet rows mean, at their free right-hand end
        auto f = bold (8.0f, 1.0f, 0.08f);
        // A triplet row stops at the twelfth key, so its caption can start over the thirteenth.
        // The straight rows use all sixteen columns and have theirs to the right of the last key.
        fill (g, textAligned (f, "1/16 TRIPLET", (float) stepX[12] - 16.0f, (float) prescaleRows[0] + 1.0f, 0.0f), inkGrey);
        fill (g, textAligned (f, "1/32", (float) stepX[15] + 16.0f, (float) prescaleRows[1] + 1.0f, 0.0f), inkGrey);
        fill (g, textAligned (f, "1/16", (float) stepX[15] + 16.0f, (float) prescaleRows[2] + 1.0f, 0.0f), inkGrey);
        fill (g, textAligned (f, "1/8 TRIPLET", (float) stepX[12] - 16.0f, (float) prescaleRows[3] + 1.0f, 0.0f), inkGrey);
    }

    void printStepLegends (juce::Graphics& g)
    {
        auto num = bold (10.0f);
        for (int i = 0; i < 16; ++i)
            label (g, juce::String (i + 1), (float) stepX[i], 753.5f, num);
        fill (g, textAligned (bold (8.5f, 1.0f, 0.06f), "STEP NO.", (float) stepX[0] - 17.0f, 753.5f, 1.0f), inkOrange);

        // BASIC RHYTHM 1-12 and INTRO/FILL IN 1-4 under the keys
        const float numY = 872.0f, bracketY = 888.0f;
        // The count starts again at the thirteenth key: index 11 prints 12, index 12 prints 1 and
        // index 15 prints 4.
        for (int i = 0; i < 16; ++i)
            label (g, juce::String (i < 12 ? i + 1 : i - 11), (float) stepX[i], numY, num);
        // Draws a bracket with short ticks pointing up at both ends and a gap for the text, 7
        // units wider than it on each side. The span has to be wider than text and gap together,
        // or the two halves of the line would cross.
        auto brace = [&] (float x0, float x1, const juce::String& text) {
            auto f = bold (10.0f, 1.0f, 0.08f);
            float tw = textWidth (f, text) + 14.0f, cx = (x0 + x1) * 0.5f;
            g.setColour (inkCream.withAlpha (0.8f));
            g.drawLine (x0, bracketY - 5, x0, bracketY, 1.2f);
            g.drawLine (x1, bracketY - 5, x1, bracketY, 1.2f);
            g.drawLine (x0, bracketY, cx - tw * 0.5f, bracketY, 1.2f);
            g.drawLine (cx + tw * 0.5f, bracketY, x1, bracketY, 1.2f);
            label (g, text, cx, bracketY, f, inkOrange);
        };
        brace ((float) stepX[0] - 22.0f, (float) stepX[11] + 22.0f, "BASIC RHYTHM");
        brace ((float) stepX[12] - 22.0f, (float) stepX[15] + 22.0f, "INTRO / FILL IN");
    }

    void printRightSection (juce::Graphics& g)
    {
        auto small = bold (9.0f, 1.0f, 0.06f);
        // SHUFFLE, right of the display row: the program draws its ticks and settings.
        auto& sh = knob ("shuffle");
        label (g, "SHUFFLE", (float) sh.x, (float) sh.y + 38.0f, bold (11.5f, 1.0f, 0.05f), inkOrange);

        auto& m = knob ("master");
        knobScale (g, m, 33.0f, 37.5f, 11, false, inkCream.withAlpha (0.85f), 1.3f);
        label (g, "MASTER", (float) m.x, (float) m.y + 47.0f, bold (10.5f, 1.0f, 0.06f));
        label (g, "VOLUME", (float) m.x, (float) m.y + 60.0f, bold (10.5f, 1.0f, 0.06f));
        // The pair lies 40 degrees either side of straight down, outside the tick scale, and the
        // captions are then nudged a further 6 outwards and 4 down.
        auto lo = polar ((float) m.x, (float) m.y, 41.0f, -140.0f), hi = polar ((float) m.x, (float) m.y, 41.0f, 140.0f);
        label (g, "MIN", lo.x - 6.0f, lo.y + 4.0f, bold (7.0f, 1.0f, 0.06f), inkGrey);
        label (g, "MAX", hi.x + 6.0f, hi.y + 4.0f, bold (7.0f, 1.0f, 0.06f), inkGrey);

        float ivx = (ifVarX0 + ifVarX1) * 0.5f;
        label (g, "I/F VARIATION", ivx, varSlotY - 16.0f, small);
        label (g, "A", ifVarX0 + 12.5f, varSlotY + varSlotH + 17.0f, bold (9.5f));
        label (g, "B", ifVarX1 - 12.5f, varSlotY + varSlotH + 17.0f, bold (9.5f));

        label (g, "TAP", jr (tapKey).getCentreX(), jr (tapKey).getBottom() + 14.0f, bold (10.5f, 1.0f, 0.05f));
        label (g, "INTRO SET / FILL IN TRIGGER", jr (tapKey).getCentreX(), jr (tapKey).getBottom() + 27.0f, bold (7.0f, 1.0f, 0.06f), inkGrey);
    }

    void printRearLabels (juce::Graphics& g)
    {
        auto f = bold (9.0f, 1.0f, 0.06f);
        for (auto& j : jacks)
            label (g, j.label, j.x, 18.0f, f, juce::Colour (0xffbdb6a8));
        fill (g, textAligned (f, "INDIVIDUAL OUTPUTS", jacks[0].x - 24.0f, jackY, 1.0f), juce::Colour (0xff8f897e));
        // Names the socket that paintHardware puts at x 72, which is not in the jacks table and so
        // gets no label from the loop above.
        fill (g, textAligned (f, "DC 9V", 96.0f, jackY, 0.0f), juce::Colour (0xff8f897e));
        g.setColour (juce::Colour (0xff6d685f));
        // Two lines group the sockets, each reaching 20 units past its outer jacks: the first from
        // 522 to 1320, the second from 1384 to 1472.
        g.drawLine (jacks[0].x - 20.0f, 26.0f, jacks[9].x + 20.0f, 26.0f, 0.8f);
        g.drawLine (jacks[10].x - 20.0f, 26.0f, jacks[11].x + 20.0f, 26.0f, 0.8f);
    }

    // Maker's logo, top right: a quill mark and the wordmark.
    void printLogo (juce::Graphics& g)
    {
        auto word = fonts.font (fonts.serifBold, 44.0f, 1.0f, 0.01f);
        // Laid out at the origin, with the baseline at y 0, so that the shear below leans the
        // letters without shifting their feet.
        juce::Path wm = textPath (word, "Quillfield", 0, 0);
        auto b = wm.getBounds();
        const float right = 1452.0f, baseline = 142.0f;
        // The shear comes first and the move second. With y negative above the baseline, a factor
        // of -0.18 pushes a point 30 units up to the right by 5.4. Moving first would shear the
        // whole word sideways by an amount that depends on its height on the panel.
        wm.applyTransform (juce::AffineTransform::shear (-0.18f, 0.0f).translated (right - b.getRight() + 2.0f, baseline));
        fill (g, wm, inkCream);
        // Measured again because the slant and the move changed the bounds. The quill and the
        // underline are placed from this box, so they follow the word if its size changes.
        auto wb = wm.getBounds();

        // quill: a curved vane with its shaft
        juce::Path vane;
        float qx = wb.getX() - 34.0f, qy = baseline - 4.0f;
        vane.startNewSubPath (qx, qy);
        // Two curves make the feather, one up its left side to the tip and one back down its right
        // side to the starting point. The dark shaft is stroked afterwards so that it shows on top
        // of the orange.
        vane.cubicTo (qx + 2, qy - 18, qx + 14, qy - 34, qx + 30, qy - 42);
        vane.cubicTo (qx + 26, qy - 26, qx + 16, qy - 10, qx, qy);
        vane.closeSubPath();
        fill (g, vane, inkOrange);
        g.setColour (juce::Colour (0xff17130f).withAlpha (0.9f));
        juce::Path shaft;
        shaft.startNewSubPath (qx - 2.0f, qy + 5.0f);
        shaft.cubicTo (qx + 6, qy - 12, qx + 16, qy - 26, qx + 28, qy - 39);
        g.strokePath (shaft, juce::PathStrokeType (1.3f));
        g.setColour (inkOrange);
        g.drawLine (qx - 3.0f, qy + 6.0f, qx + 1.0f, qy, 1.4f);

        auto tag = bold (8.5f, 1.0f, 0.32f);
        fill (g, textAligned (tag, "ANALOG RHYTHM INSTRUMENTS", right, baseline + 16.0f, 1.0f), inkGrey);
        g.setColour (inkOrange.withAlpha (0.9f));
        // Starts 2 units left of the quill's foot, and the extra 36 in the width makes up for that
        // so the line still ends at the shared right margin.
        g.fillRect (juce::Rectangle<float> (wb.getX() - 36.0f, baseline + 6.0f, right - wb.getX() + 36.0f, 1.6f));
    }

    // Product title, printed on the brushed band across the middle.
    void printTitle (juce::Graphics& g)
    {
        const auto& r = titleBand;
        auto big = bold (60.0f, 1.0f, -0.01f);
        juce::Path t = textPath (big, "Tessaron", 0, 0);
        auto b = t.getBounds();
        // Half the height of a capital below the band's centre puts the capitals in the middle of
        // it. The centre is at 586, so capitals 42 high would stand on a baseline at 607.
        float baseline = r.getCentreY() + capHeight (big) * 0.5f;
        // Subtracting the left edge of the measured outline makes the ink itself, not the pen
        // position, start from 30 units in before the slant.
        t.applyTransform (juce::AffineTransform::shear (-0.2f, 0.0f).translated (r.getX() + 30.0f - b.getX(), baseline));
        fill (g, t, inkDark);
        auto tb = t.getBounds();

        // two stripes running from the title to the band's end
        float sx = tb.getRight() + 22.0f;
        g.setColour (inkOrange);
        // The stripes fill whatever the title leaves, up to 18 units from the band's end, which is
        // x 1300. A longer title shortens them, and it must end more than 22 units before that
        // point for any stripe to remain.
        g.fillRect (juce::Rectangle<float> (sx, r.getY() + 20.0f, r.getRight() - 18.0f - sx, 5.0f));
        g.setColour (juce::Colour (0xffc4231a));
        g.fillRect (juce::Rectangle<float> (sx, r.getY() + 28.0f, r.getRight() - 18.0f - sx, 2.5f));

        auto sub = bold (15.0f, 1.0f, 0.22f);
        fill (g, textAligned (sub, "STEP-SEQUENCED DRUM SYNTHESISER", sx, r.getY() + 50.0f, 0.0f), inkDark);
        auto model = bold (13.0f, 1.0f, 0.12f);
        fill (g, textAligned (model, "QR-12", r.getRight() - 18.0f, r.getY() + 50.0f, 1.0f), juce::Colour (0xffc4231a));
        auto note = bold (7.5f, 1.0f, 0.2f);
        fill (g, textAligned (note, "ELEVEN SYNTHESISED VOICES AND AN ACCENT  /  16-STEP SEQUENCER  /  TEN INDIVIDUAL OUTPUTS", sx, r.getY() + 67.0f, 0.0f),
              juce::Colour (0xff3a352e));
    }

    // Print wear: the ink thins in patches and loses specks, most near the keys
    // and along the lower edge, where hands rest. Worked out in panel units, so
    // a larger picture shows the same wear in finer pixels.
    void wearPrint (juce::Image& layer, std::uint32_t seed) const
    {
        juce::Image::BitmapData bd (layer, juce::Image::BitmapData::readWrite);
        // Whole number used to turn pixels into panel cells by integer division: at scale 3,
        // pixels 6, 7 and 8 all fall in cell 2 and share one speck. It has to be at least 1. The
        // channel loop further down declares a k of its own.
        const int k = (int) c.k;
        for (int y = 0; y < layer.getHeight(); ++y)
            for (int x = 0; x < layer.getWidth(); ++x)
            {
                auto* p = bd.getPixelPointer (x, y);
                // No ink here, so the noise need not be worked out. Most of the layer is bare,
                // which makes this the main saving.
                if (p[3] == 0)
                    continue;
                const float ux = (float) x / c.k, uy = (float) y / c.k;
                // The strength of the wear, from 0.4 above y 640 rising to 1 at 940, the region of
                // the step keys.
                float handZone = smooth (640.0f, 940.0f, uy) * 0.6f + 0.4f;
                float patch = smooth (0.55f, 0.85f, fbm (ux / 22.0f, uy / 22.0f, seed, 3)) * 0.45f * handZone;
                // A cell loses its ink when its hash falls under the limit, so with evenly spread
                // values about 3.5 in 100 go in the most worn zone and 1.4 in 100 at the top. Such
                // a cell keeps 0.3 of its ink at most.
                float speck = hashf (x / k, y / k, seed + 1) < 0.035f * handZone ? 0.7f : 0.0f;
                float pit = smooth (0.8f, 0.95f, vnoise (ux / 1.3f, uy / 1.3f, seed + 2)) * 0.35f;
                // The three losses can add up to 1.5 in the most worn zone, so the clamp is needed
                // to stop the channels going negative.
                float keep = clamp01 (1.0f - patch - speck - pit * handZone);
                // premultiplied: scale all four channels
                for (int k = 0; k < 4; ++k)
                    p[k] = (juce::uint8) std::lround (p[k] * keep);
            }
    }

    //==========================================================================
    // Fine scratches, scuffs and dust on the enamel, under the hardware.
    void paintScuffs()
    {
        juce::Image layer = makeLayer (c);
        {
            juce::Graphics g (layer);
            g.addTransform (c.units());
            // A fixed seed keeps the marks from being random between runs. Scratches, patches and
            // dust draw from this one sequence in turn, so one more or one fewer call changes
            // every mark that comes after it.
            Rng rng (91);
            for (int i = 0; i < 300; ++i)
            {
                float x = rng.range (plateRect.getX() + 6, plateRect.getRight() - 6);
                float y = rng.range (plateRect.getY() + 6, plateRect.getBottom() - 6);
                // Cubing the random value favours short scratches. A draw of 0.5 gives 10.5 units,
                // while the longest approach 63.
                float len = 3.0f + std::pow (rng.uni(), 3.0f) * 60.0f;
                // About six in ten scratches lie near the horizontal and the rest near the
                // vertical, each with some spread, as wiping along and across the panel would
                // leave them.
                float ang = rng.sym() * 0.5f + (rng.uni() < 0.6f ? 0.0f : pi * 0.5f) + rng.sym() * 0.2f;
                float bend = rng.sym() * len * 0.12f;
                float alpha = 0.035f + 0.11f * std::pow (rng.uni(), 2.0f);
                float w = 0.4f + rng.uni() * 0.35f;
                juce::Path s;
                float ex = x + std::cos (ang) * len, ey = y + std::sin (ang) * len;
                // The control point is the middle of the scratch pushed sideways, at right angles
                // to its direction, by bend. A quadratic curve goes only half way to its control
                // point, so the visible bow is half that amount.
                float mx = (x + ex) * 0.5f - std::sin (ang) * bend, my = (y + ey) * 0.5f + std::cos (ang) * bend;
                s.startNewSubPath (x, y);
                s.quadraticTo (mx, my, ex, ey);
                g.setColour (juce::Colour (0xffd8d4cc).withAlpha (alpha));
                g.strokePath (s, juce::PathStrokeType (w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            }
            // scuffed, polished patches where palms rest below the keys
            for (int i = 0; i < 60; ++i)
            {
                float x = rng.range (140.0f, 1420.0f), y = rng.range (900.0f, 960.0f);
                float r = rng.range (4.0f, 16.0f);
                // Both ends of the gradient have the same colour and differ just in alpha, so the
                // patch fades out without changing tint, and it reaches nothing exactly at the
                // ellipse's edge.
                g.setGradientFill (juce::ColourGradient (juce::Colour (0xffb0aca4).withAlpha (0.05f), x, y,
                                                         juce::Colour (0x00b0aca4), x + r, y, true));
                g.fillEllipse (x - r, y - r, 2 * r, 2 * r);
            }
            // dust
            for (int i = 0; i < 900; ++i)
            {
                float x = rng.range (plateRect.getX(), plateRect.getRight());
                float y = rng.range (plateRect.getY(), plateRect.getBottom());
                // Cubed so that large grains are rare: a draw of 0.5 gives a radius of about 0.44,
                // and the upper limit is 1.4.
                float r = 0.3f + std::pow (rng.uni(), 3.0f) * 1.1f;
                g.setColour (juce::Colour (0xffcfc8bb).withAlpha (0.06f + rng.uni() * 0.2f));
                g.fillEllipse (x - r, y - r, 2 * r, 2 * r);
            }
        }
        c.composite (layer);
    }

    //==========================================================================
    void paintHardware()
    {
        // jacks on the rear strip
        for (auto& j : jacks)
            paintJack (c, j.x, jackY, (std::uint32_t) (j.x * 7));
        // The power socket, left out of the jacks table so that the output lines and labels there
        // don't include it.
        paintJack (c, 72.0f, jackY, 77);

        // plate screws
        const float sxs[] = { plateRect.getX() + 16, plateRect.getRight() - 16 };
        const float sys[] = { plateRect.getY() + 16, 520.0f, plateRect.getBottom() - 16 };
        // Counts the six screws so that each gets its own seed, 301 to 306, left column first. The
        // bottom middle screw, painted on its own, has 399.
        std::uint32_t s = 1;
        for (float sx : sxs)
            for (float sy : sys)
                paintScrew (c, sx, sy, 6.0f, 300 + s++);
        paintScrew (c, 768.0f, plateRect.getBottom() - 16, 6.0f, 399);
        for (auto& sl : slides)
        {
            // The switch plates run from 414 to 455, which puts each of their two screws 3.5 units
            // in from an end.
            paintScrew (c, (float) sl.x, 417.5f, 1.8f, 400 + (std::uint32_t) sl.x);
            paintScrew (c, (float) sl.x, 451.5f, 1.8f, 401 + (std::uint32_t) sl.x);
        }

        paintKnobs();
        paintKeys();

        // lamp holes
        for (int i = 0; i < 2; ++i)
            paintLampHole (c, partLamps[i][0], partLamps[i][1], partLampR + 0.6f);
        // The holes are slightly larger than the lamps' own radius and are cut after the knobs and
        // keys, so nothing painted here covers them.
        for (int i = 0; i < 2; ++i)
            paintLampHole (c, varLamps[i][0], varLamps[i][1], varLampR + 0.5f);
    }

    void paintKnobs()
    {
        // Seeds are handed out in table order, so a knob inserted in the middle changes the fine
        // texture of every knob after it.
        std::uint32_t seed = 900;
        for (auto& k : knobs)
        {
            KnobLook look;
            look.seed = seed++;
            if (k.style == levelKnob)
            {
                // The cap is smaller than the skirt in each style, which leaves a ring of skirt
                // visible. Here that ring is 3.1 units wide whatever the knob's radius.
                look.capR = (float) k.radius - 2.6f;
                look.skirtR = (float) k.radius + 0.5f;
                look.ridges = 26;
                look.cap = blackPlastic (0.3f);
                look.cap.base = rgb (0x3b3a37);
                look.skirt = blackPlastic (0.25f);
                look.capDome = 0.14f;
            }
            else if (k.style == smallKnob)
            {
                look.capR = (float) k.radius - 2.4f;
                look.skirtR = (float) k.radius + 0.3f;
                look.ridges = 22;
                look.cap.base = rgb (0xd8d0bc);
                look.cap.ambient = 0.6f; look.cap.diffuse = 0.5f; look.cap.specular = 0.3f; look.cap.shininess = 30.0f;
                look.skirt = blackPlastic (0.25f);
                look.capDome = 0.18f;
            }
            else
            {
                // Separates the largest knobs from the medium ones. A radius of 50 gives a cap of
                // 49.5, a skirt of 53.5, an insert of 14 and 72 ridges, while a radius of 30 gives
                // 29.5, 32.5, 8.4 and 36.
                const bool big = k.radius > 40;
                look.capR = (float) k.radius - 0.5f;
                look.skirtR = (float) k.radius + (big ? 3.5f : 2.5f);
                look.ridges = big ? 72 : 36;
                look.cap = blackPlastic (0.32f);
                look.cap.base = rgb (0x22211f);
                look.skirt = blackPlastic (0.3f);
                look.insertR = (float) k.radius * 0.28f;
                look.capDome = 0.06f;
                look.chamfer = big ? 2.5f : 1.6f;
            }
            paintKnob (c, (float) k.x, (float) k.y, look);
        }
    }

    void paintKeys()
    {
        for (int i = 0; i < 16; ++i)
        {
            BoxLook b;
            // The table holds the centre of each key, so half the width is taken off to find its
            // left edge.
            b.r = { (float) stepX[i] - stepKeyW * 0.5f, stepKeyTop, stepKeyW, stepKeyH };
            b.corner = stepKeyCorner + 0.5f;
            b.bevel = 3.5f;
            b.m.base = rgb (stepKeyColours[i / 4]);
            b.m.ambient = 0.62f; b.m.diffuse = 0.45f; b.m.specular = 0.22f; b.m.shininess = 26.0f;
            b.texture = 0.02f;
            b.wearShine = 1.2f;
            // The last four keys are the palest and get a weaker reflection than the coloured
            // ones.
            b.reflection = i >= 12 ? 0.07f : 0.10f;
            b.seed = 1000 + (std::uint32_t) i;
            // The shadow has to go down before the box, which then covers the part beneath the
            // key. The lamp hole follows the box so that the key can't paint over it.
            paintBoxShadow (c, b.r, b.corner, 2.5f);
            paintBox (c, b);
            paintLampHole (c, (float) stepX[i], stepLampY, stepLampR + 0.6f);
        }

        auto greyKey = [&] (juce::Rectangle<float> r, std::uint32_t seed) {
            BoxLook b;
            b.r = r;
            b.corner = 4.0f;
            b.bevel = 4.0f;
            b.m.base = rgb (0xb9b5ab);
            b.m.ambient = 0.6f; b.m.diffuse = 0.45f; b.m.specular = 0.25f; b.m.shininess = 24.0f;
            b.wearShine = 1.4f;
            b.reflection = 0.07f;
            b.seed = seed;
            paintBoxShadow (c, b.r, b.corner, 2.5f);
            paintBox (c, b);
        };
        greyKey (jr (startStopKey), 1200);
        // The cap is made 1 unit smaller in an opening 3 units larger than the key. That leaves
        // the same gap of 4 as START/STOP, whose cap is full size in an opening 4 units larger.
        greyKey (jr (tapKey).reduced (1.0f), 1201);
        {
            // play and stop symbols moulded into the START/STOP cap
            juce::Image sym = makeLayer (c);
            juce::Graphics g (sym);
            g.addTransform (c.units());
            auto k = jr (startStopKey);
            float cx = k.getCentreX(), cy = k.getCentreY() + 2.0f;
            juce::Path p;
            // The triangle runs from 20 to 8 units left of the centre and the square from 7 to 19
            // right of it, which leaves the middle free for the slash.
            p.addTriangle (cx - 20.0f, cy - 7.0f, cx - 20.0f, cy + 7.0f, cx - 8.0f, cy);
            p.addRectangle (cx + 7.0f, cy - 6.0f, 12.0f, 12.0f);
            g.setColour (juce::Colour (0xff3b3833));
            g.fillPath (p);
            g.setColour (juce::Colours::white.withAlpha (0.25f));
            // The pale outline is shifted down and to the right. With the light from the upper
            // left, that is the lit wall of a hollow, so the symbols look pressed into the cap.
            g.strokePath (p, juce::PathStrokeType (0.6f), juce::AffineTransform::translation (0.4f, 0.8f));
            g.setColour (juce::Colour (0xff3b3833));
            g.drawLine (cx - 1.0f, cy + 7.0f, cx + 2.0f, cy - 7.0f, 1.4f);
            c.composite (sym, 0.8f);
        }

        // POWER: a black push key with a red ring mark
        BoxLook p;
        p.r = jr (powerKey);
        p.corner = 4.0f;
        p.bevel = 4.0f;
        p.m = blackPlastic (0.3f);
        p.m.base = rgb (0x262523);
        p.wearShine = 0.8f;
        p.seed = 1202;
        paintBoxShadow (c, p.r, p.corner, 2.5f);
        paintBox (c, p);
        juce::Image mark = makeLayer (c);
        {
            juce::Graphics g (mark);
            g.addTransform (c.units());
            g.setColour (juce::Colour (0xffc4231a).withAlpha (0.9f));
            auto cc = jr (powerKey).getCentre();
            juce::Path arc;
            // The angles run clockwise from twelve o'clock, so going from 35 to 325 leaves a gap
            // of 70 degrees centred on the top. The upright bar drawn next stands in that gap.
            arc.addCentredArc (cc.x, cc.y, 9.0f, 9.0f, 0.0f, deg2rad (35.0f), deg2rad (325.0f), true);
            g.strokePath (arc, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            g.drawLine (cc.x, cc.y - 12.0f, cc.x, cc.y - 3.0f, 2.2f);
        }
        c.composite (mark, 0.9f);
    }

    //==========================================================================
    // Photographic finish: lens vignette, a warm cast and a little sensor noise.
    void paintFinish()
    {
        // Works on raw pixels, not panel units, so the grain stays one pixel fine at any scale
        // while the vignette, set as fractions of the picture, keeps its shape.
        c.modify ({ 0, 0, c.w, c.h }, [&] (int x, int y, Px& q) {
            // The bright centre lies a little left of and above the middle, in keeping with the
            // light from the upper left.
            float nx = (x - c.w * 0.46f) / (c.w * 0.62f), ny = (y - c.h * 0.44f) / (c.h * 0.68f);
            // Brightness is 1 at that centre and falls to 0.78. The lower right corner gives a
            // squared distance of about 1.44, which the limit holds at 1 so that the corners don't
            // darken further.
            float v = 1.0f - 0.22f * std::pow (std::min (1.0f, nx * nx + ny * ny), 1.3f);
            // Two hashes added and centred give small deviations more often than large ones,
            // within 0.012 either way, which looks more like sensor noise than a flat spread.
            float n = (hashf (x, y, 1300) + hashf (x, y, 1301) - 1.0f) * 0.012f;
            // The same noise value goes to all three channels, so the grain is grey and only the
            // factors tint the picture. Near black the noise can push a value below zero, hence
            // the lower limit.
            q.r = std::max (0.0f, q.r * v * 1.015f + n);
            q.g = std::max (0.0f, q.g * v * 1.0f + n);
            q.b = std::max (0.0f, q.b * v * 0.975f + n);
        });
    }
};
} // namespace

// The one function here that is visible outside the file. The painter and its canvas last for this
// call alone, so the caller's fonts need to stay alive only until the image is returned.
juce::Image paintPanel (const Fonts& fonts, int scale)
{
    PanelPainter p (fonts, scale);
    return p.paint();
}
} // namespace art
