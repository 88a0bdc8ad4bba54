// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Hardware parts painted by shading: each part is a small height field (its
// surface normal per sample) lit by the common key light, with its own
// material, texture and wear. Shared by the panel and the sprites.

#include "Raster.h"

namespace art
{
//==============================================================================
// Knobs: a knurled skirt flaring out from a flat cap, optional machined metal
// insert in the middle.
struct KnobLook
{
    // Distances up to capR are shaded as the flat top and those from capR to skirtR as the skirt,
    // so paintKnob expects this to be the smaller of the two.
    float capR;          // radius of the flat top
    float skirtR;        // outer radius of the skirt
    int ridges;          // knurl ridges around the skirt (0 = smooth)
    Material cap, skirt;
    float insertR = 0;   // brushed aluminium insert radius (0 = none)
    // Sideways tilt of the normal at the cap's edge, growing evenly from zero at the centre. At
    // 0.10 the edge leans outward by about 6 degrees.
    float capDome = 0.10f;
    // Width of the band just inside capR where the normal turns outward. Zero switches the band
    // off, because the distance to the cap edge is not negative inside the cap.
    float chamfer = 1.4f;
    // Feeds the knurl phase and, with 3 and 7 added, the separate noise layers of the cap and the
    // insert.
    std::uint32_t seed = 1;
};

// Callers vary only the specular level: the lamp bezel asks for 0.35 and the screw's countersink
// for 0.1, on the same near-black base.
inline Material blackPlastic (float specular = 0.22f)
{
    Material m;
    m.base = rgb (0x1a1918);
    m.ambient = 0.55f; m.diffuse = 0.6f; m.specular = specular; m.shininess = 28.0f;
    return m;
}
// The low shininess spreads the highlight wide. paintKnob takes a fresh copy per sample and tints
// its base with the grooves.
inline Material satinAluminium()
{
    Material m;
    m.base = rgb (0x9c9a95);
    m.ambient = 0.5f; m.diffuse = 0.55f; m.specular = 0.3f; m.shininess = 14.0f;
    return m;
}

// Two shadows are layered: the first grows with the radius and the second is a tight one of fixed
// size. For r = 20 the first call gets 3.2, 5.2 and 5.7. The strength scales just the last
// argument of both calls.
inline void paintKnobShadow (Canvas& c, float cx, float cy, float r, float strength = 1.0f)
{
    juce::Path p;
    p.addEllipse (cx - r, cy - r, 2 * r, 2 * r);
    softShadow (c, p, r * 0.10f + 1.2f, r * 0.16f + 2.0f, r * 0.16f + 2.5f, 0.62f * strength);
    softShadow (c, p, 0.3f, 0.9f, 1.2f, 0.55f * strength);
}

// Draws the shadow first so that the shaded body covers it. Each sample is sorted by its distance
// from the centre into skirt, chamfer, cap or insert, which gives a normal and a material for the
// common light.
inline void paintKnob (Canvas& c, float cx, float cy, const KnobLook& k)
{
    paintKnobShadow (c, cx, cy, k.skirtR);
    const float R = k.skirtR + 1.0f;
    // The phase comes from the whole-number position and the seed, so knobs sharing one KnobLook
    // can still start their ridges at different angles.
    const float phase0 = hashf ((int) cx, (int) cy, k.seed) * 6.2831853f;
    c.shade ({ cx - R, cy - R, 2 * R, 2 * R }, 4, [&] (float x, float y) -> Px {
        float dx = x - cx, dy = y - cy;
        float d = std::sqrt (dx * dx + dy * dy);
        if (d > k.skirtR)
            return {};
        // The outward direction has no meaning at the centre and would divide by zero there, so it
        // becomes a zero vector and the normal stays upright.
        float ux = d > 1e-4f ? dx / d : 0.0f, uy = d > 1e-4f ? dy / d : 0.0f;
        float phi = std::atan2 (dy, dx);
        Vec3 n { 0, 0, 1 };
        RGB col;
        if (d > k.capR)
        {
            // skirt: a cone falling away, knurled
            float t = (d - k.capR) / std::max (0.5f, k.skirtR - k.capR);
            // t runs from 0 at the cap to 1 at the rim, and the slope from 0.55 to 1.65, so the
            // skirt steepens outward. The 0.5 floor in the divisor keeps t finite when both radii
            // are equal.
            float slope = 0.55f + 1.1f * t;
            n = Vec3 { ux * slope, uy * slope, 1.0f };
            if (k.ridges > 0)
            {
                // A whole number of ridges gives whole sine periods around the circle, so the
                // knurl joins up where atan2 jumps from pi to -pi.
                float rr = std::sin (phi * (float) k.ridges + phase0);
                // The added vector runs along the circle, at right angles to the cone's slope, so
                // each ridge leans alternately to one side and the other.
                n = n + Vec3 { -uy, ux, 0.0f } * (0.55f * rr);
            }
            // Normalise after both tilts are added, since the sum is longer than a unit vector.
            n = n.norm();
            // Full light up to 60 % of the skirt's width, then a fall towards 0.55 at the rim,
            // where the skirt meets its shadow.
            float occl = 0.55f + 0.45f * (1.0f - smooth (0.6f, 1.0f, t));
            col = lit (k.skirt, n, occl);
        }
        else
        {
            float edge = k.capR - d;
            if (edge < k.chamfer)
            {
                // The tilt is 0.9 at the cap edge and 0 where the chamfer ends. With a chamfer of
                // 1.4, a sample 0.7 from the edge gets 0.45.
                float s = 0.9f * (1.0f - edge / k.chamfer);
                n = Vec3 { ux * s, uy * s, 1.0f }.norm();
            }
            else
            {
                n = Vec3 { dx / k.capR * k.capDome, dy / k.capR * k.capDome, 1.0f }.norm();
            }
            // This test sits inside the cap branch, so an insert larger than the cap is cut off at
            // capR. The insert keeps the normal worked out above.
            if (k.insertR > 0 && d < k.insertR)
            {
                // machined insert: concentric grooves, anisotropic highlight
                Material m = satinAluminium();
                // The second noise coordinate is constant, so the value depends on the radius
                // alone and the grooves are true circles.
                float groove = vnoise (d * 2.6f, 0.5f, k.seed + 7) - 0.5f;
                m.base = m.base * (1.0f + 0.16f * groove);
                RGB base = lit (m, n);
                Vec3 tang { -uy, ux, 0.0f };
                // th is how far the groove direction lines up with halfDir. The next line turns it
                // into a sine, so the highlight peaks where the groove runs across halfDir, giving
                // two opposite streaks. A th of 0.3 leaves only about 0.15 after the power of 40.
                // The inner max stops rounding from putting a negative number under the root.
                float th = tang.dot (halfDir);
                float aniso = std::pow (std::max (0.0f, std::sqrt (std::max (0.0f, 1.0f - th * th))), 40.0f);
                col = base + RGB { 1, 1, 1 } * (0.35f * aniso);
                // The last 0.9 units of the insert blend into the cap colour at half brightness,
                // which draws a dark seam between metal and plastic.
                float rim = smooth (k.insertR - 0.9f, k.insertR, d);
                col = mix (col, lit (k.cap, n) * 0.5f, rim);
            }
            else
            {
                Material m = k.cap;
                // Grain is mixed from two layers, one following the canvas position and one
                // following radius and angle, so the cap shows some turning marks as well as plain
                // mottling.
                float tex = (vnoise (x * 0.9f, y * 0.9f, k.seed) - 0.5f) * 0.06f
                          + (vnoise (d * 1.7f, phi * 3.0f, k.seed + 3) - 0.5f) * 0.05f;
                m.base = m.base * (1.0f + tex);
                col = lit (m, n);
            }
        }
        // soft anti-aliased rim
        float a = clamp01 ((k.skirtR - d) * 4.0f);
        // Opacity reaches 1 a quarter of a unit inside the skirt: 0.1 inside gives 0.4.
        return px (col, a);
    });
}

//==============================================================================
// A rounded box part (keys, buttons): bevelled rim, slightly dished face.
struct BoxLook
{
    juce::Rectangle<float> r;
    float corner = 3.0f;
    // Width of the tilted rim, measured inward from the outline. It also sets how far up the
    // darkened lower edge reaches.
    float bevel = 3.0f;
    float bevelSlope = 1.1f;
    // Tilt of the face normal at the middle of each side. It is applied with a minus sign, so the
    // normals lean inward as in a hollow.
    float dish = 0.06f;
    Material m;
    float texture = 0.03f;
    float wearShine = 0.0f;   // extra gloss in the middle, where fingers press
    float reflection = 0.0f;  // soft window reflection across the upper face
    std::uint32_t seed = 1;
};

// Only the first shadow follows the lift, the second is a fixed contact shadow. paintBox does not
// call this, so its callers have to draw the shadow before the box, whereas paintBrushedPlate
// draws its own.
inline void paintBoxShadow (Canvas& c, const juce::Rectangle<float>& r, float corner, float lift)
{
    juce::Path p;
    p.addRoundedRectangle (r, corner);
    softShadow (c, p, lift * 0.45f, lift * 0.9f, lift * 1.2f + 1.0f, 0.65f);
    softShadow (c, p, 0.2f, 0.8f, 1.0f, 0.55f);
}

// Works from the signed distance to the outline, which is negative inside. That distance selects
// bevel or face, and then wear, reflection and the dark lower edge are applied in turn over the
// lit material.
inline void paintBox (Canvas& c, const BoxLook& b)
{
    c.shade (b.r.expanded (1.0f), 4, [&] (float x, float y) -> Px {
        float sd = sdRoundRect (x, y, b.r, b.corner);
        if (sd > 0.0f)
            return {};
        float in = -sd;
        Vec3 n { 0, 0, 1 };
        float gx, gy;
        // Fills gx and gy with the direction across the outline, along which the bevel below tilts
        // its normal.
        gradRoundRect (x, y, b.r, b.corner, gx, gy);
        if (in < b.bevel)
        {
            float t = 1.0f - in / b.bevel;
            // The slope drops from bevelSlope at the outline to 35 % of it at the inner end, 1.1
            // to 0.385 by default. It stops short of zero, so a visible crease separates the bevel
            // from the face.
            float s = b.bevelSlope * (0.35f + 0.65f * t);
            n = Vec3 { gx * s, gy * s, 1.0f }.norm();
        }
        else
        {
            // a shallow dish: the face tilts a little towards its middle
            float fx = (x - b.r.getCentreX()) / (b.r.getWidth() * 0.5f);
            float fy = (y - b.r.getCentreY()) / (b.r.getHeight() * 0.5f);
            n = Vec3 { -fx * b.dish, -fy * b.dish, 1.0f }.norm();
        }
        Material m = b.m;
        // The first layer is smooth mottling. The second hashes cells half a unit wide, which
        // gives a finer and harsher grain.
        float tex = (vnoise (x * 0.7f, y * 0.7f, b.seed) - 0.5f) * b.texture * 2.0f
                  + (hashf ((int) (x * 2), (int) (y * 2), b.seed + 1) - 0.5f) * b.texture;
        m.base = m.base * (1.0f + tex);
        if (b.wearShine > 0)
        {
            float fx = (x - b.r.getCentreX()) / (b.r.getWidth() * 0.5f);
            // The wear is centred 8 % of the height below the middle. It fades as a bell curve:
            // halfway out to the side, at fx = 1 and fy = 0, about 0.11 is left before the noise
            // breaks it up.
            float fy = (y - b.r.getCentreY() - b.r.getHeight() * 0.08f) / (b.r.getHeight() * 0.5f);
            float w = std::exp (-(fx * fx + fy * fy) * 2.2f) * (0.6f + 0.4f * fbm (x * 0.15f, y * 0.15f, b.seed + 9));
            // Gloss takes the full wear amount and the base colour a twentieth of it, so worn
            // areas mainly shine instead of turning pale.
            m.specular *= 1.0f + b.wearShine * w;
            m.base = m.base * (1.0f + 0.05f * b.wearShine * w);
        }
        RGB col = lit (m, n);
        if (b.reflection > 0)
        {
            float fy = (y - b.r.getY()) / b.r.getHeight();
            float fx = (x - b.r.getX()) / b.r.getWidth();
            // The second smooth has its edges reversed and so falls with fy. The band is full
            // between 12 % and 16 % of the height, gone by 48 %, and a quarter weaker at the right
            // side than at the left.
            float band = smooth (0.02f, 0.12f, fy) * smooth (0.48f, 0.16f, fy) * (0.75f + 0.25f * (1.0f - fx));
            // Adding it after lighting keeps it independent of the normal. The last factor fades
            // it out across the bevel, so it stays on the face.
            col = col + RGB { 1, 1, 1 } * (b.reflection * band * smooth (0.0f, b.bevel, in));
        }
        // the lower front edge rolls away from the light
        float bottom = smooth (b.bevel * 2.2f, 0.0f, b.r.getBottom() - y);
        col = col * (1.0f - 0.22f * bottom);
        float a = clamp01 (-sd * 3.0f);
        return px (col, a);
    });
}

//==============================================================================
// A recessed window in the plate (lamp holes, screen beds): dark, with the lip
// lit on the lower right and shadowed on the upper left.
inline void paintRecess (Canvas& c, const juce::Rectangle<float>& r, float corner, const RGB& floor,
                         float depth = 1.0f, std::uint32_t seed = 5)
{
    juce::Path p;
    p.addRoundedRectangle (r, corner);
    // The area is grown by 1.5 because the lip is painted outside the outline, up to a distance of
    // 1.2.
    c.shade (r.expanded (1.5f), 3, [&] (float x, float y) -> Px {
        float sd = sdRoundRect (x, y, r, corner);
        if (sd > 1.2f)
            return {};
        float gx, gy;
        gradRoundRect (x, y, r, corner, gx, gy);
        if (sd > 0.0f)
        {
            // the lip: a bright edge on the lower right, dark on the upper left
            float l = -(gx * lightDir.x + gy * lightDir.y);
            RGB lip = l < 0 ? RGB { 1, 1, 1 } : RGB { 0, 0, 0 };
            // The lip fades outward to nothing at 1.2 and also where the edge runs along the
            // light. With depth 1, sd 0.6 and l -0.5 the opacity is 0.5 * 0.5 * 0.22 = 0.055.
            float a = (1.0f - sd / 1.2f) * std::abs (l) * (l < 0 ? 0.22f : 0.35f) * depth;
            return px (lip, a);
        }
        float tex = (hashf ((int) (x * 2), (int) (y * 2), seed) - 0.5f) * 0.04f;
        return px (floor * (1.0f + tex), 1.0f);
    });
    // Has to follow the shading, because the opaque floor would cover it.
    innerShadow (c, p, 1.2f * depth, 2.0f * depth, 2.0f * depth, 0.75f);
}

// lensR must be above zero, since the dome, the colour blend and the glow all divide by it.
inline void paintLampHole (Canvas& c, float cx, float cy, float lensR)
{
    // black bezel ring, then a dark red lens that looks unlit
    const float ringR = lensR + 2.2f;
    juce::Path ring;
    ring.addEllipse (cx - ringR, cy - ringR, 2 * ringR, 2 * ringR);
    softShadow (c, ring, 0.6f, 1.2f, 1.5f, 0.55f);
    c.shade ({ cx - ringR - 1, cy - ringR - 1, 2 * ringR + 2, 2 * ringR + 2 }, 4, [&] (float x, float y) -> Px {
        float dx = x - cx, dy = y - cy;
        float d = std::sqrt (dx * dx + dy * dy);
        if (d > ringR)
            return {};
        float ux = d > 1e-4f ? dx / d : 0.0f, uy = d > 1e-4f ? dy / d : 0.0f;
        if (d > lensR)
        {
            float t = (d - lensR) / (ringR - lensR);
            // rounded torus ring
            float s = (t - 0.5f) * 2.2f;
            Vec3 n = Vec3 { ux * s, uy * s, 1.0f }.norm();
            RGB col = lit (blackPlastic (0.35f), n);
            // Only the outer edge is faded. The inner edge meets the lens, which is fully opaque.
            return px (col, clamp01 ((ringR - d) * 4.0f));
        }
        // lens: dome of dark red glass, a soft inner glow and a sharp highlight
        Vec3 n { dx / lensR * 0.5f, dy / lensR * 0.5f, 1.0f };
        n = n.norm();
        Material lens;
        lens.base = mix (rgb (0x3a0805), rgb (0x1a0403), d / lensR);
        lens.ambient = 0.7f; lens.diffuse = 0.5f; lens.specular = 0.9f; lens.shininess = 60.0f;
        RGB col = lit (lens, n);
        // The glow is centred 0.8 to the left of and 1.0 below the lens centre. These offsets are
        // fixed, while the spread follows lensR.
        float inner = std::exp (-((dx + 0.8f) * (dx + 0.8f) + (dy - 1.0f) * (dy - 1.0f)) / (lensR * lensR * 0.5f));
        col = col + rgb (0x5a1208) * (0.35f * inner);
        return px (col, 1.0f);
    });
}

//==============================================================================
// A slotted screw head, countersunk in the plate.
inline void paintScrew (Canvas& c, float cx, float cy, float r, std::uint32_t seed)
{
    Rng rng (seed);
    // Half a turn covers every slot direction, because the slot looks the same from both ends.
    const float slotAngle = rng.range (0.0f, pi);
    const float sx = std::cos (slotAngle), sy = std::sin (slotAngle);
    juce::Path p;
    p.addEllipse (cx - r - 1.5f, cy - r - 1.5f, 2 * r + 3, 2 * r + 3);
    // countersink ring
    c.shade ({ cx - r - 2.5f, cy - r - 2.5f, 2 * r + 5, 2 * r + 5 }, 4, [&] (float x, float y) -> Px {
        float dx = x - cx, dy = y - cy;
        float d = std::sqrt (dx * dx + dy * dy);
        if (d > r + 1.8f || d < r - 0.2f)
            return {};
        float ux = dx / std::max (d, 1e-4f), uy = dy / std::max (d, 1e-4f);
        Vec3 n = Vec3 { -ux * 0.8f, -uy * 0.8f, 1.0f }.norm();
        RGB col = lit (blackPlastic (0.1f), n) * 0.55f;
        return px (col, 0.9f);
    });
    c.shade ({ cx - r - 1, cy - r - 1, 2 * r + 2, 2 * r + 2 }, 4, [&] (float x, float y) -> Px {
        float dx = x - cx, dy = y - cy;
        float d = std::sqrt (dx * dx + dy * dy);
        if (d > r)
            return {};
        // dome
        Vec3 n = Vec3 { dx / r * 0.55f, dy / r * 0.55f, 1.0f }.norm();
        Material m;
        m.base = rgb (0x8d8a84);
        m.ambient = 0.5f; m.diffuse = 0.6f; m.specular = 0.55f; m.shininess = 22.0f;
        // Tarnish begins where the noise passes 0.45 and replaces at most 60 % of the metal
        // colour.
        float tarn = fbm (x * 0.6f, y * 0.6f, seed, 3);
        m.base = mix (m.base, rgb (0x5b5044), smooth (0.45f, 0.8f, tarn) * 0.6f);
        RGB col = lit (m, n);
        // the slot: a groove across the head
        float across = dx * -sy + dy * sx;
        float along = dx * sx + dy * sy;
        float slotW = r * 0.22f;
        // The slot stops at 92 % of the radius, leaving the rim whole. For r = 5 it is 2.2 wide
        // and 9.2 long.
        if (std::abs (across) < slotW && std::abs (along) < r * 0.92f)
        {
            float e = std::abs (across) / slotW;
            // The sign tells which side of the centre line the sample is on relative to the light.
            // The brighter wall reaches 0.5 and the other 0.16, while squaring e keeps most of the
            // floor near 0.12.
            float side = across * (-sy * lightDir.x + sx * lightDir.y) > 0 ? 0.25f : 0.08f;
            col = col * mixf (0.12f, side * 2.0f, e * e);
        }
        return px (col, clamp01 ((r - d) * 4.0f));
    });
}

//==============================================================================
// An output jack seen from above: hex nut, washer, dark socket.
inline void paintJack (Canvas& c, float cx, float cy, std::uint32_t seed)
{
    // nutR reaches the corners. The flats lie at 11.5 * cos 30 = 9.96, so the washer at 8 stays
    // within them.
    const float nutR = 11.5f, washerR = 8.0f, holeR = 4.2f;
    juce::Path hex;
    Rng rng (seed);
    // A sixth of a turn covers every distinct position of a hexagon.
    float rot = rng.range (0.0f, pi / 3.0f);
    for (int i = 0; i < 6; ++i)
    {
        float a = rot + i * pi / 3.0f;
        float px_ = cx + nutR * std::cos (a), py_ = cy + nutR * std::sin (a);
        if (i == 0) hex.startNewSubPath (px_, py_); else hex.lineTo (px_, py_);
    }
    hex.closeSubPath();
    softShadow (c, hex, 1.5f, 2.5f, 3.0f, 0.7f);
    // The mask starts on a whole pixel with 3 units to spare. For cx = 100 it spans 85 to 114 and
    // the nut ends at 111.5. Even with the rounding, at least 2 units remain on the far side.
    const int ox = (int) std::floor (cx - nutR - 3), oy = (int) std::floor (cy - nutR - 3);
    const int side = (int) std::ceil (2 * nutR + 6);
    // 4x oversampled coverage of the hexagon, so the flats stay crisp
    Mask hm = maskFromPath (hex, side * 4, side * 4,
                            juce::AffineTransform::translation ((float) -ox, (float) -oy).scaled (4.0f));
    c.shade ({ cx - nutR - 1, cy - nutR - 1, 2 * nutR + 2, 2 * nutR + 2 }, 4, [&] (float x, float y) -> Px {
        // Converts the canvas position into mask pixels, four per unit. The half pixel is taken
        // off because mask samples sit at pixel centres.
        float cover = hm.sample ((x - ox) * 4.0f - 0.5f, (y - oy) * 4.0f - 0.5f);
        if (cover <= 0.0f)
            return {};
        float dx = x - cx, dy = y - cy;
        float d = std::sqrt (dx * dx + dy * dy);
        float ux = dx / std::max (d, 1e-4f), uy = dy / std::max (d, 1e-4f);
        Material steel;
        steel.base = rgb (0x9c9a95);
        steel.ambient = 0.45f; steel.diffuse = 0.6f; steel.specular = 0.6f; steel.shininess = 18.0f;
        float grime = fbm (x * 0.5f, y * 0.5f, seed + 2, 3);
        steel.base = mix (steel.base, rgb (0x4a453e), smooth (0.4f, 0.75f, grime) * 0.55f);
        Vec3 n { 0, 0, 1 };
        RGB col;
        if (d < holeR)
        {
            float t = d / holeR;
            // Nearly black throughout, rising from 0.6 to 1.4 times the base towards the wall so
            // the hole has some depth.
            col = rgb (0x050505) * (0.6f + 0.8f * t * t);
            // the sleeve contact glints inside on the far side
            if (t > 0.7f && (ux * lightDir.x + uy * lightDir.y) < -0.3f)
                col = col + RGB { 0.25f, 0.24f, 0.22f } * (t - 0.7f) * 2.0f;
            return px (col, 1.0f);
        }
        if (d < washerR)
        {
            float t = (d - holeR) / (washerR - holeR);
            // The normal leans outward at the hole and inward at the nut, the reverse of the
            // lamp's bezel, so the washer reads as slightly hollow.
            n = Vec3 { ux * (0.5f - t) * 0.8f, uy * (0.5f - t) * 0.8f, 1.0f }.norm();
            float ring = vnoise (d * 4.0f, 0.3f, seed) - 0.5f;
            steel.base = steel.base * (1.0f + 0.12f * ring);
            col = lit (steel, n);
        }
        else
        {
            // nut flats: chamfered toward the corners
            float chamfer = smooth (nutR * 0.82f, nutR * 1.0f, d);
            n = Vec3 { ux * chamfer * 0.9f, uy * chamfer * 0.9f, 1.0f }.norm();
            col = lit (steel, n) * 0.92f;
        }
        // The hexagon's coverage becomes the opacity, which trims this radial shading to the nut's
        // straight sides.
        return px (col, cover);
    });
}

//==============================================================================
// Brushed metal plate (switch plates, title band): straight grain, bevelled edge.
inline void paintBrushedPlate (Canvas& c, const juce::Rectangle<float>& r, float corner, const RGB& base,
                               float grain, std::uint32_t seed, float bevel = 1.6f, bool shadow = true)
{
    // Drawn before the plate, which then covers all but the part outside its outline.
    if (shadow)
        paintBoxShadow (c, r, corner, 1.6f);
    c.shade (r.expanded (1.0f), 3, [&] (float x, float y) -> Px {
        float sd = sdRoundRect (x, y, r, corner);
        if (sd > 0)
            return {};
        float gx, gy;
        gradRoundRect (x, y, r, corner, gx, gy);
        Vec3 n { 0, 0, 1 };
        float in = -sd;
        if (in < bevel)
        {
            // Falls from 1 at the outline to 0 at the inner end, so this bevel runs into the flat
            // face without a crease.
            float s = 1.0f * (1.0f - in / bevel);
            n = Vec3 { gx * s, gy * s, 1.0f }.norm();
        }
        // long horizontal streaks: noise stretched along x
        float streak = vnoise (x * 0.02f, y * 1.3f, seed) * 0.6f + vnoise (x * 0.08f, y * 3.1f, seed + 1) * 0.4f;
        // Each hash cell is 4 units wide and half a unit high, adding short scratches to the long
        // streaks.
        float fine = hashf ((int) (x * 0.25f), (int) (y * 2.0f), seed + 2);
        Material m;
        // grain scales both layers together, and 0 leaves the plain base colour.
        m.base = base * (1.0f + grain * ((streak - 0.5f) * 1.6f + (fine - 0.5f) * 0.5f));
        m.ambient = 0.6f; m.diffuse = 0.5f; m.specular = 0.25f; m.shininess = 10.0f;
        RGB col = lit (m, n);
        // a broad soft sheen band, as brushed metal shows under a window light
        float sheen = std::exp (-std::pow ((x - r.getX() - r.getWidth() * 0.3f) / (r.getWidth() * 0.45f), 2.0f));
        col = col + RGB { 1, 1, 1 } * (0.05f * sheen);
        return px (col, clamp01 (-sd * 3.0f));
    });
}
} // namespace art
