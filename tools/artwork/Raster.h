// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// A small floating-point raster toolkit for the artwork: a premultiplied RGBA
// canvas, deterministic noise, blurs, per-pixel shading with supersampling and
// the glue to juce::Graphics layers (for text and vector strokes). Everything is
// a pure function of its inputs and fixed seeds, so two runs give the same bytes.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace art
{
constexpr float pi = 3.14159265358979f;

inline float clamp01 (float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
inline float mixf (float a, float b, float t) { return a + (b - a) * t; }
inline float smooth (float e0, float e1, float x)
{
    float t = clamp01 ((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// Colour, straight (not premultiplied) unless a function says otherwise.
struct RGB
{
    float r = 0, g = 0, b = 0;
    RGB operator* (float k) const { return { r * k, g * k, b * k }; }
    RGB operator+ (const RGB& o) const { return { r + o.r, g + o.g, b + o.b }; }
    RGB operator- (const RGB& o) const { return { r - o.r, g - o.g, b - o.b }; }
    RGB operator* (const RGB& o) const { return { r * o.r, g * o.g, b * o.b }; }
};
inline RGB rgb (std::uint32_t hex)
{
    return { ((hex >> 16) & 255) / 255.0f, ((hex >> 8) & 255) / 255.0f, (hex & 255) / 255.0f };
}
inline RGB mix (const RGB& a, const RGB& b, float t) { return a + (b - a) * t; }

// Premultiplied RGBA sample.
struct Px
{
    float r = 0, g = 0, b = 0, a = 0;
};
inline Px px (const RGB& c, float alpha) { return { c.r * alpha, c.g * alpha, c.b * alpha, alpha }; }
inline Px over (const Px& top, const Px& under)
{
    float k = 1.0f - top.a;
    return { top.r + under.r * k, top.g + under.g * k, top.b + under.b * k, top.a + under.a * k };
}

//==============================================================================
// Noise. Integer hashing keeps it platform independent (no library generator).
inline std::uint32_t hash32 (std::uint32_t x)
{
    x ^= x >> 16; x *= 0x7feb352dU;
    x ^= x >> 15; x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
inline std::uint32_t hash2 (int x, int y, std::uint32_t seed)
{
    return hash32 ((std::uint32_t) x * 0x8da6b343U ^ hash32 ((std::uint32_t) y * 0xd8163841U ^ hash32 (seed)));
}
inline float hashf (int x, int y, std::uint32_t seed) { return (hash2 (x, y, seed) >> 8) * (1.0f / 16777216.0f); }

// Smooth value noise in 0..1.
inline float vnoise (float x, float y, std::uint32_t seed)
{
    float fx = std::floor (x), fy = std::floor (y);
    int ix = (int) fx, iy = (int) fy;
    float tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    float a = hashf (ix, iy, seed), b = hashf (ix + 1, iy, seed);
    float c = hashf (ix, iy + 1, seed), d = hashf (ix + 1, iy + 1, seed);
    return mixf (mixf (a, b, tx), mixf (c, d, tx), ty);
}
// Fractal noise in roughly 0..1, mean 0.5.
inline float fbm (float x, float y, std::uint32_t seed, int octaves = 4)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o)
    {
        sum += vnoise (x, y, seed + (std::uint32_t) o * 101u) * amp;
        norm += amp;
        x = x * 2.03f + 17.1f;
        y = y * 2.03f + 5.3f;
        amp *= 0.5f;
    }
    return sum / norm;
}

// A deterministic stream of random numbers for placing things (scratches, specks).
class Rng
{
public:
    explicit Rng (std::uint32_t seed) : state (hash32 (seed ^ 0x9e3779b9U)) {}
    std::uint32_t next() { state = hash32 (state + 0x6d2b79f5U); return state; }
    float uni() { return (next() >> 8) * (1.0f / 16777216.0f); }
    float range (float a, float b) { return a + (b - a) * uni(); }
    float sym() { return uni() * 2.0f - 1.0f; }

private:
    std::uint32_t state;
};

//==============================================================================
// A single-channel float mask, used for soft shadows and wear.
struct Mask
{
    int w = 0, h = 0;
    std::vector<float> v;
    Mask() = default;
    Mask (int width, int height) : w (width), h (height), v ((size_t) width * height, 0.0f) {}
    float& at (int x, int y) { return v[(size_t) y * w + x]; }
    float get (int x, int y) const
    {
        x = std::clamp (x, 0, w - 1);
        y = std::clamp (y, 0, h - 1);
        return v[(size_t) y * w + x];
    }
    // Bilinear sample with zero outside.
    float sample (float x, float y) const
    {
        float fx = std::floor (x), fy = std::floor (y);
        int ix = (int) fx, iy = (int) fy;
        float tx = x - fx, ty = y - fy;
        auto g = [this] (int px, int py) { return (px < 0 || py < 0 || px >= w || py >= h) ? 0.0f : v[(size_t) py * w + px]; };
        return mixf (mixf (g (ix, iy), g (ix + 1, iy), tx), mixf (g (ix, iy + 1), g (ix + 1, iy + 1), tx), ty);
    }
};

// Three box passes approximate a gaussian of sigma ~ radius * 0.58 * sqrt(3).
inline void boxBlur (Mask& m, float radius)
{
    if (radius <= 0.0f || m.w == 0 || m.h == 0)
        return;
    int r = std::max (1, (int) std::lround (radius / 1.7f));
    std::vector<float> tmp (std::max (m.w, m.h));
    for (int pass = 0; pass < 3; ++pass)
    {
        for (int y = 0; y < m.h; ++y)
        {
            float* row = &m.v[(size_t) y * m.w];
            for (int x = 0; x < m.w; ++x) tmp[x] = row[x];
            float acc = 0;
            for (int k = -r; k <= r; ++k) acc += (k < 0 || k >= m.w) ? 0.0f : tmp[k];
            for (int x = 0; x < m.w; ++x)
            {
                row[x] = acc / (2 * r + 1);
                int add = x + r + 1, sub = x - r;
                acc += (add < m.w ? tmp[add] : 0.0f) - (sub >= 0 ? tmp[sub] : 0.0f);
            }
        }
        for (int x = 0; x < m.w; ++x)
        {
            for (int y = 0; y < m.h; ++y) tmp[y] = m.v[(size_t) y * m.w + x];
            float acc = 0;
            for (int k = -r; k <= r; ++k) acc += (k < 0 || k >= m.h) ? 0.0f : tmp[k];
            for (int y = 0; y < m.h; ++y)
            {
                m.v[(size_t) y * m.w + x] = acc / (2 * r + 1);
                int add = y + r + 1, sub = y - r;
                acc += (add < m.h ? tmp[add] : 0.0f) - (sub >= 0 ? tmp[sub] : 0.0f);
            }
        }
    }
}

// Renders a path into a mask with JUCE's anti-aliased rasteriser.
inline Mask maskFromPath (const juce::Path& p, int w, int h, const juce::AffineTransform& t = {})
{
    juce::Image img (juce::Image::SingleChannel, w, h, true);
    {
        juce::Graphics g (img);
        g.setColour (juce::Colours::white);
        g.fillPath (p, t);
    }
    Mask m (w, h);
    juce::Image::BitmapData bd (img, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.at (x, y) = bd.getPixelPointer (x, y)[0] / 255.0f;
    return m;
}

//==============================================================================
// Premultiplied RGBA float canvas. Painters work in panel units (one unit is
// one pixel of the 1x picture); a canvas of scale 2 has four pixels per unit
// and paints the same picture at twice the size. Pixel-level operations
// (blend, modify, paintMask, composite, toImage) address pixels.
class Canvas
{
public:
    int w, h;    // pixels
    float k;     // pixels per unit
    std::vector<Px> p;

    Canvas (int unitsW, int unitsH, int scale = 1)
        : w (unitsW * scale), h (unitsH * scale), k ((float) scale), p ((size_t) w * h) {}

    // From panel units to this canvas's pixels, for juce::Graphics layers.
    juce::AffineTransform units() const { return juce::AffineTransform::scale (k); }

    Px& at (int x, int y) { return p[(size_t) y * w + x]; }
    const Px& at (int x, int y) const { return p[(size_t) y * w + x]; }
    bool inside (int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }

    void fill (const RGB& c, float a = 1.0f)
    {
        for (auto& q : p) q = px (c, a);
    }

    void blend (int x, int y, const Px& top)
    {
        if (inside (x, y))
            at (x, y) = over (top, at (x, y));
    }

    // Shades every pixel of the area: fn(x, y) gets sample positions in panel
    // units and returns a premultiplied sample. ss x ss samples per unit square:
    // a larger canvas takes fewer per pixel, so the cost per unit stays put.
    template <typename Fn>
    void shade (juce::Rectangle<float> area, int ss, Fn&& fn)
    {
        auto a = (area * k).getSmallestIntegerContainer().getIntersection ({ 0, 0, w, h });
        ss = std::max (1, (int) std::lround ((float) ss / k));
        const float inv = 1.0f / (float) (ss * ss);
        for (int y = a.getY(); y < a.getBottom(); ++y)
            for (int x = a.getX(); x < a.getRight(); ++x)
            {
                Px acc;
                for (int sy = 0; sy < ss; ++sy)
                    for (int sx = 0; sx < ss; ++sx)
                    {
                        Px s = fn ((x + (sx + 0.5f) / ss) / k, (y + (sy + 0.5f) / ss) / k);
                        acc.r += s.r; acc.g += s.g; acc.b += s.b; acc.a += s.a;
                    }
                acc.r *= inv; acc.g *= inv; acc.b *= inv; acc.a *= inv;
                if (acc.a > 0.0f || acc.r != 0.0f || acc.g != 0.0f || acc.b != 0.0f)
                    at (x, y) = over (acc, at (x, y));
            }
    }

    // Rewrites pixels in place: fn(x, y, Px&) for every pixel of the area (in pixels).
    template <typename Fn>
    void modify (juce::Rectangle<int> area, Fn&& fn)
    {
        auto a = area.getIntersection ({ 0, 0, w, h });
        for (int y = a.getY(); y < a.getBottom(); ++y)
            for (int x = a.getX(); x < a.getRight(); ++x)
                fn (x, y, at (x, y));
    }

    // Paints a colour through a mask placed at (ox, oy).
    void paintMask (const Mask& m, int ox, int oy, const RGB& c, float opacity)
    {
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < m.w; ++x)
            {
                float a = m.v[(size_t) y * m.w + x] * opacity;
                if (a > 0.0005f)
                    blend (ox + x, oy + y, px (c, std::min (1.0f, a)));
            }
    }

    // Composites a premultiplied juce ARGB image drawn in canvas coordinates.
    void composite (const juce::Image& img, float opacity = 1.0f, int ox = 0, int oy = 0)
    {
        juce::Image::BitmapData bd (img, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
            {
                auto c = bd.getPixelColour (x, y); // unpremultiplied
                float a = c.getFloatAlpha() * opacity;
                if (a <= 0.0f)
                    continue;
                blend (ox + x, oy + y, px ({ c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue() }, a));
            }
    }

    // Converts to a juce image, with a deterministic sub-LSB dither so smooth
    // gradients do not band.
    juce::Image toImage (bool withAlpha, std::uint32_t ditherSeed) const
    {
        juce::Image img (withAlpha ? juce::Image::ARGB : juce::Image::RGB, w, h, true);
        juce::Image::BitmapData bd (img, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const Px& q = at (x, y);
                float a = clamp01 (q.a);
                float d = (hashf (x, y, ditherSeed) - 0.5f) / 255.0f;
                auto chan = [&] (float v) {
                    float s = withAlpha ? (a > 0 ? v / a : 0.0f) : v;
                    return (juce::uint8) std::lround (clamp01 (s + d) * 255.0f);
                };
                auto A = (juce::uint8) std::lround (a * 255.0f);
                if (! withAlpha)
                    A = 255;
                bd.setPixelColour (x, y, juce::Colour (chan (q.r), chan (q.g), chan (q.b), A));
            }
        return img;
    }
};

// A transparent ARGB layer the size of the canvas for juce::Graphics drawing;
// draw into it through Canvas::units() to work in panel units.
inline juce::Image makeLayer (const Canvas& c) { return juce::Image (juce::Image::ARGB, c.w, c.h, true); }

// Soft shadow of a path (in units): blurred, offset, painted black (or any colour).
inline void softShadow (Canvas& c, const juce::Path& path, float dx, float dy, float blur, float opacity,
                        RGB colour = { 0, 0, 0 })
{
    auto b = (path.getBounds().expanded (blur * 2.5f + 2.0f).translated (dx, dy) * c.k).getSmallestIntegerContainer();
    b = b.getIntersection ({ 0, 0, c.w, c.h });
    if (b.isEmpty())
        return;
    Mask m = maskFromPath (path, b.getWidth(), b.getHeight(),
                           juce::AffineTransform::translation (dx, dy).scaled (c.k).translated ((float) -b.getX(), (float) -b.getY()));
    boxBlur (m, blur * c.k);
    c.paintMask (m, b.getX(), b.getY(), colour, opacity);
}

// Inner shadow: darkens the inside of a path along its upper-left rim, as a
// recess lit from above-left looks.
inline void innerShadow (Canvas& c, const juce::Path& path, float dx, float dy, float blur, float opacity)
{
    auto b = (path.getBounds().expanded (2.0f) * c.k).getSmallestIntegerContainer().getIntersection ({ 0, 0, c.w, c.h });
    if (b.isEmpty())
        return;
    int pad = (int) std::ceil ((blur * 2.5f + std::max (std::abs (dx), std::abs (dy)) + 2) * c.k);
    int W = b.getWidth() + 2 * pad, H = b.getHeight() + 2 * pad;
    auto t0 = c.units().translated ((float) (pad - b.getX()), (float) (pad - b.getY()));
    Mask inside = maskFromPath (path, W, H, t0);
    Mask shifted = maskFromPath (path, W, H, juce::AffineTransform::translation (dx, dy).followedBy (t0));
    Mask sh (W, H);
    for (size_t i = 0; i < sh.v.size(); ++i)
        sh.v[i] = 1.0f - shifted.v[i];
    boxBlur (sh, blur * c.k);
    for (size_t i = 0; i < sh.v.size(); ++i)
        sh.v[i] *= inside.v[i];
    c.paintMask (sh, b.getX() - pad, b.getY() - pad, { 0, 0, 0 }, opacity);
}

//==============================================================================
// Lighting: one soft key light from the upper left, a little above the panel.
struct Vec3
{
    float x, y, z;
    Vec3 operator+ (const Vec3& o) const { return { x + o.x, y + o.y, z + o.z }; }
    Vec3 operator* (float k) const { return { x * k, y * k, z * k }; }
    float dot (const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 norm() const
    {
        float l = std::sqrt (x * x + y * y + z * z);
        return l > 0 ? Vec3 { x / l, y / l, z / l } : Vec3 { 0, 0, 1 };
    }
};
inline const Vec3 lightDir = Vec3 { -0.42f, -0.62f, 0.66f }.norm();
inline const Vec3 halfDir = (lightDir + Vec3 { 0, 0, 1 }).norm();

struct Material
{
    RGB base;
    float ambient = 0.45f, diffuse = 0.65f;
    float specular = 0.25f, shininess = 24.0f;
    RGB specColour { 1, 1, 1 };
};

inline RGB lit (const Material& m, const Vec3& n, float occlusion = 1.0f)
{
    float d = std::max (0.0f, n.dot (lightDir));
    float s = std::pow (std::max (0.0f, n.dot (halfDir)), m.shininess) * m.specular;
    return m.base * ((m.ambient + m.diffuse * d) * occlusion) + m.specColour * s;
}

// Rounded-rectangle signed distance (negative inside) and its outward gradient.
inline float sdRoundRect (float x, float y, const juce::Rectangle<float>& r, float corner)
{
    float cx = r.getCentreX(), cy = r.getCentreY();
    float hx = r.getWidth() * 0.5f - corner, hy = r.getHeight() * 0.5f - corner;
    float qx = std::abs (x - cx) - hx, qy = std::abs (y - cy) - hy;
    float ox = std::max (qx, 0.0f), oy = std::max (qy, 0.0f);
    return std::sqrt (ox * ox + oy * oy) + std::min (std::max (qx, qy), 0.0f) - corner;
}
inline void gradRoundRect (float x, float y, const juce::Rectangle<float>& r, float corner, float& gx, float& gy)
{
    const float e = 0.25f;
    gx = (sdRoundRect (x + e, y, r, corner) - sdRoundRect (x - e, y, r, corner)) / (2 * e);
    gy = (sdRoundRect (x, y + e, r, corner) - sdRoundRect (x, y - e, r, corner)) / (2 * e);
    float l = std::sqrt (gx * gx + gy * gy);
    if (l > 1e-6f) { gx /= l; gy /= l; }
}

//==============================================================================
// Text through JUCE fonts loaded from files (DejaVu, from fonts-dejavu-core), so
// the result does not depend on the machine's font configuration.
struct Fonts
{
    juce::Typeface::Ptr sansBold, serifBold;
    bool load (const juce::File& dir);
    juce::Font font (const juce::Typeface::Ptr& t, float height, float hscale = 1.0f, float kerning = 0.0f) const
    {
        juce::Font f (juce::FontOptions (t).withHeight (height));
        f.setHorizontalScale (hscale);
        f.setExtraKerningFactor (kerning);
        return f;
    }
};

// The outline of a line of text, its baseline starting at (x, y).
inline juce::Path textPath (const juce::Font& f, const juce::String& s, float x, float y)
{
    juce::GlyphArrangement ga;
    ga.addLineOfText (f, s, x, y);
    juce::Path p;
    ga.createPath (p);
    return p;
}
inline float textWidth (const juce::Font& f, const juce::String& s)
{
    juce::GlyphArrangement ga;
    ga.addLineOfText (f, s, 0, 0);
    return ga.getBoundingBox (0, -1, false).getWidth();
}
inline float capHeight (const juce::Font& f) { return textPath (f, "H", 0, 0).getBounds().getHeight(); }

// Text centred horizontally on cx with its cap height centred on cy.
inline juce::Path textCentred (const juce::Font& f, const juce::String& s, float cx, float cy)
{
    juce::Path p = textPath (f, s, 0, 0);
    auto b = p.getBounds();
    p.applyTransform (juce::AffineTransform::translation (cx - b.getCentreX(), cy + capHeight (f) * 0.5f));
    return p;
}
// Text with its cap height centred on cy, starting at x (align 0), ending at x (align 1).
inline juce::Path textAligned (const juce::Font& f, const juce::String& s, float x, float cy, float align)
{
    juce::Path p = textPath (f, s, 0, 0);
    auto b = p.getBounds();
    p.applyTransform (juce::AffineTransform::translation (x - b.getX() - b.getWidth() * align, cy + capHeight (f) * 0.5f));
    return p;
}
} // namespace art
