// SPDX-License-Identifier: AGPL-3.0-or-later
// Parameter IDs and the routing groups shared by processor, kit, presets and panel.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tessaron
{
constexpr int kNumGroups = 10;   // per-sound outputs
constexpr int kNumParameters = 66;

// Name of sound group g (0..9): its own output bus and its routing parameters.
juce::String auxName (int group);

juce::String outParamId (int group);
juce::String muteParamId (int group);
} // namespace tessaron
