// SPDX-License-Identifier: AGPL-3.0-or-later
// Shared by the fuzz targets that drive the processor: one instance for the
// whole run in a private home folder, and the properties every input must
// leave standing. A broken property aborts, so libFuzzer keeps the input.
#pragma once

#include "plugin/PluginProcessor.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz
{
[[noreturn]] inline void broken (const char* what, const juce::String& detail = {})
{
    std::fprintf (stderr, "property broken: %s %s\n", what, detail.toRawUTF8());
    std::abort();
}

// A processor prepared for 64-sample blocks, living in a private HOME.
TessaronAudioProcessor& processor();

// Every parameter finite and inside its range.
void checkParameters (TessaronAudioProcessor&);

// Every pattern and version: lengths 1 to 16, selections in range.
void checkPatterns (TessaronAudioProcessor&);

// One block with notes: every sample finite.
void checkSound (TessaronAudioProcessor&);

juce::MemoryBlock save (TessaronAudioProcessor&);

// restore(save) then save again gives the same bytes.
void checkStateFixedPoint (TessaronAudioProcessor&);
} // namespace fuzz
