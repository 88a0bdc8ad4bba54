// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>

// Isolates user preset files in a temporary home folder. ctest runs the cases as
// processes side by side: the random part keeps two from sharing a folder.
class UserHome
{
public:
    UserHome()
    {
        const char* old = std::getenv ("HOME");
        oldHome = old != nullptr ? old : "";
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tessaron-home-" + juce::String::toHexString ((juce::int64) std::random_device{}()), "");
        dir.createDirectory();
        setenv ("HOME", dir.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
    }
    ~UserHome()
    {
        setenv ("HOME", oldHome.toRawUTF8(), 1);
        dir.deleteRecursively();
    }
    juce::File dir;
    juce::String oldHome;
};

// A processor driven as a host would drive it: layout, rate, blocks.
class ProcessorFixture : public ::testing::Test
{
protected:
    void SetUp() override { fresh(); }

    // A new instance on INIT: every parameter at its default, tempo 120, empty rhythm.
    void fresh()
    {
        proc = std::make_unique<TessaronAudioProcessor>();
        proc->loadPreset (0);
    }

    // One rim shot on every step of rhythm 1 and nothing else, in "Play": each step is a hit to time.
    void rimShotOnEveryStep()
    {
        auto& seq = proc->sequencer;
        for (int slot = 0; slot < 16; ++slot)
            for (int v = 0; v < 2; ++v)
                seq.patterns[slot][v].clear();
        seq.patterns[0][0].rows[6].store (0xFFFFu);
        setParam ("mode", 0.0f);
    }

    void setParam (const juce::String& id, float plainValue)
    {
        auto* p = proc->apvts.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    // All eleven buses stereo; `auxEnabled` false disables the per-sound outputs.
    void prepare (double rate = 48000.0, int block = 512, bool auxEnabled = true, bool monoMain = false)
    {
        auto layout = proc->getBusesLayout();
        for (int i = 0; i < layout.outputBuses.size(); ++i)
            layout.outputBuses.getReference (i) = i == 0 ? (monoMain ? juce::AudioChannelSet::mono()
                                                                     : juce::AudioChannelSet::stereo())
                                                 : auxEnabled ? juce::AudioChannelSet::stereo()
                                                              : juce::AudioChannelSet::disabled();
        ASSERT_TRUE (proc->setBusesLayout (layout));
        proc->setRateAndBufferSizeDetails (rate, block);
        proc->prepareToPlay (rate, block);
    }

    // Renders numSamples in blocks; MIDI positions are relative to the start.
    juce::AudioBuffer<float> render (int numSamples, int block, const juce::MidiBuffer& midi = {})
    {
        const int channels = proc->getTotalNumOutputChannels();
        juce::AudioBuffer<float> out (channels, numSamples);
        juce::AudioBuffer<float> buf (channels, block);
        juce::MidiBuffer part;
        for (int pos = 0; pos < numSamples; pos += block)
        {
            const int n = std::min (block, numSamples - pos);
            buf.setSize (channels, n, false, false, true);
            part.clear();
            part.addEvents (midi, pos, n, -pos);
            proc->processBlock (buf, part);
            for (int c = 0; c < channels; ++c)
                out.copyFrom (c, pos, buf, c, 0, n);
        }
        return out;
    }

    static juce::MidiBuffer notes (std::initializer_list<std::pair<int, int>> noteAndPos, int velocity = 90)
    {
        juce::MidiBuffer m;
        for (auto [note, pos] : noteAndPos)
            m.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) velocity), pos);
        return m;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    std::unique_ptr<TessaronAudioProcessor> proc;
};
