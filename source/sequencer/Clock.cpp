// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Clock.h"

namespace vx
{

// The starting k solves syncOffset (k) >= 0 for k, which means k * q >= ppq - 0.5 * qps. With q
// 0.25, ppq 1.0 and a tiny qps, the quotient lies just under 4 and rounds up to 4.
std::int64_t clock::firstSyncStep (double q, double ppq, double qps)
{
    // The estimate can be one off either way after rounding; the offsets decide.
    auto k = (std::int64_t) std::ceil ((ppq - 0.5 * qps) / q);
    while (syncOffset (k, q, ppq, qps) < 0)
        ++k;
    while (syncOffset (k - 1, q, ppq, qps) >= 0)
        --k;
    return k;
}

double clock::internalStepSamples (double sampleRate, double tempo, double q)
{
    // Tested for finiteness first because NaN fails both comparisons and would reach the division.
    // At 120 BPM, 48000 Hz and q 0.25 a step is 6000 samples.
    const double secondsPerQuarter = ! std::isfinite (tempo) ? 0.5
                                   : tempo < 20.0            ? 3.0
                                   : tempo > 400.0           ? 0.15
                                                             : 60.0 / tempo;
    return sampleRate * secondsPerQuarter * q;
}

void tap (Sequencer& seq)
{
    if (seq.mode == 0)
    {
        if (seq.running.load())
            seq.fillNext.store (true);
        else
            seq.fillArmed.store (! seq.fillArmed.load());
    }
    else if ((seq.mode == 1 || seq.mode == 2) && seq.running.load() && seq.lastBit >= 0)
    {
        seq.versions[seq.mode - 1].set (seq.instrument, seq.lastBit, true);
        seq.versionWritten[seq.mode - 1].store (true);
    }
}

} // namespace vx
