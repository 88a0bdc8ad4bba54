// SPDX-License-Identifier: AGPL-3.0-or-later
// The plug-in's editor window: the panel, scaled to the window, and the
// tooltip window. Resizable from 40 % to 150 % of the panel at its fixed
// 3:2 aspect; the zoom is remembered in the processor as a whole percentage.
#pragma once

#include "Panel.h"
#include "RendererFallback.h"

class TessaronAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int minWidth = 614, minHeight = 409;
    static constexpr int maxWidth = 2304, maxHeight = 1536;

    explicit TessaronAudioProcessorEditor (TessaronAudioProcessor&);
    ~TessaronAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    TessaronPanel& getPanel() noexcept { return panel; }

private:
    TessaronAudioProcessor& audioProcessor;
    TessaronPanel panel;
    juce::TooltipWindow tooltip;
    RendererFallback rendererFallback { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaronAudioProcessorEditor)
};
