// SPDX-License-Identifier: AGPL-3.0-or-later
// Cost of painting the editor: a full paint at 75 % (the opening zoom), 100 %
// and 150 %, and on a display of scale factor 2 (HiDPI) at 100 % and 150 %; a
// full paint whose display glow must be remade; the first paint after a zoom
// change and the one that makes the panel sharp once the size settles;
// decoding the 2x panel picture (once, the first time a paint
// enlarges the panel); and one 33 ms timer tick with the region repaints it
// asks for (the step row, the variation lamps and START/STOP every tick, the
// main display every eighth), on either display. "core_percent_at_30fps" is
// the share of one core (in percent) the timer's work takes at the timer's rate;
// "cache_MB" what the frame caches hold after the full paints.
#include "editor/PluginEditor.h"

#if TESSARON_HAS_BINARYDATA_2X
 #include "BinaryData2x.h"
#endif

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

// The window at a zoom, and a picture of its size in device pixels (the
// display's scale factor times the window's size) to paint into.
juce::Image canvas (float scale, float display = 1.0f)
{
    auto& editor = machine().editor;
    editor.setSize (juce::roundToInt (1536.0f * scale), juce::roundToInt (1024.0f * scale));
    return juce::Image (juce::Image::RGB, juce::roundToInt ((float) editor.getWidth() * display),
                        juce::roundToInt ((float) editor.getHeight() * display), false, juce::SoftwareImageType());
}

// As the window does it: the regions the panel asks to repaint, turned into
// whole pixels of the window and then of the display, clip the paint, which
// goes through the display's scale factor to the editor, which paints the
// panel through its zoom transform.
void paintInto (juce::Image& image, float scale, const juce::RectangleList<int>* region = nullptr, float display = 1.0f)
{
    auto& editor = machine().editor;
    juce::Graphics g (image);
    if (region != nullptr)
    {
        juce::RectangleList<int> device;
        for (auto r : *region)
            device.add (((r.toFloat() * scale).getSmallestIntegerContainer().toFloat() * display).getSmallestIntegerContainer());
        g.reduceClipRegion (device);
    }
    if (display != 1.0f)
        g.addTransform (juce::AffineTransform::scale (display));
    editor.paintEntireComponent (g, false);
}

// After a change of size: the 2x set taken over, the timer's ticks that tell
// the panel the size has settled and the photograph resampled for it (the
// window's next paint then makes the frame caches sharp at that size).
void settle (juce::Image& image, float scale, float display = 1.0f)
{
    auto& panel = machine().panel;
    paintInto (image, scale, nullptr, display); // glow caches filled, the 2x set asked for
    panel.finishArtwork2x();
    for (int i = 0; i < TessaronPanel::settleTicks; ++i)
        panel.timerCallback();
    panel.finishSharpPhoto();
    paintInto (image, scale, nullptr, display);
    paintInto (image, scale, nullptr, display);
}

void fullPaint (benchmark::State& state)
{
    const float scale = (float) state.range (0) / 100.0f;
    auto image = canvas (scale);
    settle (image, scale);
    for (auto _ : state)
    {
        paintInto (image, scale);
        benchmark::ClobberMemory();
    }
    state.counters["cache_MB"] = (double) machine().panel.frameCacheBytes() / 1.0e6;
    state.SetLabel (juce::String (state.range (0)).toStdString() + " %");
}
BENCHMARK (fullPaint)->Arg (75)->Arg (100)->Arg (150)->Unit (benchmark::kMillisecond);

void fullPaintOnScale2Display (benchmark::State& state)
{
    const float scale = (float) state.range (0) / 100.0f;
    auto image = canvas (scale, 2.0f);
    settle (image, scale, 2.0f);
    for (auto _ : state)
    {
        paintInto (image, scale, nullptr, 2.0f);
        benchmark::ClobberMemory();
    }
    state.counters["cache_MB"] = (double) machine().panel.frameCacheBytes() / 1.0e6;
    state.SetLabel (juce::String (state.range (0)).toStdString() + " % on a scale-2 display");
}
BENCHMARK (fullPaintOnScale2Display)->Arg (100)->Arg (150)->Unit (benchmark::kMillisecond);

#if TESSARON_HAS_BINARYDATA_2X
void decodePanel2x (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto image = juce::ImageFileFormat::loadFrom (BinaryData2x::panel_jpg, (size_t) BinaryData2x::panel_jpgSize);
        benchmark::DoNotOptimize (image);
    }
}
BENCHMARK (decodePanel2x)->Unit (benchmark::kMillisecond);
#endif

void fullPaintRemakingGlow (benchmark::State& state)
{
    const float scale = (float) state.range (0) / 100.0f;
    auto image = canvas (scale);
    settle (image, scale);
    auto& panel = machine().panel;
    for (auto _ : state)
    {
        panel.screenGlowKey.clear();
        panel.screenGlowSpareKey.clear();
        for (auto& text : panel.miniGlowText)
            text.clear();
        panel.forgetControlPictures();
        paintInto (image, scale);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (fullPaintRemakingGlow)->Arg (100)->Unit (benchmark::kMillisecond);

// The first paint at a new zoom, as while the window is being dragged larger:
// the backdrop of the last size is copied scaled, the moving parts are drawn
// straight (the sharp panel follows once the size settles, below).
void paintAfterZoomChange (benchmark::State& state)
{
    const float from = (float) state.range (0) / 100.0f, to = (float) state.range (1) / 100.0f;
    auto small = canvas (from);
    auto large = canvas (to);
    machine().panel.finishArtwork2x();
    bool big = false;
    for (auto _ : state)
    {
        big = ! big;
        const float scale = big ? to : from;
        machine().editor.setSize (juce::roundToInt (1536.0f * scale), juce::roundToInt (1024.0f * scale));
        paintInto (big ? large : small, scale);
        benchmark::ClobberMemory();
    }
}
// Between two zooms in percent, about 1 % apart.
BENCHMARK (paintAfterZoomChange)->Args ({ 100, 101 })->Args ({ 149, 150 })->Unit (benchmark::kMillisecond);

// The paint once a new size has settled (the timer's ticks after the last
// change) and the photograph has been resampled for it on its own thread:
// the backdrop made from it (the tempo ring and name plates drawn on) and
// every moving part drawn into its picture. Timed alone: the quick paint
// before it and the resampling (resamplePhoto, below) are not.
void paintWhenZoomSettles (benchmark::State& state)
{
    const float from = (float) state.range (0) / 100.0f, to = (float) state.range (1) / 100.0f;
    auto small = canvas (from);
    auto large = canvas (to);
    auto& m = machine();
    m.panel.finishArtwork2x();
    bool big = false;
    for (auto _ : state)
    {
        state.PauseTiming();
        big = ! big;
        const float scale = big ? to : from;
        m.editor.setSize (juce::roundToInt (1536.0f * scale), juce::roundToInt (1024.0f * scale));
        paintInto (big ? large : small, scale);
        for (int i = 0; i < TessaronPanel::settleTicks; ++i)
            m.panel.timerCallback();
        m.panel.finishSharpPhoto();
        state.ResumeTiming();
        paintInto (big ? large : small, scale);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (paintWhenZoomSettles)->Args ({ 100, 101 })->Args ({ 149, 150 })->Unit (benchmark::kMillisecond);

// The resampling of the 2x photograph for a settled size, as the panel's
// photo thread does it, off the message thread.
void resamplePhoto (benchmark::State& state)
{
    const float scale = (float) state.range (0) / 100.0f;
    auto& panel = machine().panel;
    panel.finishArtwork2x();
    const auto& photo = panel.images2x[TessaronPanel::panelImage];
    for (auto _ : state)
    {
        auto image = TessaronPanel::resampledPhoto (photo, 2.0f, scale);
        benchmark::DoNotOptimize (image);
    }
}
BENCHMARK (resamplePhoto)->Arg (101)->Arg (150)->Unit (benchmark::kMillisecond);

void timerTick (benchmark::State& state)
{
    const float scale = (float) state.range (0) / 100.0f;
    const float display = (float) state.range (1);
    auto image = canvas (scale, display);
    auto& m = machine();
    settle (image, scale, display);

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
        paintInto (image, scale, m.panel.frameCounter % 8 == 0 ? &withScreen : &everyTick, display);
        benchmark::ClobberMemory();
    }
    state.counters["core_percent_at_30fps"] =
        benchmark::Counter (1.0 / (30.0 * 100.0), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel (juce::String (state.range (0)).toStdString() + " % on a scale-" + std::to_string (state.range (1)) + " display");
}
// Zoom in percent, display scale factor.
BENCHMARK (timerTick)->Args ({ 75, 1 })->Args ({ 100, 1 })->Args ({ 150, 1 })->Args ({ 100, 2 })->Args ({ 150, 2 })
    ->Unit (benchmark::kMillisecond);
} // namespace
