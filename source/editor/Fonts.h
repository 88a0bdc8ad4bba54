// SPDX-License-Identifier: AGPL-3.0-or-later
// The two typefaces of the panel: bold sans-serif for the printed lettering
// and bold monospaced for the display screens. Both are the platform's
// defaults; a desktop where either cannot be found gets the copy of DejaVu
// built into the plug-in (when the build embedded one), so text never
// silently disappears.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tessaron::editorFonts
{
juce::Font sansBold (float height);
juce::Font monospacedBold (float height);

// Whether the platform's default typeface of that kind draws text here.
bool platformSansWorks();
bool platformMonospacedWorks();
// Whether this build carries the embedded fallback faces.
bool hasEmbeddedFallback();
// Where the embedded sans-serif stands in for the platform's, the
// framework's own lettering (menus, tooltips, dialogs, the app's title bar)
// is set in it too rather than in a face that does not draw. Message thread.
void lendFallbackToFramework();
} // namespace tessaron::editorFonts
