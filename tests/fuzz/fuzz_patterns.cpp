// SPDX-License-Identifier: AGPL-3.0-or-later
// The pattern blob alone: the input as the decoded blob (first byte even) or
// as the "patterns" attribute's text itself (odd), inside a sound state.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    auto& p = fuzz::processor();
    juce::XmlElement xml ("Tessaron");
    if ((data[0] & 1) == 0)
        xml.setAttribute ("patterns", juce::MemoryBlock (data + 1, size - 1).toBase64Encoding());
    else
        xml.setAttribute ("patterns", juce::String::fromUTF8 (reinterpret_cast<const char*> (data + 1), (int) size - 1));
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (xml, state);
    p.setStateInformation (state.getData(), (int) state.getSize());
    fuzz::checkPatterns (p);
    fuzz::checkStateFixedPoint (p);
    return 0;
}
