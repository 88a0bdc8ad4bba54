// SPDX-License-Identifier: AGPL-3.0-or-later
// The factory rhythm bank: 400 rhythms in 20 styles, built into the plug-in.
// The rhythms are written as text in presets/bank/*.txt; tools/bankgen turns
// them into the table in KitPresetsData.cpp. Plain C++17 without the framework,
// so the engine tests read the bank as it ships.
#pragma once

#include <cstdint>

namespace vx
{

// One factory rhythm. A rhythm's position in kitPresets, counted from 1, is its
// preset number.
struct KitPreset
{
    const char* name;           // unique in the bank
    const char* style;          // the 20 rhythms of a style are consecutive
    float tempo;                // BPM, a whole number
    std::int32_t prescale;      // choice index of "prescale": 2 = 1/16, 3 = 1/8 triplet
    std::int32_t length;        // last step of basic A and B: 16, or 12 for three-beat rhythms
    std::uint32_t rowsA[12];    // basic variation A, one row per instrument in panel order
    std::uint32_t rowsB[12];    // basic variation B
    std::uint32_t rowsFill[12]; // the intro/fill-in pattern
    std::int32_t fillLength;    // last step of the fill-in, always equal to length
    const char* overrides;      // "id=value;id=value" in parameter units, or ""
};

constexpr int kNumKitPresets = 400;
constexpr int kNumKitStyles = 20;
constexpr int kKitPresetsPerStyle = 20;

extern const KitPreset kitPresets[kNumKitPresets];

} // namespace vx
