// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Voice.h"

namespace vx
{
// Gives each thread its own pitch value, starting at 1.0; setting it on one thread leaves the
// others unchanged.
thread_local double gPitch = 1.0;
}
