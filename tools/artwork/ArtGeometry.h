// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "editor/Geometry.h"

// Where the editor puts things on the panel, in panel pixels (origin top-left,
// y down, angles clockwise from straight up). The knobs come straight from the
// editor's VxGeo; the rest is kept here for the painter, so the painted key
// caps, lamp holes and beds sit exactly under what the program draws over them.
// One table per concept; the painter and the preview read only these.

namespace art::geo
{
constexpr int panelW = 1536;
constexpr int panelH = 1024;

// The knobs are the editor's own table: the painted bodies sit exactly where
// the editor turns its pointers.
using KnobStyle = VxGeo::KnobStyle;
using VxGeo::levelKnob;
using VxGeo::smallKnob;
using VxGeo::largeKnob;
using Knob = VxGeo::Knob;
inline constexpr const auto& knobs = VxGeo::knobs;
constexpr int numKnobs = VxGeo::numKnobs;

// Printed legend under each small knob; the knob named "BD_tone" and "SD_tone"
// actually tune their drums, so the panel calls them what they do.
struct KnobLegend { const char* knob; const char* text; };
constexpr KnobLegend smallKnobLegends[] = {
    { "BD_tone", "TUNING" }, { "BD_decay", "DECAY" },  { "SD_tone", "TUNING" }, { "SD_snappy", "SNAPPY" },
    { "LT_tuning", "TUNING" }, { "MT_tuning", "TUNING" }, { "HT_tuning", "TUNING" }, { "CB_tuning", "TUNING" },
    { "CY_tone", "TONE" },   { "CY_decay", "DECAY" },  { "OH_decay", "DECAY" },
};

// The step keys: x centres, all on one row.
constexpr int stepX[16] = { 424, 480, 537, 594, 651, 708, 765, 822, 879, 935, 990, 1046, 1104, 1160, 1216, 1273 };
constexpr int stepKeyY = 812;           // hit centre
constexpr float stepKeyTop = 770.0f;    // the pressed overlay is (x - 23, 770, 46, 84)
constexpr float stepKeyW = 46.0f, stepKeyH = 84.0f, stepKeyCorner = 3.0f;
constexpr float stepLampY = 782.0f, stepLampR = 4.6f;

// Sound switches (slot drawn by the program, 18 x 32 from y 418.5).
struct Slide { const char* name; int x, y, halfWidth, travel; };
constexpr Slide slides[] = {
    { "LT", 711, 433, 9, 14 }, { "MT", 795, 433, 9, 14 }, { "HT", 880, 433, 9, 14 },
    { "RS", 965, 433, 9, 14 }, { "CP", 1048, 433, 9, 14 },
};
constexpr float slideSlotTop = 418.5f, slideSlotH = 32.0f;

// PRE-SCALE: the rows of note pictures printed on the panel, and the lever's rows.
constexpr int prescaleRows[4] = { 651, 678, 705, 731 };
constexpr int prescaleLever[4] = { 676, 693, 710, 727 };
constexpr float prescalePlateX = 332.0f, prescalePlateY = 659.0f, prescalePlateW = 38.0f, prescalePlateH = 86.0f;
constexpr float prescaleLeaderEndX = 402.0f;

// INSTRUMENT-SELECT: label centres relative to the knob, instrument 0 first.
constexpr float instOffset[12][2] = {
    { -16.197f,  49.229f }, { -47.734f,  32.546f }, { -60.487f,  11.197f }, { -60.487f, -11.197f },
    { -47.734f, -32.546f }, { -16.197f, -49.229f }, {  16.197f, -49.229f }, {  47.734f, -32.546f },
    {  60.487f, -11.197f }, {  60.487f,  11.197f }, {  47.734f,  32.546f }, {  16.197f,  49.229f },
};
constexpr float instLabelW = 25.0f, instLabelH = 15.0f;

struct RectF { float x, y, w, h; };

// Sound name plates drawn by the program (the picture holds their beds).
struct Plate { const char* name; RectF r; };
constexpr Plate plates[] = {
    { "LowConga",  { 671.5f, 386, 75, 26 } }, { "MidConga",  { 755.5f, 386, 77, 26 } },
    { "HiConga",   { 841.5f, 386, 75, 26 } }, { "CLaves",    { 925.5f, 386, 76, 26 } },
    { "MAracas",   { 1010.5f, 386, 73, 26 } }, { "ACcent",   { 414.5f, 457, 80, 29 } },
    { "BassDrum",  { 503.5f, 457, 75, 29 } }, { "SnareDrum", { 587.5f, 457, 75, 29 } },
    { "LowTom",    { 671.5f, 457, 75, 29 } }, { "MidTom",    { 755.5f, 457, 77, 29 } },
    { "HiTom",     { 841.5f, 457, 75, 29 } }, { "RimShot",   { 925.5f, 457, 76, 29 } },
    { "handClaP",  { 1010.5f, 457, 73, 29 } }, { "CowBell",  { 1092.5f, 457, 75, 29 } },
    { "CYmbal",    { 1176.5f, 457, 75, 29 } }, { "OpenHihat", { 1260.5f, 457, 72, 29 } },
    { "Cls'dHihat", { 1341.5f, 457, 74, 29 } },
};

// Mini screens: centres; the housing is 54 x 21 around each.
constexpr float miniScreens[8][2] = {
    { 626, 288.5f }, { 711, 288.5f }, { 795, 288.5f }, { 880, 288.5f },
    { 276, 446 }, { 348, 587 }, { 542, 288.5f }, { 1133, 288.5f },
};
constexpr float miniHousingW = 54.0f, miniHousingH = 21.0f;

// Main display and its row of buttons.
constexpr RectF displayRim   { 404.5f, 83.5f, 303, 83 };
constexpr RectF displayGlass { 414, 93, 284, 64 };
constexpr RectF prevButton   { 374, 108, 32, 34 };
constexpr RectF nextButton   { 706, 108, 32, 34 };
constexpr RectF midiButton   { 788, 108, 58, 34 };
constexpr RectF outputButton { 854, 108, 84, 34 };
constexpr RectF syncButton   { 946, 108, 58, 34 };

// Keys and their hit areas.
constexpr RectF powerKey     { 150, 111, 56, 52 };
constexpr RectF clearKey     { 137, 336, 90, 30 };
constexpr RectF boomKey      { 508, 500, 66, 32 };
constexpr RectF startStopKey { 151, 781, 114, 68 };   // the blink glow covers the key face
constexpr RectF tapKey       { 1339, 783, 60, 64 };
constexpr RectF clearCaption { 126, 309, 112, 18 };

// Lamps: 1st/2nd PART (radius 5), BASIC-VARIATION A/B (radius 6).
constexpr float partLamps[2][2] = { { 351, 783 }, { 351, 830 } };
constexpr float partLampR = 5.0f;
constexpr float varLamps[2][2] = { { 180, 728 }, { 232, 728 } };
constexpr float varLampR = 6.0f;

// VARIATION switch slots (25 high from y 669) with their bronze balls.
constexpr float basicVarX0 = 173, basicVarX1 = 237;
constexpr float ifVarX0 = 1341, ifVarX1 = 1393;
constexpr float varSlotY = 669, varSlotH = 25;

// The tempo scale ring drawn around the TEMPO knob.
constexpr float tempoRingInner = 76.0f, tempoRingOuter = 93.0f;
constexpr int tempoRingSprite = 192;

// Sprite sizes.
constexpr int ballSize = 26;
constexpr int prescaleW = 25, prescaleH = 47;
constexpr int buttonBlankW = 67, buttonBlankH = 68;
constexpr int buttonDark = 58;
constexpr int prescaleCapW = 23, prescaleCapH = 24;
constexpr int orangeKeyW = 129, orangeKeyH = 83;

inline const Knob& knob (const char* name)
{
    for (auto& k : knobs)
    {
        const char* a = k.name;
        const char* b = name;
        while (*a != 0 && *a == *b) { ++a; ++b; }
        if (*a == *b)
            return k;
    }
    return knobs[0];
}
} // namespace art::geo
