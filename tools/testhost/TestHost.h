// SPDX-License-Identifier: AGPL-3.0-or-later
// A minimal VST3 host: loads a built .vst3 bundle through the framework's VST3
// hosting, exactly as a DAW would, so tests see what a DAW sees.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace testhost
{
// Describes the plug-ins in the bundle (a DAW's scan).
juce::OwnedArray<juce::PluginDescription> scan (const juce::File& bundle);

// Loads the first plug-in of the bundle; nullptr and a message on failure.
std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle, double sampleRate, int blockSize,
                                                 juce::String& error);

// Sets every output bus to stereo and enabled (or only the main one) and prepares.
bool prepareAllOutputs (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize, bool auxEnabled = true);

// Plays `numBlocks` blocks, with the MIDI events given (sample positions
// relative to the start of the render), collecting all output channels.
juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, int numSamples, int blockSize,
                                 const juce::MidiBuffer& midi);
} // namespace testhost
