// SPDX-License-Identifier: AGPL-3.0-or-later
// Counts heap allocations and mutex locks made on the calling thread while a
// guard is armed, so tests can prove that the audio callback does neither.
#pragma once

#include <cstddef>

namespace rtguard
{
struct Counts { std::size_t allocations = 0, locks = 0; };

// Arms counting for this thread until the scope ends.
class Scope
{
public:
    Scope();
    ~Scope();
    Counts counts() const;
};
} // namespace rtguard
