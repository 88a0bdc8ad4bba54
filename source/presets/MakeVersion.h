// SPDX-License-Identifier: AGPL-3.0-or-later
// The two pattern versions that a loaded rhythm brings to the PATTERN WRITE
// dial's "1st" and "2nd" positions: small, seeded variations of the rhythm.
#pragma once

#include "sequencer/Variation.h"

#include <cstdint>

namespace tessaron
{
// Fills `version` from basic A and B rows. The same preset number, index and
// rows always give the same version.
void makeVersion (vx::Variation& version, const std::uint32_t (&rowsA)[12], const std::uint32_t (&rowsB)[12],
                  int presetNumber, int index);
} // namespace tessaron
