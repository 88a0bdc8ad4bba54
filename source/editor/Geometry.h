// SPDX-License-Identifier: AGPL-3.0-or-later
// Where every control sits on the front panel, in panel units: one unit is one
// pixel of the 1536 x 1024 panel photograph, origin top-left, y down. Knob
// angles are degrees clockwise from straight up. The photograph is painted to
// these numbers, so they change only together with the artwork.
#pragma once

namespace VxGeo
{
constexpr int panelWidth = 1536;
constexpr int panelHeight = 1024;

enum KnobStyle { levelKnob = 0, smallKnob = 1, largeKnob = 2 };

struct Knob
{
    const char* name;
    int x, y;      // centre
    int radius;
    int style;     // KnobStyle
    float angleMin, angleMax;
    int steps;     // 0 continuous, else the number of detents
};

// The index of a knob in this table is its knob index throughout the editor.
inline constexpr Knob knobs[] = {
    { "AC_level",   457, 232, 15, levelKnob, -135.0f, 135.0f, 0 },
    { "BD_level",   542, 232, 15, levelKnob, -135.0f, 135.0f, 0 },
    { "SD_level",   626, 232, 15, levelKnob, -135.0f, 135.0f, 0 },
    { "LT_level",   710, 232, 15, levelKnob, -135.0f, 135.0f, 0 },
    { "MT_level",   796, 232, 15, levelKnob, -135.0f, 135.0f, 0 },
    { "HT_level",   881, 231, 15, levelKnob, -135.0f, 135.0f, 0 },
    { "RS_level",   966, 231, 15, levelKnob, -135.0f, 135.0f, 0 },
    { "CP_level",  1050, 231, 15, levelKnob, -135.0f, 135.0f, 0 },
    { "CB_level",  1133, 231, 15, levelKnob, -135.0f, 135.0f, 0 },
    { "CY_level",  1216, 231, 15, levelKnob, -135.0f, 135.0f, 0 },
    { "OH_level",  1300, 231, 15, levelKnob, -135.0f, 135.0f, 0 },
    { "CH_level",  1385, 231, 15, levelKnob, -135.0f, 135.0f, 0 },
    { "BD_tone",    542, 323, 13, smallKnob, -135.0f, 135.0f, 0 },
    { "BD_decay",   542, 406, 13, smallKnob, -135.0f, 135.0f, 0 },
    { "SD_tone",    627, 323, 13, smallKnob, -135.0f, 135.0f, 0 },
    { "SD_snappy",  626, 404, 13, smallKnob, -135.0f, 135.0f, 0 },
    { "LT_tuning",  712, 323, 13, smallKnob, -135.0f, 135.0f, 0 },
    { "MT_tuning",  796, 323, 13, smallKnob, -135.0f, 135.0f, 0 },
    { "HT_tuning",  882, 323, 13, smallKnob, -135.0f, 135.0f, 0 },
    { "CB_tuning", 1133, 323, 13, smallKnob, -135.0f, 135.0f, 0 },
    { "CY_tone",   1218, 323, 13, smallKnob, -135.0f, 135.0f, 0 },
    { "CY_decay",  1217, 406, 13, smallKnob, -135.0f, 135.0f, 0 },
    { "OH_decay",  1302, 404, 13, smallKnob, -135.0f, 135.0f, 0 },
    { "mode",       182, 268, 27, largeKnob,  -66.0f,  66.0f, 3 },
    { "instr",      326, 268, 26, largeKnob, -150.0f, 150.0f, 12 },
    { "fill",       323, 401, 24, largeKnob, -120.0f, 120.0f, 6 },
    { "tempo",      204, 522, 55, largeKnob, -150.0f, 150.0f, 0 },
    { "fine",       348, 535, 24, largeKnob, -135.0f, 135.0f, 0 },
    { "master",    1368, 538, 28, largeKnob, -135.0f, 135.0f, 0 },
    // SHUFFLE sits in the free space right of the display row; it came last,
    // so every knob before it keeps its index.
    { "shuffle",   1112, 128, 22, largeKnob, -120.0f, 120.0f, 7 },
};
constexpr int numKnobs = int (sizeof (knobs) / sizeof (knobs[0]));
static_assert (numKnobs == 30, "the panel has 30 knobs");

// Knob indices the panel refers to by role.
constexpr int modeKnob = 23, instrKnob = 24, fillKnob = 25, tempoKnob = 26, fineKnob = 27, masterKnob = 28,
              shuffleKnob = 29;

// Step keys 1 to 16: x centres; every key is centred on y 812.
inline constexpr int stepX[16] = { 424, 480, 537, 594, 651, 708, 765, 822, 879, 935, 990, 1046, 1104, 1160, 1216, 1273 };
constexpr int stepY = 812;
constexpr float stepLampY = 782.0f;
constexpr float stepLampRadius = 4.6f;

struct Slide
{
    const char* name;
    int x, y;
    int halfWidth;
    int travel;
};

// The five sound switches (second sound when up).
inline constexpr Slide slides[] = {
    { "LT", 711, 433, 9, 14 }, { "MT", 795, 433, 9, 14 }, { "HT", 880, 433, 9, 14 },
    { "RS", 965, 433, 9, 14 }, { "CP", 1048, 433, 9, 14 },
};
constexpr int numSlides = 5;

// y centres of the PRE-SCALE rows of note pictures printed on the panel
// (pre-scale 1 to 4), and the four rest positions of the lever itself.
inline constexpr int prescale_rows[4] = { 651, 678, 705, 731 };
inline constexpr int prescale_lever[4] = { 676, 693, 710, 727 };

// INSTRUMENT-SELECT: offsets from the knob's centre to its twelve position
// labels, instrument 0 (AC) first, running clockwise from below left.
inline constexpr float instOffset[12][2] = {
    { -16.197f,  49.229f }, { -47.734f,  32.546f }, { -60.487f,  11.197f }, { -60.487f, -11.197f },
    { -47.734f, -32.546f }, { -16.197f, -49.229f }, {  16.197f, -49.229f }, {  47.734f, -32.546f },
    {  60.487f, -11.197f }, {  60.487f,  11.197f }, {  47.734f,  32.546f }, {  16.197f,  49.229f },
};

// The main display's glass and the region the panel repaints for it.
constexpr float glassX = 414.0f, glassY = 93.0f, glassW = 284.0f, glassH = 64.0f;

// Centres of the eight mini screens, by glow-cache slot.
inline constexpr float miniScreens[8][2] = {
    { 626.0f, 288.5f }, { 711.0f, 288.5f }, { 795.0f, 288.5f }, { 880.0f, 288.5f },
    { 276.0f, 446.0f }, { 348.0f, 587.0f }, { 542.0f, 288.5f }, { 1133.0f, 288.5f },
};
} // namespace VxGeo
