// SPDX-License-Identifier: AGPL-3.0-or-later
#include "RenderOutput.h"

#include <algorithm>
#include <cmath>

namespace tessaron::render
{
bool RenderOutput::open (const juce::File& main, const juce::File& stemsDir, const juce::StringArray& stemNames,
                         double rate, bool floatSamples, juce::String& error)
{
    files.clear();
    peak = 0.0f;
    overs = 0;

    std::vector<std::pair<juce::File, int>> wanted { { main, 0 } };
    if (stemsDir != juce::File())
    {
        if (! stemsDir.createDirectory())
        {
            error = "cannot create folder " + stemsDir.getFullPathName();
            return false;
        }
        for (int g = 0; g < stemNames.size(); ++g)
            wanted.emplace_back (stemsDir.getChildFile (stemNames[g]), 2 * (g + 1));
    }

    juce::WavAudioFormat wav;
    for (const auto& [path, firstChannel] : wanted)
    {
        path.getParentDirectory().createDirectory();
        // Overwritten in place, never deleted first: the output may be a device
        // such as /dev/null, which a renderer run as root must not replace.
        auto stream = std::make_unique<juce::FileOutputStream> (path);
        if (! stream->openedOk()
            || (stream->getPosition() > 0 && (! stream->setPosition (0) || stream->truncate().failed())))
        {
            error = "cannot write " + path.getFullPathName();
            return false;
        }
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, 2, floatSamples ? 32 : 24, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot write WAV " + path.getFullPathName();
            return false;
        }
        stream.release(); // the writer owns the stream now
        files.push_back ({ path, std::move (writer), firstChannel });
    }
    return true;
}

bool RenderOutput::write (const juce::AudioBuffer<float>& block, int numSamples, juce::String& error)
{
    if (files.empty())
        return true;
    const float* left = block.getReadPointer (0);
    const float* right = block.getNumChannels() > 1 ? block.getReadPointer (1) : left;
    for (int i = 0; i < numSamples; ++i)
    {
        const float m = std::max (std::abs (left[i]), std::abs (right[i]));
        peak = std::max (peak, m);
        overs += m > 1.0f ? 1 : 0;
    }
    for (auto& f : files)
    {
        const float* chans[2] = { block.getReadPointer (f.firstChannel), block.getReadPointer (f.firstChannel + 1) };
        if (! f.writer->writeFromFloatArrays (chans, 2, numSamples))
        {
            error = "cannot write " + f.path.getFullPathName();
            return false;
        }
    }
    return true;
}

bool RenderOutput::close (juce::String& error)
{
    bool ok = true;
    for (auto& f : files)
    {
        if (! f.writer->flush() && ok)
        {
            error = "cannot write " + f.path.getFullPathName();
            ok = false;
        }
        f.writer.reset(); // writes the final header and closes the file
    }
    files.clear();
    return ok;
}

juce::String dbfsText (float magnitude)
{
    if (! (magnitude > 0.0f))
        return "-inf dBFS";
    const double db = 20.0 * std::log10 ((double) magnitude);
    return (db >= 0.0 ? "+" : "") + juce::String (db, 1) + " dBFS";
}
} // namespace tessaron::render
