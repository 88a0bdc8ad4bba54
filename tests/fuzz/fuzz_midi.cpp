// SPDX-License-Identifier: AGPL-3.0-or-later
// The renderer's MIDI reading and the length it takes from a file.
#include "MidiInput.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::MidiMessageSequence seq;
    double end = -1.0;
    juce::String error;
    if (! tessaron::render::readMidi (data, size, seq, end, error))
    {
        if (error.isEmpty() || error.containsChar ('\n') || seq.getNumEvents() != 0)
            std::abort(); // a refusal is one line and leaves nothing
        return 0;
    }
    double last = 0.0;
    for (const auto* e : seq)
    {
        const double t = e->message.getTimeStamp();
        if (! std::isfinite (t) || t < 0.0 || t < last || t > end)
            std::abort(); // times finite, sorted, within the end
        last = t;
    }
    int samples = -1;
    if (tessaron::render::renderLength ({ -1.0, -1.0, 120.0, end, 2.5 }, 768000.0, samples, error))
    {
        if (samples < 0 || end + 2.5 > tessaron::render::kMaxSeconds + 1e-9)
            std::abort();
    }
    else if (end + 2.5 <= tessaron::render::kMaxSeconds && std::round ((end + 2.5) * 768000.0) <= (double) INT_MAX)
        std::abort(); // refused a length it can render
    return 0;
}
