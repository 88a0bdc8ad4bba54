// SPDX-License-Identifier: AGPL-3.0-or-later
// Holds the engine's own voices to their recorded reference renders, so that
// the fast paths (bank oscillators computed together, per-hit coefficients,
// cheaper transcendentals) cannot drift audibly from the plain formulas.
#include "GoldenCases.h"
#include "golden_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

const golden::Recorded* findRecorded (const char* name)
{
    for (const auto& r : golden::recorded)
        if (std::strcmp (r.name, name) == 0)
            return &r;
    return nullptr;
}

TEST (GoldenRenders, EveryCaseHasARecording)
{
    EXPECT_EQ (std::size (golden::recorded), golden::cases().size());
    for (const auto& c : golden::cases())
        EXPECT_NE (findRecorded (c.name), nullptr) << c.name;
}

// 1e-5 of full scale; a case that peaks above full scale is judged relative
// to its peak.
TEST (GoldenRenders, MatchRecordingWithinTolerance)
{
    for (const auto& c : golden::cases())
    {
        const auto* rec = findRecorded (c.name);
        if (rec == nullptr)
            continue;
        const auto trace = c.render();
        ASSERT_EQ ((int) trace.size(), golden::kTraceLength) << c.name;

        float peak = 0.0f;
        for (float v : rec->values)
            peak = std::max (peak, std::fabs (v));
        ASSERT_GT (peak, 0.01f) << c.name << ": a silent recording proves nothing";
        const float tol = 1e-5f * std::max (1.0f, peak);

        float worst = 0.0f;
        int worstAt = -1;
        for (int i = 0; i < golden::kTraceLength; ++i)
        {
            ASSERT_TRUE (std::isfinite (trace[(size_t) i])) << c.name << " at " << i;
            const float err = std::fabs (trace[(size_t) i] - rec->values[i]);
            if (err > worst)
            {
                worst = err;
                worstAt = i;
            }
        }
        EXPECT_LE (worst, tol) << c.name << ": worst error at trace point " << worstAt;
    }
}

} // namespace
