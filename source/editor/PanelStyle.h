// SPDX-License-Identifier: AGPL-3.0-or-later
// Colours and label texts shared by the panel's drawing files. Included only by
// the editor's own .cpp files; everything here is local to each of them.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace
{
const juce::Colour cream { 0xFFF0D394 };       // INSTRUMENT-SELECT label boxes
const juce::Colour ink { 0xFF1C1510 };         // lettering on the label boxes and name plates
const juce::Colour orange { 0xFFF26A12 };      // selected dial position, large knob pointers
const juce::Colour phosphor { 0xFFFF7A1E };    // display text and its glow
const juce::Colour phosphorDim { 0xFFC2560E }; // title and idle status line
const juce::Colour phosphorHot { 0xFFFFD2A8 }; // hot core blended into display text

// Dial position marks.
const juce::Colour tickIdle { 0xFFC9A35A };
const juce::Colour dialLabelIdle { 0xFFD9C08A };
const juce::Colour dialLabelLit { 0xFFFFE9B8 };
const juce::Colour caption { 0xFFF0E2C4 };

constexpr const char* instLabels[12] = { "AC", "BD", "SD", "LT", "MT", "HT", "RS", "CP", "CB", "CY", "OH", "CH" };
constexpr const char* modeLabels[3] = { "PLAY", "1st", "2nd" };
constexpr const char* fillLabels[6] = { "MAN", "16", "12", "8", "4", "2" };
constexpr const char* slideParams[5] = { "sw_LT", "sw_MT", "sw_HT", "sw_RS", "sw_CP" };

// A point at radius r along angle degrees (clockwise from straight up) around c.
inline juce::Point<float> polar (juce::Point<float> c, float r, float degrees)
{
    const float a = juce::degreesToRadians (degrees);
    return { c.x + r * std::sin (a), c.y - r * std::cos (a) };
}
} // namespace
