// SPDX-License-Identifier: AGPL-3.0-or-later
// Cost of painting the editor: a full paint at 75 % (the opening zoom), 100 %
// and 150 %; a full paint whose display glow must be remade; the first paint
// after a zoom change; and one 33 ms timer tick with the region repaints it
// asks for (the step row, the variation lamps and START/STOP every tick, the
// main display every eighth). "core_percent_at_30fps" is the share of one core
// (in percent) the timer's work takes at the timer's rate.
#include "editor/PluginEditor.h"

#include <benchmark/benchmark.h>

namespace
{
struct Machine
{
    juce::ScopedJuceInitialiser_GUI gui;
    TessaronAudioProcessor processor;
    TessaronAudioProcessorEditor editor { processor };
    TessaronPanel& panel = editor.getPanel();

    Machine()
    {
        // Playing in PLAY mode: the running light moves, START/STOP blinks.
        if (auto* mode = processor.apvts.getParameter ("mode"))
            mode->setValueNotifyingHost (0.0f);
        processor.transportRunning.store (true);
        processor.sequencer.displayStep.store (0);
    }
};

Machine& machine()
{
    static Machine m;
    return m;
}

// The window at a zoom, and a picture of its size to paint into.
juce::Image canvas (float scale)
{
    auto& editor = machine().editor;
    editor.setSize (juce::roundToInt (1536.0f * scale), juce::roundToInt (1024.0f * scale));
    return juce::Image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), false, juce::SoftwareImageType());
}

// As the window does it: the regions the panel asks to repaint, turned into
// whole pixels of the window, clip the paint of the editor, which paints the
// panel through its zoom transform.
void paintInto (juce::Image& image, float scale, const juce::RectangleList<int>* region = nullptr)
{
    auto& editor = machine().editor;
    juce::Graphics g (image);
    if (region != nullptr)
    {
        juce::RectangleList<int> window;
        for (auto r : *region)
            window.add ((r.toFloat() * scale).getSmallestIntegerContainer());
        g.reduceClipRegion (window);
    }
    editor.paintEntireComponent (g, false);
}

void fullPaint (benchmark::State& state)
{
    const float scale = (float) state.range (0) / 100.0f;
    auto image = canvas (scale);
    paintInto (image, scale); // glow caches filled
    for (auto _ : state)
    {
        paintInto (image, scale);
        benchmark::ClobberMemory();
    }
    state.SetLabel (juce::String (state.range (0)).toStdString() + " %");
}
BENCHMARK (fullPaint)->Arg (75)->Arg (100)->Arg (150)->Unit (benchmark::kMillisecond);

void fullPaintRemakingGlow (benchmark::State& state)
{
    const float scale = (float) state.range (0) / 100.0f;
    auto image = canvas (scale);
    auto& panel = machine().panel;
    for (auto _ : state)
    {
        panel.screenGlowKey.clear();
        for (auto& text : panel.miniGlowText)
            text.clear();
        paintInto (image, scale);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (fullPaintRemakingGlow)->Arg (100)->Unit (benchmark::kMillisecond);

// The first paint at a new zoom, as while the window is being dragged larger:
// the photograph is resampled and the fixed layers (name plates, tempo ring,
// screen housings) are drawn afresh.
void paintAfterZoomChange (benchmark::State& state)
{
    auto small = canvas (1.0f);
    auto large = canvas (1.01f);
    bool big = false;
    for (auto _ : state)
    {
        big = ! big;
        const float scale = big ? 1.01f : 1.0f;
        machine().editor.setSize (juce::roundToInt (1536.0f * scale), juce::roundToInt (1024.0f * scale));
        paintInto (big ? large : small, scale);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (paintAfterZoomChange)->Unit (benchmark::kMillisecond);

void timerTick (benchmark::State& state)
{
    const float scale = (float) state.range (0) / 100.0f;
    auto image = canvas (scale);
    auto& m = machine();
    paintInto (image, scale);

    juce::RectangleList<int> everyTick;
    everyTick.addWithoutMerging ({ 370, 760, 930, 105 });
    everyTick.addWithoutMerging ({ 160, 710, 100, 32 });
    everyTick.addWithoutMerging ({ 140, 770, 140, 90 });
    auto withScreen = everyTick;
    withScreen.addWithoutMerging ({ 404, 83, 304, 84 });

    int step = 0;
    for (auto _ : state)
    {
        m.processor.sequencer.displayStep.store (step = (step + 1) % 16);
        m.panel.timerCallback();
        paintInto (image, scale, m.panel.frameCounter % 8 == 0 ? &withScreen : &everyTick);
        benchmark::ClobberMemory();
    }
    state.counters["core_percent_at_30fps"] =
        benchmark::Counter (1.0 / (30.0 * 100.0), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (timerTick)->Arg (75)->Arg (100)->Arg (150)->Unit (benchmark::kMillisecond);
} // namespace
