// SPDX-License-Identifier: AGPL-3.0-or-later
// The renderer's WAV files, written as the render runs: every block goes
// straight to the main file and the stems through JUCE's WAV writers, so
// memory stays the same however long the render is. Keeps the main output's
// sample peak and counts the samples that a fixed-point file clips.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace tessaron::render
{
class RenderOutput
{
public:
    // The main file from channels 0 and 1 of every block and, when stemsDir
    // is given, one stereo file per sound group from channels 2 (g + 1) and
    // 2 (g + 1) + 1. 24-bit integer samples, or 32-bit float when
    // floatSamples is set. False, with the reason, if a file cannot be made.
    bool open (const juce::File& main, const juce::File& stemsDir, const juce::StringArray& stemNames, double rate,
               bool floatSamples, juce::String& error);

    // The first numSamples samples of the block's channels.
    bool write (const juce::AudioBuffer<float>& block, int numSamples, juce::String& error);

    // Completes the files (their headers carry the final length).
    bool close (juce::String& error);

    float mainPeak() const noexcept { return peak; }
    // Sample frames of the main output above full scale; a 24-bit file
    // clips them, a float file keeps them.
    juce::int64 mainOvers() const noexcept { return overs; }

private:
    struct File
    {
        juce::File path;
        std::unique_ptr<juce::AudioFormatWriter> writer;
        int firstChannel = 0;
    };
    std::vector<File> files; // the main file first
    float peak = 0.0f;
    juce::int64 overs = 0;
};

// "-3.1 dBFS", "+0.4 dBFS", or "-inf dBFS" for silence.
juce::String dbfsText (float magnitude);
} // namespace tessaron::render
