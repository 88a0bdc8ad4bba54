// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Fonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "Assets.h"

namespace tessaron::editorFonts
{
namespace
{
juce::Font platformSans (float height) { return juce::Font (juce::FontOptions (height, juce::Font::bold)); }

juce::Font platformMono (float height)
{
    return juce::Font (juce::FontOptions (juce::Font::getDefaultMonospacedFontName(), "Bold", height));
}

// A face that resolves to nothing (no font files found, or a font
// configuration JUCE cannot read) lays text out with zero width.
bool draws (const juce::Font& font)
{
    return font.getTypefacePtr() != nullptr && juce::GlyphArrangement::getStringWidth (font, "TEMPO 120") > 1.0f;
}

juce::Typeface::Ptr embedded (bool mono)
{
    const auto face = tessaron::assets::fallbackFace (mono);
    if (! face.exists())
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (face.data, (size_t) face.size);
}

// The face a kind of lettering is set in, found once per process: the
// embedded copy when the platform's own does not draw, else the platform's.
// Holding the face spares a lookup by name for every letter the panel sets,
// and on Windows it keeps the framework's DirectWrite factory and system font
// collection alive between paints, which would otherwise be built again for
// each line of text. Null when there is nothing to hold.
const juce::Typeface::Ptr& face (bool mono)
{
    static const juce::Typeface::Ptr sans = platformSansWorks() ? platformSans (14.0f).getTypefacePtr() : embedded (false);
    static const juce::Typeface::Ptr fixed = platformMonospacedWorks() ? platformMono (14.0f).getTypefacePtr() : embedded (true);
    return mono ? fixed : sans;
}
} // namespace

bool platformSansWorks()
{
    static const bool works = draws (platformSans (14.0f));
    return works;
}

bool platformMonospacedWorks()
{
    static const bool works = draws (platformMono (14.0f));
    return works;
}

bool hasEmbeddedFallback()
{
    return tessaron::assets::fallbackFace (false).exists() && tessaron::assets::fallbackFace (true).exists();
}

void lendFallbackToFramework()
{
    if (platformSansWorks())
        return;
    if (const auto& held = face (false))
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (held);
}

juce::Font sansBold (float height)
{
    if (const auto& held = face (false))
        return juce::Font (juce::FontOptions (held).withHeight (height));
    return platformSans (height);
}

juce::Font monospacedBold (float height)
{
    if (const auto& held = face (true))
        return juce::Font (juce::FontOptions (held).withHeight (height));
    return platformMono (height);
}
} // namespace tessaron::editorFonts
