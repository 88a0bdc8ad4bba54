// SPDX-License-Identifier: AGPL-3.0-or-later
// The application icon: the machine reduced to its signs, drawn as vectors at
// each size rather than scaled from one picture, so the small sizes stay sharp.
// A black case, the amber display, the TEMPO knob and the four step-key
// colours (red, orange, yellow, white) with one lamp lit. Below 32 pixels the
// knob and lamp go and the keys fill the width.

#include "Artwork.h"

namespace art
{
namespace
{
juce::Colour c (std::uint32_t argb) { return juce::Colour (argb); }
} // namespace

juce::Image paintIcon (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    const float s = (float) size;
    const bool small = size < 32;
    const bool tiny = size < 24;

    // Case: a rounded square with a light upper rim and a darker base.
    const float inset = tiny ? 0.5f : s * 0.035f;
    const juce::Rectangle<float> body (inset, inset, s - 2 * inset, s - 2 * inset);
    const float corner = s * 0.17f;
    g.setGradientFill (juce::ColourGradient (c (0xff3a3734), body.getX(), body.getY(), c (0xff0c0b0a), body.getX(),
                                             body.getBottom(), false));
    g.fillRoundedRectangle (body, corner);
    if (! tiny)
    {
        g.setGradientFill (juce::ColourGradient (c (0x80ffffff), 0, body.getY(), c (0x00ffffff), 0, body.getCentreY(), false));
        g.drawRoundedRectangle (body.reduced (0.5f), corner, std::max (1.0f, s * 0.012f));
    }

    // Display: dark amber glass with three lines of glowing text.
    const juce::Rectangle<float> glass (s * 0.15f, s * 0.14f, s * 0.70f, small ? s * 0.26f : s * 0.24f);
    g.setColour (c (0xff050302));
    g.fillRoundedRectangle (glass.expanded (std::max (0.5f, s * 0.012f)), s * 0.045f);
    g.setGradientFill (juce::ColourGradient (c (0xff3a1e06), glass.getCentreX(), glass.getCentreY(), c (0xff0c0501),
                                             glass.getX(), glass.getY(), true));
    g.fillRoundedRectangle (glass, s * 0.035f);
    const juce::Colour phosphor = c (0xffff7a1e);
    const int lines = small ? 2 : 3;
    const float lineH = glass.getHeight() / (float) (lines * 2 + 1);
    const float widths[3] = { 0.78f, 0.52f, 0.66f };
    for (int i = 0; i < lines; ++i)
    {
        juce::Rectangle<float> bar (glass.getX() + glass.getWidth() * 0.1f, glass.getY() + lineH * (float) (1 + 2 * i),
                                    glass.getWidth() * 0.8f * widths[i], std::max (1.0f, lineH));
        if (! tiny)
        {
            g.setColour (phosphor.withAlpha (0.28f));
            g.fillRoundedRectangle (bar.expanded (lineH * 0.6f), lineH);
        }
        g.setColour (i == 0 ? phosphor.interpolatedWith (c (0xffffd2a8), 0.3f) : phosphor);
        g.fillRect (bar);
    }

    // TEMPO knob: a black skirt, a lighter cap and the orange pointer.
    if (! small)
    {
        const float kx = s * 0.32f, ky = s * 0.555f, kr = s * 0.115f;
        g.setColour (c (0x90000000));
        g.fillEllipse (kx - kr, ky - kr + s * 0.015f, 2 * kr, 2 * kr);
        g.setGradientFill (juce::ColourGradient (c (0xff5a5652), kx, ky - kr, c (0xff141312), kx, ky + kr, false));
        g.fillEllipse (kx - kr, ky - kr, 2 * kr, 2 * kr);
        g.setColour (c (0xff24221f));
        g.fillEllipse (kx - kr * 0.72f, ky - kr * 0.72f, kr * 1.44f, kr * 1.44f);
        const float a = juce::degreesToRadians (40.0f);
        g.setColour (c (0xfff26a12));
        g.drawLine (kx + std::sin (a) * kr * 0.3f, ky - std::cos (a) * kr * 0.3f, kx + std::sin (a) * kr * 0.95f,
                    ky - std::cos (a) * kr * 0.95f, std::max (1.5f, s * 0.03f));

        // The lamp of the step that plays, lit red with a soft halo.
        const float lx = s * 0.66f, ly = s * 0.555f, lr = s * 0.045f;
        g.setColour (c (0x50ff3010));
        g.fillEllipse (lx - lr * 2.4f, ly - lr * 2.4f, lr * 4.8f, lr * 4.8f);
        g.setColour (c (0xffff4a22));
        g.fillEllipse (lx - lr, ly - lr, 2 * lr, 2 * lr);
        g.setColour (c (0xffffc0a0));
        g.fillEllipse (lx - lr * 0.4f, ly - lr * 0.55f, lr * 0.8f, lr * 0.8f);
    }

    // Step keys: one of each colour group, as on the panel.
    const juce::Colour keys[4] = { c (0xffc8321e), c (0xffe8701a), c (0xffe8c23a), c (0xffede6d6) };
    const float left = s * 0.15f, right = s * 0.85f;
    const float gap = small ? s * 0.05f : s * 0.04f;
    const float keyW = (right - left - 3 * gap) / 4.0f;
    const float top = small ? s * 0.52f : s * 0.70f, keyH = small ? s * 0.32f : s * 0.15f;
    for (int i = 0; i < 4; ++i)
    {
        juce::Rectangle<float> key (left + (float) i * (keyW + gap), top, keyW, keyH);
        if (! tiny)
        {
            g.setColour (c (0x90000000));
            g.fillRoundedRectangle (key.translated (0, s * 0.015f), s * 0.02f);
        }
        g.setGradientFill (juce::ColourGradient (keys[i].brighter (0.25f), 0, key.getY(), keys[i].darker (0.25f), 0,
                                                 key.getBottom(), false));
        g.fillRoundedRectangle (key, tiny ? 0.5f : s * 0.02f);
    }
    return image;
}
} // namespace art
