// SPDX-License-Identifier: AGPL-3.0-or-later
#include "TestHost.h"

namespace testhost
{
juce::OwnedArray<juce::PluginDescription> scan (const juce::File& bundle)
{
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat format;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    return found;
}

// Scans the bundle anew on every call and takes the first description found; an empty scan returns
// before anything is instantiated.
std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle, double sampleRate, int blockSize,
                                                 juce::String& error)
{
    auto found = scan (bundle);
    if (found.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }
    juce::VST3PluginFormat format;
    auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    return instance;
}

// The result only says whether the plug-in accepted the layout: it is prepared either way, so a
// caller that needs the aux outputs must check it.
bool prepareAllOutputs (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize, bool auxEnabled)
{
    auto layout = plugin.getBusesLayout();
    // Bus 0 stays stereo whatever auxEnabled says.
    for (int i = 0; i < layout.outputBuses.size(); ++i)
        layout.outputBuses.getReference (i) = (i == 0 || auxEnabled) ? juce::AudioChannelSet::stereo()
                                                                     : juce::AudioChannelSet::disabled();
    const bool ok = plugin.setBusesLayout (layout);
    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
    return ok;
}

// Expects a prepared plug-in and a blockSize above 0, since pos advances by it.
juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, int numSamples, int blockSize,
                                 const juce::MidiBuffer& midi)
{
    const int channels = plugin.getTotalNumOutputChannels();
    juce::AudioBuffer<float> out (channels, numSamples);
    out.clear();
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer blockMidi;
    for (int pos = 0; pos < numSamples; pos += blockSize)
    {
        // The last block may be short: 1000 samples at 512 run as 512 and 488.
        const int n = std::min (blockSize, numSamples - pos);
        // The final true keeps the existing allocation when the block shrinks.
        block.setSize (channels, n, false, false, true);
        // Wipes the previous block's output, which the plug-in would otherwise receive as input.
        block.clear();
        blockMidi.clear();
        // Shifts events to block-relative positions: one at 700 lands at 188 in the block starting
        // at 512.
        blockMidi.addEvents (midi, pos, n, -pos);
        plugin.processBlock (block, blockMidi);
        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, pos, block, c, 0, n);
    }
    return out;
}
} // namespace testhost
