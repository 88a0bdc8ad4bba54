// SPDX-License-Identifier: AGPL-3.0-or-later
// The seven small pictures the editor places itself: the VARIATION switch ball,
// the PRE-SCALE slot and its cap, the tempo scale ring, the key caps and the
// dark display-row button. Each is shaded like the panel, under the same light.

#include "Artwork.h"
#include "ArtGeometry.h"
#include "Parts.h"

namespace art
{
using namespace geo;

//==============================================================================
juce::Image paintBall (int scale)
{
    Canvas c (ballSize, ballSize, scale);
    const float cx = ballSize * 0.5f, cy = ballSize * 0.5f, r = ballSize * 0.5f - 0.6f;
    c.shade ({ 0, 0, (float) ballSize, (float) ballSize }, 6, [&] (float x, float y) -> Px {
        float dx = (x - cx) / r, dy = (y - cy) / r;
        float d2 = dx * dx + dy * dy;
        if (d2 > 1.0f)
            return {};
        Vec3 n { dx, dy, std::sqrt (1.0f - d2) };
        // polished bronze: dark body colour, strong warm reflections of the room
        Vec3 refl = Vec3 { 0, 0, 1 } * (2.0f * n.z) + Vec3 { 0, 0, -1 };   // view straight down
        refl = (refl + n * 0.0f).norm();
        float sky = smooth (-0.2f, 0.6f, -n.y);                              // bright above, dark floor below
        RGB body = mix (rgb (0x3b2410), rgb (0xb07a3c), sky);
        float diff = std::max (0.0f, n.dot (lightDir));
        float highlight = std::pow (std::max (0.0f, n.dot (halfDir)), 70.0f);
        float rim = std::pow (1.0f - n.z, 2.0f);
        RGB col = body * (0.35f + 0.75f * diff) + rgb (0xffe2b0) * (1.4f * highlight) + rgb (0xd8a060) * (0.35f * rim);
        // a faint window reflection, and tarnish
        float win = smooth (0.18f, 0.05f, std::abs (dx + 0.35f)) * smooth (0.35f, 0.05f, std::abs (dy + 0.45f));
        col = col + rgb (0xfff0d0) * (0.35f * win);
        float tarn = fbm (x * 0.9f, y * 0.9f, 17, 3);
        col = mix (col, col * 0.7f, smooth (0.55f, 0.8f, tarn) * 0.5f);
        float a = clamp01 ((1.0f - std::sqrt (d2)) * r * 2.5f);
        return px (col, a);
    });
    return c.toImage (true, 0xba11u);
}

//==============================================================================
// Ribbed silver slider cap: ribs run across the direction of travel.
static void shadeCap (Canvas& c, const juce::Rectangle<float>& r, float corner, std::uint32_t seed)
{
    c.shade (r, 5, [&] (float x, float y) -> Px {
        float sd = sdRoundRect (x, y, r, corner);
        if (sd > 0)
            return {};
        float gx, gy;
        gradRoundRect (x, y, r, corner, gx, gy);
        float in = -sd;
        Vec3 n { 0, 0, 1 };
        const float bevel = 2.2f;
        if (in < bevel)
        {
            float s = 1.1f * (1.0f - in / bevel);
            n = Vec3 { gx * s, gy * s, 1.0f };
        }
        // ribs: a sine relief across y, inside the bevel
        float rel = (y - r.getY()) / 2.6f;
        float rib = std::sin (rel * 2.0f * pi);
        if (in > 1.2f)
            n = n + Vec3 { 0.0f, rib * 0.9f, 0.0f };
        n = n.norm();
        Material m;
        m.base = rgb (0xc9c7c1);
        m.ambient = 0.5f; m.diffuse = 0.6f; m.specular = 0.7f; m.shininess = 20.0f;
        float grime = fbm (x * 0.8f, y * 0.8f, seed, 2);
        m.base = mix (m.base, rgb (0x77726a), smooth (0.5f, 0.85f, grime) * 0.45f);
        RGB col = lit (m, n);
        // the grooves collect dirt
        col = col * (1.0f - 0.28f * smooth (0.3f, 1.0f, -rib) * (in > 1.2f ? 1.0f : 0.0f));
        return px (col, clamp01 (-sd * 3.0f));
    });
}

juce::Image paintPrescaleCap (int scale)
{
    Canvas c (prescaleCapW, prescaleCapH, scale);
    shadeCap (c, { 0.5f, 0.5f, prescaleCapW - 1.0f, prescaleCapH - 1.0f }, 2.5f, 31);
    return c.toImage (true, 0xca9u);
}

juce::Image paintPrescale (int scale)
{
    // a small slide switch on its own: dark body, slot, ribbed cap at the middle
    Canvas c (prescaleW, prescaleH, scale);
    c.fill (rgb (0x1c1b19));
    const juce::Rectangle<float> body { 0, 0, (float) prescaleW, (float) prescaleH };
    c.shade (body, 2, [&] (float x, float y) -> Px {
        float t = y / prescaleH;
        RGB col = mix (rgb (0x3b3935), rgb (0x1b1a18), t) * (0.95f + 0.1f * hashf ((int) x, (int) y, 41));
        float edge = std::min (std::min (x, prescaleW - x), std::min (y, prescaleH - y));
        col = col * (0.75f + 0.25f * smooth (0.0f, 2.0f, edge));
        return px (col, 1.0f);
    });
    const juce::Rectangle<float> slot { 8.0f, 3.0f, 9.0f, prescaleH - 6.0f };
    c.shade (slot, 3, [&] (float x, float y) -> Px {
        float sd = sdRoundRect (x, y, slot, 3.5f);
        if (sd > 0)
            return {};
        float t = (y - slot.getY()) / slot.getHeight();
        RGB col = mix (rgb (0x000000), rgb (0x2e2b28), t) * (1.0f - 0.8f * smooth (4.0f, 0.0f, y - slot.getY()));
        return px (col, clamp01 (-sd * 3.0f));
    });
    juce::Path capPath;
    juce::Rectangle<float> cap { 2.0f, 15.5f, prescaleW - 4.0f, 16.0f };
    capPath.addRoundedRectangle (cap, 2.5f);
    softShadow (c, capPath, 0.5f, 1.5f, 1.5f, 0.7f);
    shadeCap (c, cap, 2.5f, 32);
    return c.toImage (false, 0x9e5u);
}

//==============================================================================
// The tempo scale ring: a worn, turned metal ring. The flat band from radius 76
// to 93 carries the program's scale and numbers; inside it a bevel falls toward
// the knob, and the centre is open.
juce::Image paintTempoRing (int scale)
{
    const int S = tempoRingSprite;
    Canvas c (S, S, scale);
    const float cx = S * 0.5f, cy = S * 0.5f;
    const float openR = 60.0f, bevelR = 74.5f, grooveR = 76.0f, bandR = tempoRingOuter, outerR = 95.2f;
    Rng rng (61);
    struct Scratch { float a0, a1, r; float depth; };
    std::vector<Scratch> scratches;
    for (int i = 0; i < 40; ++i)
    {
        float a0 = rng.range (0, 2 * pi);
        scratches.push_back ({ a0, a0 + rng.range (0.02f, 0.25f), rng.range (grooveR + 1, bandR - 1), rng.range (0.2f, 0.6f) });
    }
    c.shade ({ 0, 0, (float) S, (float) S }, 4, [&] (float x, float y) -> Px {
        float dx = x - cx, dy = y - cy;
        float d = std::sqrt (dx * dx + dy * dy);
        if (d > outerR || d < openR - 0.5f)
            return {};
        float ux = dx / d, uy = dy / d;
        float phi = std::atan2 (dy, dx);
        Vec3 n { 0, 0, 1 };
        Material m;
        m.ambient = 0.55f; m.diffuse = 0.55f; m.specular = 0.45f; m.shininess = 16.0f;
        // turned metal: fine concentric rings in the colour
        float rings = (vnoise (d * 3.1f, 0.5f, 62) - 0.5f) * 0.10f + (vnoise (d * 11.0f, 1.5f, 63) - 0.5f) * 0.05f;
        float tarn = fbm (x / 14.0f, y / 14.0f, 64, 4);
        RGB metal = mix (rgb (0xc2beb4), rgb (0x9b9588), 0.6f * smooth (0.3f, 0.8f, tarn));
        float alpha = 1.0f;
        if (d < bevelR)
        {
            // inner bevel sloping down toward the knob, darker
            float t = (d - openR) / (bevelR - openR);
            float s = -0.95f + 0.35f * t;
            n = Vec3 { ux * s, uy * s, 1.0f }.norm();
            metal = metal * 0.8f;
            m.specular = 0.6f;
            alpha = clamp01 ((d - openR + 0.5f) * 2.0f);
        }
        else if (d < grooveR + 1.0f)
        {
            // a turned groove between bevel and band
            float t = (d - bevelR) / (grooveR + 1.0f - bevelR);
            float s = (t - 0.5f) * 2.4f;
            n = Vec3 { ux * s, uy * s, 1.0f }.norm();
            metal = metal * 0.45f;
        }
        else if (d < bandR)
        {
            n = { 0, 0, 1 };
            // scale band: satin, a little lighter
            metal = metal * 1.03f;
        }
        else
        {
            // outer rim rounding down
            float t = (d - bandR) / (outerR - bandR);
            float s = 0.4f + 1.4f * t;
            n = Vec3 { ux * s, uy * s, 1.0f }.norm();
        }
        m.base = metal * (1.0f + rings);
        RGB col = lit (m, n);
        // radial shading: turned metal lights along the diameter across the light
        Vec3 tang { -uy, ux, 0.0f };
        float th = tang.dot (halfDir);
        float aniso = std::pow (std::sqrt (std::max (0.0f, 1.0f - th * th)), 18.0f);
        col = col + RGB { 1, 0.98f, 0.94f } * (0.3f * aniso * (d > grooveR ? 1.0f : 0.5f));
        // wear: arc scratches and darker handling marks on the band
        for (auto& s : scratches)
        {
            float a = phi;
            if (a < s.a0) a += 2 * pi;
            if (a <= s.a1 && std::abs (d - s.r) < 0.45f)
                col = col * (1.0f - 0.25f * s.depth) + RGB { 1, 1, 1 } * (0.08f * s.depth);
        }
        float handling = smooth (0.6f, 0.85f, fbm (x / 6.0f, y / 6.0f, 65, 3));
        col = col * (1.0f - 0.08f * handling);
        alpha *= clamp01 ((outerR - d) * 2.0f);
        return px (col, alpha);
    });
    return c.toImage (true, 0x7e3bu);
}

//==============================================================================
// Key caps. The orange key is drawn by the program as a nine-patch with 12-pixel
// corners, so its rim depends only on the distance to the nearest edge and its
// face only on y: stretched, every seam still meets.
static void shadeKeyCap (Canvas& c, const juce::Rectangle<float>& r, float corner, float bevel, const RGB& colour,
                         std::uint32_t seed, bool nineSafe)
{
    c.shade (r.expanded (1), 4, [&] (float x, float y) -> Px {
        float sd = sdRoundRect (x, y, r, corner);
        if (sd > 0)
            return {};
        float gx, gy;
        gradRoundRect (x, y, r, corner, gx, gy);
        float in = -sd;
        Vec3 n { 0, 0, 1 };
        if (in < bevel)
        {
            float t = 1.0f - in / bevel;
            float s = 1.3f * (0.25f + 0.75f * t * t);
            n = Vec3 { gx * s, gy * s, 1.0f }.norm();
        }
        float fy = (y - r.getY()) / r.getHeight();
        Material m;
        // translucent orange plastic: a touch lighter at the top of the face
        m.base = colour * (1.04f - 0.1f * fy);
        m.ambient = 0.62f; m.diffuse = 0.45f; m.specular = 0.3f; m.shininess = 30.0f;
        if (! nineSafe)
            m.base = m.base * (1.0f + (vnoise (x * 0.5f, y * 0.5f, seed) - 0.5f) * 0.05f);
        else
            m.base = m.base * (1.0f + (hashf ((int) (x * 3), (int) (y * 3), seed) - 0.5f) * 0.03f);
        RGB col = lit (m, n);
        // subsurface glow along the rim, as thick plastic does under light
        col = col + colour * (0.08f * smooth (bevel, 0.0f, in));
        return px (col, clamp01 (-sd * 3.0f));
    });
}

juce::Image paintOrangeKey (int scale)
{
    Canvas c (orangeKeyW, orangeKeyH, scale);
    shadeKeyCap (c, { 0.5f, 0.5f, orangeKeyW - 1.0f, orangeKeyH - 1.0f }, 9.0f, 6.5f, rgb (0xf0761e), 71, true);
    return c.toImage (true, 0x0a4eu);
}

juce::Image paintButtonBlank (int scale)
{
    Canvas c (buttonBlankW, buttonBlankH, scale);
    shadeKeyCap (c, { 1.0f, 1.0f, buttonBlankW - 2.0f, buttonBlankH - 2.0f }, 7.0f, 7.0f, rgb (0xf0761e), 72, false);
    return c.toImage (true, 0xb1a4u);
}

//==============================================================================
// The dark display-row button: black, a light top edge. It is stretched to each
// button's rectangle (and sliced into quarters for OUTPUT), so its look varies
// only near the edges.
juce::Image paintButtonDark (int scale)
{
    const int S = buttonDark;
    Canvas c (S, S, scale);
    const juce::Rectangle<float> r { 0.5f, 0.5f, S - 1.0f, S - 1.0f };
    const float corner = 7.0f, bevel = 6.0f;
    c.shade (r.expanded (1), 4, [&] (float x, float y) -> Px {
        float sd = sdRoundRect (x, y, r, corner);
        if (sd > 0)
            return {};
        float gx, gy;
        gradRoundRect (x, y, r, corner, gx, gy);
        float in = -sd;
        Vec3 n { 0, 0, 1 };
        if (in < bevel)
        {
            float t = 1.0f - in / bevel;
            float s = 1.4f * t * t + 0.1f;
            n = Vec3 { gx * s, gy * s, 1.0f }.norm();
        }
        float fy = (y - r.getY()) / r.getHeight();
        Material m = blackPlastic (0.35f);
        m.base = mix (rgb (0x343230), rgb (0x121110), fy);
        RGB col = lit (m, n);
        // the light top edge
        float top = std::exp (-std::pow ((y - 2.2f) / 1.1f, 2.0f)) * smooth (0.0f, 8.0f, std::min (x, S - x));
        col = col + RGB { 0.8f, 0.78f, 0.75f } * (0.55f * top);
        return px (col, clamp01 (-sd * 3.0f));
    });
    return c.toImage (true, 0xda4cu);
}
} // namespace art
