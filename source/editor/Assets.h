// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The editor and the bytes it draws from: the panel pictures of both resource
// tables and the fallback faces, reached through these functions alone:
// tessaron_core defines them in Assets.cpp beside the tables, while the
// renderer, which never opens the editor, links tessaron_core_headless with
// NoAssets.cpp and carries neither the editor, nor the pictures, nor the faces.

namespace juce { class AudioProcessorEditor; }
class TessaronAudioProcessor;

namespace tessaron::assets
{
// The processor's editor; null in a program without one.
juce::AudioProcessorEditor* createEditor (TessaronAudioProcessor&);

struct Blob
{
    const void* data = nullptr;
    int size = 0;
    bool exists() const { return data != nullptr && size > 0; }
};

// Slots in the panel's order (TessaronPanel::ImageSlot): panel, ball,
// pre-scale, pre-scale cap, tempo ring, blank button, dark button, orange key.
Blob picture1x (int slot);
// The twice-size picture of a slot, or nothing for a slot the panel never
// draws enlarged (the blank button and the pre-scale switch).
Blob picture2x (int slot);
// The embedded DejaVu Sans Bold or DejaVu Sans Mono Bold, or nothing.
Blob fallbackFace (bool mono);
} // namespace tessaron::assets
