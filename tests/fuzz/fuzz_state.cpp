// The whole saved state, as a host hands it back from a song.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = fuzz::processor();
    p.setStateInformation (data, (int) std::min<std::size_t> (size, 1u << 30));
    fuzz::checkParameters (p);
    fuzz::checkPatterns (p);
    fuzz::checkStateFixedPoint (p);
    fuzz::checkSound (p);
    return 0;
}
