// SPDX-License-Identifier: AGPL-3.0-or-later
// The pictures and faces of the programs that draw the panel.
#include "editor/Assets.h"
#include "editor/Panel.h"
#include "editor/PluginEditor.h"

#if TESSARON_HAS_BINARYDATA
 #include "BinaryData.h"
#endif
#if TESSARON_HAS_BINARYDATA_2X
 #include "BinaryData2x.h"
#endif

#if TESSARON_HAS_EMBEDDED_FONTS
namespace tessaron::editorFontData
{
// Generated at build time from the committed faces (see EmbeddedFonts.cmake).
extern const unsigned char sansBold[];
// The explicit extern matters: a const at namespace scope otherwise has internal linkage, and
// these declarations would not refer to the generated definitions.
extern const int sansBoldSize;
extern const unsigned char monoBold[];
// The arrays are declared without a bound, so sizeof cannot be used on them here; each length has
// to come from its own constant.
extern const int monoBoldSize;
} // namespace tessaron::editorFontData
#endif

namespace tessaron::assets
{
// The editor is made with new and handed back as a raw pointer, so whoever receives it has to
// delete it.
juce::AudioProcessorEditor* createEditor (TessaronAudioProcessor& processor)
{
    return new TessaronAudioProcessorEditor (processor);
}

Blob picture1x (int slot)
{
#if TESSARON_HAS_BINARYDATA
    namespace B = BinaryData;
    switch (slot)
    {
        case TessaronPanel::panelImage:       return { B::panel_png, B::panel_pngSize };
        case TessaronPanel::ballImage:        return { B::ball_png, B::ball_pngSize };
        case TessaronPanel::prescaleImage:    return { B::prescale_png, B::prescale_pngSize };
        case TessaronPanel::prescaleCapImage: return { B::prescale_cap_png, B::prescale_cap_pngSize };
        case TessaronPanel::tempoRingImage:   return { B::tempo_ring_png, B::tempo_ring_pngSize };
        case TessaronPanel::blankButtonImage: return { B::button_blank_png, B::button_blank_pngSize };
        case TessaronPanel::darkButtonImage:  return { B::button_dark_png, B::button_dark_pngSize };
        case TessaronPanel::orangeKeyImage:   return { B::orange_key_png, B::orange_key_pngSize };
        // An unlisted slot leaves the switch and reaches the same empty result as a build without
        // the picture data.
        default: break;
    }
#endif
    (void) slot;
    return {};
}

// Covers fewer slots than picture1x: prescaleImage and blankButtonImage have no case here, so they
// give an empty Blob even when the 2x data is built in. A caller has to handle that for each slot.
Blob picture2x (int slot)
{
#if TESSARON_HAS_BINARYDATA_2X
    namespace B = BinaryData2x;
    switch (slot)
    {
        // The panel is a JPEG here but a PNG in picture1x, so decoding must not assume one format
        // for both sizes.
        case TessaronPanel::panelImage:       return { B::panel_jpg, B::panel_jpgSize };
        // The symbol has the same name as in picture1x; only the alias B selects the 2x data.
        case TessaronPanel::ballImage:        return { B::ball_png, B::ball_pngSize };
        case TessaronPanel::prescaleCapImage: return { B::prescale_cap_png, B::prescale_cap_pngSize };
        case TessaronPanel::tempoRingImage:   return { B::tempo_ring_png, B::tempo_ring_pngSize };
        case TessaronPanel::darkButtonImage:  return { B::button_dark_png, B::button_dark_pngSize };
        case TessaronPanel::orangeKeyImage:   return { B::orange_key_png, B::orange_key_pngSize };
        default: break;
    }
#endif
    (void) slot;
    return {};
}

Blob fallbackFace (bool mono)
{
#if TESSARON_HAS_EMBEDDED_FONTS
    namespace F = tessaron::editorFontData;
    // Each array must stay paired with its own size constant, as nothing checks that they match.
    return mono ? Blob { F::monoBold, F::monoBoldSize } : Blob { F::sansBold, F::sansBoldSize };
#else
    (void) mono;
    return {};
#endif
}
} // namespace tessaron::assets
