// SPDX-License-Identifier: AGPL-3.0-or-later
// For programs that never draw the panel (the renderer): no editor, no
// pictures, no faces. The processor gives no editor there, so none of the
// editor's code is linked either.
#include "editor/Assets.h"

namespace tessaron::assets
{
juce::AudioProcessorEditor* createEditor (TessaronAudioProcessor&) { return nullptr; }
Blob picture1x (int) { return {}; }
Blob picture2x (int) { return {}; }
Blob fallbackFace (bool) { return {}; }
} // namespace tessaron::assets
