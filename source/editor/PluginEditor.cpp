// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PluginEditor.h"
#include "Fonts.h"

TessaronAudioProcessorEditor::TessaronAudioProcessorEditor (TessaronAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p), panel (p), tooltip (this, 600)
{
    // Read the zoom before anything sizes the window: setting the limits
    // already resizes it, and every resize stores its own zoom.
    const int scale = juce::jlimit (40, 150, (int) audioProcessor.editorScale.load());
    tessaron::editorFonts::lendFallbackToFramework();

    addAndMakeVisible (panel);

    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio (1.5);

    setSize (scale * VxGeo::panelWidth / 100, scale * VxGeo::panelHeight / 100);
}

TessaronAudioProcessorEditor::~TessaronAudioProcessorEditor() = default;

void TessaronAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Black behind the panel. The panel is opaque, so only the pixels it
    // leaves uncovered at the window's edges need it: the whole pixels it
    // covers are left out of the fill.
    const auto covered = juce::Rectangle<float> ((float) VxGeo::panelWidth, (float) VxGeo::panelHeight)
                             .transformedBy (panel.getTransform());
    const auto left = (int) std::ceil (covered.getX()), top = (int) std::ceil (covered.getY());
    const juce::Rectangle<int> inside (left, top, (int) std::floor (covered.getRight()) - left,
                                       (int) std::floor (covered.getBottom()) - top);
    juce::Graphics::ScopedSaveState saved (g);
    if (! inside.isEmpty())
        g.excludeClipRegion (inside);
    if (! g.isClipEmpty())
        g.fillAll (juce::Colours::black);
}

void TessaronAudioProcessorEditor::paintOverChildren (juce::Graphics&)
{
    // Draws nothing: tells the renderer fallback that the window shows frames.
    rendererFallback.framePainted();
}

void TessaronAudioProcessorEditor::resized()
{
    // Only the width counts: the constrainer keeps the height in proportion.
    const float s = (float) getWidth() / (float) VxGeo::panelWidth;
    if (! juce::approximatelyEqual (panel.getTransform().mat00, s))
        panel.zoomChanged();
    panel.setTransform (juce::AffineTransform::scale (s));
    panel.setBounds (0, 0, VxGeo::panelWidth, VxGeo::panelHeight);
    audioProcessor.editorScale.store (juce::roundToInt (s * 100.0f));
}
