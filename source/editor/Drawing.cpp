// SPDX-License-Identifier: AGPL-3.0-or-later
// The drawing routines the panel and its screens share: worn name plates,
// orange key caps, lamps, shadowed lettering, the phosphor glow and the fonts.
#include "Fonts.h"
#include "Panel.h"
#include "PanelStyle.h"

#include <cstring>
#include <vector>

namespace
{
// The case of the name's letters carries layout: it sets their size and where a word gap falls, as
// drawPlateName works out. Names longer than 16 characters are cut there.
struct Plate
{
    juce::Rectangle<float> r;
    const char* name;
};

// The sound names, in drawing order. Letters written in lower case are set as
// small capitals, so "handClaP" reads HAND CLAP with a small H.
const std::array<Plate, 17>& plateTable()
{
    // The position in this table seeds the wear of a plate in drawSoundNames, so inserting or
    // reordering entries changes the look of the plates that move.
    static const std::array<Plate, 17> plates { {
        { { 671.5f, 386, 75, 26 }, "LowConga" },  { { 755.5f, 386, 77, 26 }, "MidConga" },
        { { 841.5f, 386, 75, 26 }, "HiConga" },   { { 925.5f, 386, 76, 26 }, "CLaves" },
        { { 1010.5f, 386, 73, 26 }, "MAracas" },  { { 414.5f, 457, 80, 29 }, "ACcent" },
        { { 503.5f, 457, 75, 29 }, "BassDrum" },  { { 587.5f, 457, 75, 29 }, "SnareDrum" },
        { { 671.5f, 457, 75, 29 }, "LowTom" },    { { 755.5f, 457, 77, 29 }, "MidTom" },
        { { 841.5f, 457, 75, 29 }, "HiTom" },     { { 925.5f, 457, 76, 29 }, "RimShot" },
        { { 1010.5f, 457, 73, 29 }, "handClaP" }, { { 1092.5f, 457, 75, 29 }, "CowBell" },
        { { 1176.5f, 457, 75, 29 }, "CYmbal" },   { { 1260.5f, 457, 72, 29 }, "OpenHihat" },
        { { 1341.5f, 457, 74, 29 }, "Cls'dHihat" },
    } };
    return plates;
}

// Scales byte colours by f and makes them opaque. With f at its lowest here, about 0.943, a red of
// 234 comes out near 221.
juce::Colour paper (int r, int g, int b, float f)
{
    return juce::Colour::fromFloatRGBA ((float) r * f / 255.0f, (float) g * f / 255.0f, (float) b * f / 255.0f, 1.0f);
}

// Measures the letters one by one, squeezes them if the plate is too narrow, then places them from
// the left of a centred line. Sizes follow the plate: a height of 29 gives capitals of about 16.2,
// small letters of 12.0 and word gaps of 2.6.
void drawPlateName (juce::Graphics& g, juce::Rectangle<float> r, const char* name)
{
    const juce::String text (name);
    const int n = text.length();
    const float capital = 0.56f * r.getHeight();
    const float small = 0.74f * capital;
    const float wordGap = 0.22f * small;

    auto isUpper = [] (juce::juce_wchar c) { return juce::CharacterFunctions::isUpperCase (c); };
    auto isLower = [] (juce::juce_wchar c) { return juce::CharacterFunctions::isLowerCase (c); };

    // All letters are printed as capitals; the case in the table just picks the size. A character
    // that is neither, such as the apostrophe in "Cls'dHihat", takes the small size.
    auto letterFont = [&] (int i, float scale)
    {
        return TessaronPanel::panelFont (isUpper (text[i]) ? capital : small)
                   .withHorizontalScale (scale)
                   .withExtraKerningFactor (0.02f);
    };

    // Measured widths and word gaps at the standard scale; a name too long for
    // its plate is squeezed horizontally until it fits.
    float scale = 0.92f;
    std::array<float, 16> width {};
    std::array<bool, 16> gapBefore {};
    const int count = juce::jmin (n, (int) width.size());
    // Besides returning the sum it fills the width array that the drawing loop steps by, so it
    // must run again whenever the scale changes.
    auto measure = [&]
    {
        float sum = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            width[(size_t) i] = juce::GlyphArrangement::getStringWidth (
                letterFont (i, scale), juce::String::charToString (juce::CharacterFunctions::toUpperCase (text[i])));
            sum += width[(size_t) i];
        }
        return sum;
    };

    float gaps = 0.0f;
    for (int i = 1; i + 1 < count; ++i)
    {
        // A gap goes before a capital with small letters on both sides: the T in "LowTom" gets
        // one. The L in "CLaves" follows a capital and the P in "handClaP" is the last letter, so
        // neither does.
        gapBefore[(size_t) i] = isUpper (text[i]) && isLower (text[i - 1]) && isLower (text[i + 1]);
        if (gapBefore[(size_t) i])
            gaps += wordGap;
    }

    float sum = measure() + gaps;
    const float room = r.getWidth() - 9.0f;
    float gapScale = 1.0f;
    if (sum > room)
    {
        // With 66 units of room and a sum of 80 the ratio is 0.825, and the scale drops from 0.92
        // to 0.759. The gaps shrink alike, and the letters are measured anew so that the line is
        // centred on its real width.
        const float ratio = room / sum;
        scale = 0.92f * ratio;
        gapScale = ratio;
        sum = measure() + gaps * gapScale;
    }

    juce::GlyphArrangement line;
    float x = r.getCentreX() - 0.5f * sum;
    const float baseline = r.getCentreY() + 0.36f * capital;
    for (int i = 0; i < count; ++i)
    {
        if (gapBefore[(size_t) i])
            x += wordGap * gapScale;
        line.addLineOfText (letterFont (i, scale),
                            juce::String::charToString (juce::CharacterFunctions::toUpperCase (text[i])), x, baseline);
        x += width[(size_t) i];
    }
    g.setColour (ink.withAlpha (0.88f));
    line.draw (g);
}
} // namespace

//==============================================================================
void TessaronPanel::drawSoundNames (juce::Graphics& g)
{
    const auto& plates = plateTable();
    for (size_t i = 0; i < plates.size(); ++i)
    {
        const auto r = plates[i].r;
        // Each plate has its own seed, so skipping one outside the repaint
        // region leaves the wear of the others unchanged.
        if (! g.clipRegionIntersects (r.expanded (2.0f).getSmallestIntegerContainer()))
            continue;

        // A fixed seed per plate gives the same stains at each repaint; otherwise the wear would
        // flicker. The numbers are used in sequence, so adding or removing a nextFloat call
        // changes all the wear drawn after it.
        juce::Random rng (4100 + 37 * (juce::int64) i);

        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillRoundedRectangle (r.translated (0.0f, 1.5f), 3.5f);

        const float f = 1.0f / (1.0f + 0.06f * rng.nextFloat());
        g.setGradientFill (juce::ColourGradient (paper (234, 219, 182, f), r.getX(), r.getY(),
                                                 paper (210, 189, 143, f), r.getX(), r.getBottom(), false));
        g.fillRoundedRectangle (r, 3.5f);

        {
            // Stains, edge shade and scratches may run past the plate, so they are clipped to its
            // rounded outline. The clip ends with this block, before the border is drawn.
            juce::Graphics::ScopedSaveState saved (g);
            juce::Path clip;
            clip.addRoundedRectangle (r, 3.5f);
            g.reduceClipRegion (clip);

            const juce::Colour stain (0xFF5A4A2C);
            for (int s = 0; s < 6; ++s)
            {
                // Each random number has its own statement because C++ does not fix the order in
                // which function arguments are evaluated; inside one call the pattern could differ
                // between compilers.
                const float alpha = 0.08f + 0.06f * rng.nextFloat();
                const float radius = 6.0f + 12.0f * rng.nextFloat();
                const float cx = r.getX() + r.getWidth() * rng.nextFloat();
                const float cy = r.getY() + r.getHeight() * rng.nextFloat();
                g.setGradientFill (juce::ColourGradient (stain.withAlpha (alpha), cx, cy,
                                                         stain.withAlpha (0.0f), cx + radius, cy, true));
                g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
            }

            const juce::Colour edge (0xFF3F3220);
            const auto dark = edge.withAlpha (0.32f), clear = edge.withAlpha (0.0f);
            g.setGradientFill (juce::ColourGradient (dark, r.getX(), 0.0f, clear, r.getX() + 6.0f, 0.0f, false));
            g.fillRect (r.withWidth (6.0f));
            g.setGradientFill (juce::ColourGradient (dark, r.getRight(), 0.0f, clear, r.getRight() - 6.0f, 0.0f, false));
            g.fillRect (r.withLeft (r.getRight() - 6.0f));
            g.setGradientFill (juce::ColourGradient (dark, 0.0f, r.getBottom(), clear, 0.0f, r.getBottom() - 6.0f, false));
            g.fillRect (r.withTop (r.getBottom() - 6.0f));

            const juce::Colour speck (0xFF2A2016);
            for (int s = 0; s < 22; ++s)
            {
                const float alpha = 0.25f + 0.35f * rng.nextFloat();
                const float d = 0.6f + 0.9f * rng.nextFloat();
                const float cx = r.getX() + r.getWidth() * rng.nextFloat();
                const float cy = r.getY() + r.getHeight() * rng.nextFloat();
                g.setColour (speck.withAlpha (alpha));
                g.fillEllipse (cx - 0.5f * d, cy - 0.5f * d, d, d);
            }

            g.setColour (juce::Colours::white.withAlpha (0.22f));
            for (int s = 0; s < 2; ++s)
            {
                // A scratch starts inside the plate but can be up to 13 units long, so the clip
                // may cut its end.
                const float sx = r.getX() + 4.0f + (r.getWidth() - 8.0f) * rng.nextFloat();
                const float sy = r.getY() + 3.0f + (r.getHeight() - 6.0f) * rng.nextFloat();
                const float len = 4.0f + 9.0f * rng.nextFloat();
                const float dy = -1.5f + 3.0f * rng.nextFloat();
                g.drawLine (sx, sy, sx + len, sy + dy, 0.6f);
            }
        }

        g.setColour (juce::Colour (0x55000000));
        g.drawRoundedRectangle (r.reduced (0.5f), 3.5f, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.28f));
        g.drawLine (r.getX() + 4.0f, r.getY() + 1.2f, r.getRight() - 4.0f, r.getY() + 1.2f, 1.0f);

        drawPlateName (g, r, plates[i].name);
    }
}

//==============================================================================
void TessaronPanel::drawOrangeKey (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& label,
                                   bool pressed, float glow, float darken)
{
    if (glow > 0.0f)
    {
        // Eight outlines from the widest to the narrowest, whose overlap builds up the light. At
        // full glow the outermost is 9 units out with alpha 0.012, the innermost about 2.9 units
        // out with alpha near 0.096.
        for (int n = 8; n >= 1; --n)
        {
            const float s = (float) n / 8.0f;
            g.setColour (juce::Colour (0xFFFF7A22).withAlpha (0.11f * glow * (1.0f - s) * (1.0f - s) + 0.012f * glow));
            g.fillRoundedRectangle (r.expanded (2.0f + 7.0f * s), 6.0f * s + 4.0f);
        }
    }

    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (r.expanded (1.0f).translated (0.0f, 1.5f), 3.0f);

    // Nine-patch: 12-pixel source corners (24 in the 2x picture) drawn into
    // e x e destination corners, edges and centre stretched between them.
    const float e = juce::jmin (0.3f * r.getHeight(), 8.0f);
    const auto art = artwork (orangeKeyImage, g);
    const auto& sprite = art.image;
    if (sprite.isValid())
    {
        g.setOpacity (1.0f);
        const int sw = sprite.getWidth(), sh = sprite.getHeight(), c = 12 * (int) art.unit;
        // The cuts in the source and, below, in the destination. A picture 60 wide is cut at 0,
        // 12, 48 and 60; a key 20 high has corners of 6 units, and from a height of about 27 they
        // stay at 8.
        const int sx[4] = { 0, c, sw - c, sw };
        const int sy[4] = { 0, c, sh - c, sh };
        const float dx[4] = { r.getX(), r.getX() + e, r.getRight() - e, r.getRight() };
        const float dy[4] = { r.getY(), r.getY() + e, r.getBottom() - e, r.getBottom() };
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
            {
                const juce::Rectangle<int> src (sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]);
                const juce::Rectangle<float> dst (dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]);
                // A picture or key too small for its corners leaves no middle; skipping such
                // pieces also avoids dividing by a zero width or height.
                if (src.isEmpty() || dst.isEmpty())
                    continue;
                g.drawImageTransformed (sprite.getClippedImage (src),
                                        juce::AffineTransform::scale (dst.getWidth() / (float) src.getWidth(),
                                                                      dst.getHeight() / (float) src.getHeight())
                                            .translated (dst.getX(), dst.getY()));
            }
    }

    const auto face = r.reduced (0.55f * e, 0.5f * e);
    if (darken > 0.0f)
    {
        g.setColour (juce::Colours::black.withAlpha (darken));
        g.fillRoundedRectangle (face, 2.0f);
    }
    if (glow > 0.0f)
    {
        const auto c = face.getCentre().translated (0.0f, 0.05f * face.getHeight());
        juce::ColourGradient lit (juce::Colour (0xFFFFD88A).withAlpha (0.78f * glow), c.x, c.y,
                                  juce::Colour (0xFFFF7A1E).withAlpha (0.0f), c.x + 0.62f * face.getWidth(), c.y, true);
        // The stop is given as a share of the radius. The radius is 0.62 of the face's width, so
        // this places the orange at 0.45 of that width from the centre.
        lit.addColour (0.45 / 0.62, juce::Colour (0xFFFFA040).withAlpha (0.55f * glow));
        g.setGradientFill (lit);
        g.fillRoundedRectangle (face, 2.0f);
        g.setColour (juce::Colour (0xFFFF9A3A).withAlpha (0.18f * glow));
        g.fillRoundedRectangle (face, 2.0f);
        g.setColour (juce::Colours::white.withAlpha (0.1f * glow));
        g.drawLine (face.getX() + 3.0f, face.getY() + 0.6f, face.getRight() - 3.0f, face.getY() + 0.6f, 1.2f);
    }
    if (pressed)
    {
        g.setColour (juce::Colours::black.withAlpha (0.18f));
        g.fillRoundedRectangle (face, 2.0f);
    }

    g.setFont (panelFont (0.5f * r.getHeight()));
    g.setColour (juce::Colour (0xFF15110D).interpolatedWith (juce::Colour (0xFF5A2C08), 0.35f * glow).withAlpha (0.92f));
    // A pressed key's label sits one unit lower, in step with the darker face.
    g.drawText (label, r.translated (0.0f, pressed ? 1.5f : 0.5f), juce::Justification::centred, false);
}

void TessaronPanel::drawLed (juce::Graphics& g, float x, float y, float r, bool on)
{
    // An unlit lamp adds nothing, so whatever lies beneath shows through. A lit one reaches 3.2
    // times its radius, 9.6 units for a radius of 3, and a repaint area has to include that halo
    // for the lamp to go out cleanly.
    if (! on)
        return;

    const juce::Colour red (0xFFFF3020);
    const float halo = 3.2f * r;
    g.setGradientFill (juce::ColourGradient (red.withAlpha (0.55f), x, y, red.withAlpha (0.0f), x + halo, y, true));
    g.fillEllipse (x - halo, y - halo, 2.0f * halo, 2.0f * halo);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFFFD0B0), x - 0.3f * r, y - 0.3f * r,
                                             juce::Colour (0xFFE01808), x + r, y + r, true));
    g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);

    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.fillEllipse (x - 0.45f * r, y - 0.55f * r, 0.5f * r, 0.4f * r);
}

void TessaronPanel::keyLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r,
                              juce::Colour colour, const juce::Font& font)
{
    // The dark copy goes first, one unit below the coloured one, and serves as its shadow. Both
    // boxes have the same height, so the offset stays exact.
    g.setFont (font);
    g.setColour (juce::Colours::black.withAlpha (0.85f));
    g.drawText (text, juce::Rectangle<float> (r.getX(), r.getY() + 2.0f, r.getWidth(), r.getHeight() - 2.0f),
                juce::Justification::centred, false);
    g.setColour (colour);
    g.drawText (text, juce::Rectangle<float> (r.getX(), r.getY() + 1.0f, r.getWidth(), r.getHeight() - 2.0f),
                juce::Justification::centred, false);
}

//==============================================================================
juce::Image TessaronPanel::makeHalo (juce::Rectangle<float> r, const std::function<void (juce::Graphics&)>& draw)
{
    // Twice the resolution with 8 units of margin, so the blur has room to fade.
    const int w = (int) std::ceil ((r.getWidth() + 16.0f) * 2.0f);
    const int h = (int) std::ceil ((r.getHeight() + 16.0f) * 2.0f);

    // A software image keeps its pixels in main memory, where boxBlur can work on them directly.
    juce::Image sharp (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    {
        juce::Graphics gi (sharp);
        // The shift comes before the scaling: the top left corner of r goes to (8, 8) and then to
        // pixel (16, 16). The callback can therefore draw in panel coordinates.
        gi.addTransform (juce::AffineTransform::translation (8.0f - r.getX(), 8.0f - r.getY()).scaled (2.0f));
        draw (gi);
    }
    // Image is a shared handle, so plain assignment would make both names refer to the same pixels
    // and the two blurs would pile up on one picture.
    auto wide = sharp.createCopy();
    boxBlur (sharp, 1);
    // Three passes of radius 5 spread the light by up to 15 pixels, which is 7.5 units at this
    // resolution and just inside the 8-unit margin. A larger radius would need a wider margin too,
    // or the glow would end in a hard edge.
    boxBlur (wide, 5);

    juce::Image halo (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    {
        juce::Graphics go (halo);
        // Images draw at the context's current opacity.
        go.setOpacity (0.9f);
        // Laying the wide blur down twice strengthens it without cutting off bright parts: an
        // alpha of 0.2 becomes 0.18 after one layer and about 0.33 after two.
        go.drawImageAt (wide, 0, 0);
        go.drawImageAt (wide, 0, 0);
        go.setOpacity (0.55f);
        go.drawImageAt (sharp, 0, 0);
    }
    return halo;
}

namespace
{
// One run of the box filter down every column of a rows x cols block of
// pixels (4 bytes each, rows contiguous), from `src` into `dst`. All columns
// move together a row at a time, so the inner loops run over contiguous bytes
// and vectorise; rows beyond either end read as the end row.
void blurDown (const std::uint8_t* src, std::uint8_t* dst, int rows, int cols, int radius, std::vector<std::uint32_t>& sums)
{
    // Keeps one running sum per byte column, so the cost per pixel does not grow with the radius.
    // The source and destination must not overlap, and the sums vector is passed in so that its
    // memory is reused between runs.
    const size_t rowBytes = (size_t) cols * 4;
    const int taps = 2 * radius + 1;
    // The truncated mean sum / taps as a multiply and shift: exact for sums of
    // up to 255 taps of bytes.
    const std::uint32_t reciprocal = (1u << 24) / (std::uint32_t) taps + 1u;
    auto row = [&] (int y) { return src + (size_t) juce::jlimit (0, rows - 1, y) * rowBytes; };

    sums.assign (rowBytes, 0);
    // Byte pointers may alias anything; promising they do not lets the
    // compiler vectorise the loops.
    std::uint32_t* __restrict sum = sums.data();
    // Builds the window around row 0. With radius 1 it adds rows -1, 0 and 1, and the clamp turns
    // the first of these into row 0 again.
    for (int j = -radius; j <= radius; ++j)
    {
        const std::uint8_t* __restrict r = row (j);
        for (size_t i = 0; i < rowBytes; ++i)
            sum[i] += r[i];
    }
    for (int y = 0; y < rows; ++y)
    {
        std::uint8_t* __restrict out = dst + (size_t) y * rowBytes;
        // The product fits 32 bits: the largest sum is 255 times taps, which gives just over 255 *
        // 2^24. For three taps, 765 * 5592406 shifted by 24 is 255, so full white stays full.
        for (size_t i = 0; i < rowBytes; ++i)
            out[i] = (std::uint8_t) ((sum[i] * reciprocal) >> 24);
        // The window moves on by one row, with both ends clamped, so near the borders the end row
        // enters or leaves repeatedly and the number of taps stays constant.
        const std::uint8_t* __restrict entering = row (y + radius + 1);
        const std::uint8_t* __restrict leaving = row (y - radius);
        for (size_t i = 0; i < rowBytes; ++i)
            sum[i] = sum[i] + entering[i] - leaving[i];
    }
}

// Turns rows x cols into cols x rows: with 10 rows of 20, the pixel in row 2, column 5 moves from
// index 45 to 52. Working in 16 x 16 tiles keeps reads and writes close together in memory. The
// buffers must be distinct.
void transpose (const std::uint32_t* src, std::uint32_t* dst, int rows, int cols)
{
    constexpr int tile = 16;
    for (int y0 = 0; y0 < rows; y0 += tile)
        for (int x0 = 0; x0 < cols; x0 += tile)
            for (int y = y0; y < juce::jmin (rows, y0 + tile); ++y)
                for (int x = x0; x < juce::jmin (cols, x0 + tile); ++x)
                    dst[(size_t) x * (size_t) rows + (size_t) y] = src[(size_t) y * (size_t) cols + (size_t) x];
}
} // namespace

void TessaronPanel::boxBlur (juce::Image& image, int radius)
{
    if (! image.isValid() || radius <= 0 || image.getFormat() != juce::Image::ARGB)
        return;
    // The shift arithmetic in blurDown is exact up to 255 taps, so the radius may be at most 127.
    jassert (2 * radius + 1 < 256);

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    const int width = data.width, height = data.height;
    const size_t count = (size_t) width * (size_t) height;

    // The pixels as whole words; a pass along the rows is a pass down the
    // columns of the transposed picture.
    std::vector<std::uint32_t> pixels (count), other (count);
    std::vector<std::uint32_t> sums;
    // Copied line by line because an image's lines may be padded to more than width * 4 bytes.
    for (int y = 0; y < height; ++y)
        std::memcpy (&pixels[(size_t) y * (size_t) width], data.getLinePointer (y), (size_t) width * 4);

    auto bytes = [] (std::vector<std::uint32_t>& v) { return reinterpret_cast<std::uint8_t*> (v.data()); };
    // Three box passes come close to a Gaussian blur. In each, the picture is turned, blurred into
    // pixels while still on its side, turned back into other and blurred again, so pixels ends
    // upright. The swapped width and height in the calls follow from that.
    for (int pass = 0; pass < 3; ++pass)
    {
        transpose (pixels.data(), other.data(), height, width);
        blurDown (bytes (other), bytes (pixels), width, height, radius, sums);   // along the rows
        transpose (pixels.data(), other.data(), width, height);
        blurDown (bytes (other), bytes (pixels), height, width, radius, sums);   // down the columns
    }

    for (int y = 0; y < height; ++y)
        std::memcpy (data.getLinePointer (y), &pixels[(size_t) y * (size_t) width], (size_t) width * 4);
}

//==============================================================================
juce::Font TessaronPanel::screenFont (float height)
{
    // The fixed character width is what keeps the padded columns of tempoLine in place.
    return tessaron::editorFonts::monospacedBold (height);
}

// This face is proportional, so code that sets letters singly, such as drawPlateName, has to
// measure them.
juce::Font TessaronPanel::panelFont (float height)
{
    return tessaron::editorFonts::sansBold (height);
}
