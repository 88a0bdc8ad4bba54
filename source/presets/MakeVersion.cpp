// SPDX-License-Identifier: AGPL-3.0-or-later
#include "MakeVersion.h"

#include <juce_core/juce_core.h>

#include <initializer_list>

namespace tessaron
{
namespace
{
// Row numbers of the pattern arrays. AC is row 0, so the loops that start at 1 look at the
// instruments and pass over the accent.
enum { AC = 0, BD, SD, LT, MT, HT, RS, CP, CB, CY, OH, CH };

// Sets one of the candidate steps (bits) of a row that is still free, chosen
// by the generator; draws nothing when every candidate is taken.
void addOneOf (std::uint32_t (&rows)[12], int row, std::initializer_list<int> bits, juce::Random& rng)
{
    int free[16];
    int count = 0;
    for (int b : bits)
        if ((rows[row] & (1u << b)) == 0)
            free[count++] = b;
    if (count == 0)
        return;
    rows[row] |= 1u << free[rng.nextInt (count)];
}
} // namespace

void makeVersion (vx::Variation& version, const std::uint32_t (&rowsA)[12], const std::uint32_t (&rowsB)[12],
                  int presetNumber, int index)
{
    // The seed comes from the number and index alone: preset 1 gives 7936 for index 0 and 112665
    // for index 1. The draws below share this one generator, so adding or reordering them changes
    // the versions that presets give.
    juce::Random rng ((juce::int64) presetNumber * 7919 + 17 + (juce::int64) index * 104729);

    std::uint32_t rows[12];
    for (int r = 0; r < 12; ++r)
        rows[r] = (index == 0 ? rowsB[r] : rowsA[r]) & 0xFFFFu;

    version.clear();
    bool anySound = false;
    for (int r = 1; r < 12; ++r)
        anySound = anySound || rows[r] != 0;
    if (! anySound)
        return;

    if (index == 0)
    {
        addOneOf (rows, BD, { 3, 7, 10, 14 }, rng);
        if (rows[CH] != 0)      addOneOf (rows, CH, { 1, 7, 11, 15 }, rng);
        else if (rows[RS] != 0) addOneOf (rows, RS, { 6, 10, 14 }, rng);
        else if (rows[CB] != 0) addOneOf (rows, CB, { 6, 10, 14 }, rng);
        else                    addOneOf (rows, CH, { 2, 6, 10, 14 }, rng);

        // The draw is made only when OH already has a step. Bit 14 (step 15) is then set in OH and
        // removed from CH, so the two do not meet there.
        if (rows[OH] != 0 && rng.nextBool() && (rows[OH] & 0x4000u) == 0)
        {
            rows[OH] |= 0x4000u;
            rows[CH] &= ~0x4000u;
        }
    }
    else
    {
        // The first of these rows in use takes the ending on bits 13 and 15, steps 14 and 16; CB
        // takes it when the other four are empty.
        const int ending = rows[SD] != 0 ? SD : rows[CP] != 0 ? CP : rows[RS] != 0 ? RS : rows[LT] != 0 ? LT : CB;
        rows[ending] |= 0xA000u;

        for (int tom : { LT, MT, HT })
            if (rows[tom] != 0)
            {
                rows[tom] |= 0x4000u;
                break;
            }

        if (rows[OH] == 0 && (rows[CH] & 0x4000u) != 0)
        {
            rows[CH] &= ~0x4000u;
            rows[OH] = 0x4000u;
        }

        rows[AC] |= 0x8000u;

        // Bit 12 is step 13. The extra BD goes one step ahead of it, and only if rows 1 to 11 are
        // all silent there.
        if (rng.nextBool() && (rows[BD] & 0x1000u) != 0)
        {
            bool step12Free = true;
            for (int r = 1; r < 12; ++r)
                step12Free = step12Free && (rows[r] & 0x0800u) == 0;
            if (step12Free)
                rows[BD] |= 0x0800u;
        }
    }

    for (int r = 0; r < 12; ++r)
        version.rows[r].store (rows[r]);
    version.last1.store (16);
}
} // namespace tessaron
