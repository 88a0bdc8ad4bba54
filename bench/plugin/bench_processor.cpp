// SPDX-License-Identifier: AGPL-3.0-or-later
// The processor's audio callback as a host calls it: 48 kHz, 64-sample
// blocks. Reported as a multiple of real time ("x_realtime").
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

struct Rig
{
    Rig()
    {
        proc.loadPreset (0);
        auto layout = proc.getBusesLayout();
        for (auto& set : layout.outputBuses)
            set = juce::AudioChannelSet::stereo();
        proc.setBusesLayout (layout);
        proc.setRateAndBufferSizeDetails (kRate, kBlock);
        proc.prepareToPlay (kRate, kBlock);
        buffer.setSize (proc.getTotalNumOutputChannels(), kBlock);
    }
    juce::ScopedJuceInitialiser_GUI init;
    TessaronAudioProcessor proc;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

void report (benchmark::State& state)
{
    state.counters["x_realtime"] = benchmark::Counter ((double) kBlock / kRate * (double) state.iterations(),
                                                       benchmark::Counter::kIsRate);
}

void ProcessBlockIdle (benchmark::State& state)
{
    Rig rig;
    for (auto _ : state)
    {
        rig.proc.processBlock (rig.buffer, rig.midi);
        benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
    }
    report (state);
}
BENCHMARK (ProcessBlockIdle);

// Idle again after a sound: one hit of the note given, then ten seconds of
// silence (four times the longest tail) before the timing starts.
void ProcessBlockIdleAfterSound (benchmark::State& state)
{
    Rig rig;
    rig.midi.addEvent (juce::MidiMessage::noteOn (10, (int) state.range (0), (juce::uint8) 127), 0);
    float peak = 0.0f;
    for (int pos = 0; pos < (int) (10.0 * kRate); pos += kBlock)
    {
        rig.proc.processBlock (rig.buffer, rig.midi);
        rig.midi.clear();
        if (pos < (int) kRate)
            peak = std::max (peak, rig.buffer.getMagnitude (0, 0, kBlock));
    }
    if (peak == 0.0f)
        state.SkipWithError ("the hit played silence");
    for (auto _ : state)
    {
        rig.proc.processBlock (rig.buffer, rig.midi);
        benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
    }
    report (state);
}
BENCHMARK (ProcessBlockIdleAfterSound)->Arg (36)->ArgName ("note");

// A factory rhythm playing on the internal clock, every voice it uses sounding.
void ProcessBlockPlayingRhythm (benchmark::State& state)
{
    Rig rig;
    rig.proc.loadPreset ((int) state.range (0));
    rig.proc.startStopRequest = true;
    for (auto _ : state)
    {
        rig.proc.processBlock (rig.buffer, rig.midi);
        benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
    }
    report (state);
}
BENCHMARK (ProcessBlockPlayingRhythm)->Arg (1)->Arg (243);

// All eleven voices retriggered every 4096 samples, so none ends.
void ProcessBlockFullKit (benchmark::State& state)
{
    Rig rig;
    const int notes[] = { 36, 38, 41, 45, 48, 37, 39, 56, 49, 46, 42 };
    long samples = 0;
    for (auto _ : state)
    {
        rig.midi.clear();
        if (samples % 4096 == 0)
            for (int n : notes)
                rig.midi.addEvent (juce::MidiMessage::noteOn (10, n, (juce::uint8) 100), 0);
        rig.proc.processBlock (rig.buffer, rig.midi);
        benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
        samples += kBlock;
    }
    report (state);
}
BENCHMARK (ProcessBlockFullKit);
} // namespace
