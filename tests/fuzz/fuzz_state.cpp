// SPDX-License-Identifier: AGPL-3.0-or-later
// The whole saved state, as a host hands it back from a song.
#include "FuzzSupport.h"
#include "plugin/SafeXml.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = fuzz::processor();
    p.setStateInformation (data, (int) std::min<std::size_t> (size, 1u << 30));

    // Input the checks in front of the XML reader refuse changes nothing (the
    // tests hold that); the properties below were checked for the state it left.
    const char* text = nullptr;
    std::size_t length = 0;
    if (! tessaron::SafeXml::stateFrameText (data, size, text, length)
        || ! tessaron::SafeXml::isAcceptable (text, length, { tessaron::SafeXml::kMaxStateBytes }))
        return 0;
    fuzz::checkParameters (p);
    fuzz::checkPatterns (p);
    fuzz::checkStateFixedPoint (p);
    fuzz::checkSound (p);
    return 0;
}
