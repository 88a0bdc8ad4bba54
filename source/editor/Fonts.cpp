// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Fonts.h"

#if TESSARON_HAS_EMBEDDED_FONTS
namespace tessaron::editorFontData
{
// Generated at build time from the DejaVu fonts (see EmbeddedFonts.cmake).
extern const unsigned char sansBold[];
extern const int sansBoldSize;
extern const unsigned char monoBold[];
extern const int monoBoldSize;
} // namespace tessaron::editorFontData
#endif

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
#if TESSARON_HAS_EMBEDDED_FONTS
    namespace data = tessaron::editorFontData;
    return mono ? juce::Typeface::createSystemTypefaceFor (data::monoBold, (size_t) data::monoBoldSize)
                : juce::Typeface::createSystemTypefaceFor (data::sansBold, (size_t) data::sansBoldSize);
#else
    juce::ignoreUnused (mono);
    return nullptr;
#endif
}

// The fallback face of a kind, or null when the platform's own works (or
// there is nothing to fall back to). Decided once per process.
const juce::Typeface::Ptr& fallback (bool mono)
{
    static const juce::Typeface::Ptr sans = platformSansWorks() ? nullptr : embedded (false);
    static const juce::Typeface::Ptr fixed = platformMonospacedWorks() ? nullptr : embedded (true);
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
#if TESSARON_HAS_EMBEDDED_FONTS
    return true;
#else
    return false;
#endif
}

juce::Font sansBold (float height)
{
    if (const auto& face = fallback (false))
        return juce::Font (juce::FontOptions (face).withHeight (height));
    return platformSans (height);
}

juce::Font monospacedBold (float height)
{
    if (const auto& face = fallback (true))
        return juce::Font (juce::FontOptions (face).withHeight (height));
    return platformMono (height);
}
} // namespace tessaron::editorFonts
