// SPDX-License-Identifier: AGPL-3.0-or-later
// Reading and writing user preset files (".vxpreset" XML) and the patterns
// they carry in the attribute form of a pattern.
#pragma once

#include <juce_core/juce_core.h>

#include "sequencer/Variation.h"

#include <functional>
#include <optional>

class TessaronAudioProcessor;

namespace tessaron::UserPresetFile
{
// Pattern <-> XML element attributes ("rows", "last1", "last2", "part2").
void writePattern (juce::XmlElement& element, const vx::Variation& v);
void readPattern (const juce::XmlElement& element, vx::Variation& v);

// Sound settings, routing (when the processor recalls outputs) and the four
// patterns of a preset file. A file that cannot be read sets nothing.
// Each parameter value goes to `set` (an ID and the number read, nullopt for
// one that is not a finite number); routing only with `recallOutputs`.
using ParamSetter = std::function<void (const juce::String& id, std::optional<double> value)>;
void readInto (const juce::File& file, bool recallOutputs, const ParamSetter& set, vx::Variation& basicA,
               vx::Variation& basicB, vx::Variation& fillA, vx::Variation& fillB);

// Version 0 ("VER1") or 1 ("VER2") from the file: false when the file cannot
// be parsed or has no such element (the caller then derives one).
bool readVersion (const juce::File& file, int index, vx::Variation& version);

// Writes the document to the target through a temporary file beside it that
// no scan lists (hidden, ".tmp"); false when it could not be written.
bool writeDocument (const juce::XmlElement& doc, const juce::File& target);
juce::File temporaryFor (const juce::File& target);

// The whole preset document for the machine as it stands.
std::unique_ptr<juce::XmlElement> makeDocument (const TessaronAudioProcessor& proc, const juce::String& name);
} // namespace tessaron::UserPresetFile
