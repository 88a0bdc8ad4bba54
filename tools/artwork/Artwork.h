// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Entry points of the artwork generator: each painter returns a finished image
// of its listed size times `scale` (1, or 2 for the set the editor draws on
// HiDPI displays and at zooms above 100 %) and pixel format (RGB for the opaque
// pictures, ARGB for the sprites), ready for juce::PNGImageFormat.

#include "Raster.h"

namespace art
{
juce::Image paintPanel (const Fonts&, int scale);

juce::Image paintBall (int scale);
juce::Image paintPrescale (int scale);
juce::Image paintTempoRing (int scale);
juce::Image paintButtonBlank (int scale);
juce::Image paintButtonDark (int scale);
juce::Image paintPrescaleCap (int scale);
juce::Image paintOrangeKey (int scale);

// The application icon, size x size ARGB (Icon.cpp).
juce::Image paintIcon (int size);

// The panel with every control position outlined, to check art against geometry.
// With mock set, also a rough stand-in for what the editor draws over it.
juce::Image paintPreview (const juce::Image& panel, const juce::Image& tempoRing, const juce::Image& ball,
                          const juce::Image& cap, const juce::Image& orangeKey, const juce::Image& darkButton,
                          bool outlines, bool mock);
} // namespace art
