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
    // floatSamples is set. False, with the reason, if a file cannot be made;
    // then no file has been touched (every file is opened before any is
    // cut, and one made new is removed again).
    bool open (const juce::File& main, const juce::File& stemsDir, const juce::StringArray& stemNames, double rate,
               bool floatSamples, juce::String& error);

    // The first numSamples samples of the block's channels.
    bool write (const juce::AudioBuffer<float>& block, int numSamples, juce::String& error);

    // Completes the files (their headers carry the final length). False, with
    // the reason, when any byte of any file could not be written (a full
    // disk, a file size limit).
    bool close (juce::String& error);

    // After a failed write or close: removes the incomplete files, which
    // would otherwise look like complete renders.
    void discard();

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
        std::shared_ptr<bool> failed; // set by the file's stream when a write did not go through
    };
    std::vector<File> files; // the main file first
    float peak = 0.0f;
    juce::int64 overs = 0;
};

// "-3.1 dBFS", "+0.4 dBFS", or "-inf dBFS" for silence.
juce::String dbfsText (float magnitude);
} // namespace tessaron::render
