// SPDX-License-Identifier: AGPL-3.0-or-later
// The step clock against an ideal grid: host sync at every block size (fixed
// and varying from call to call), sample rate, tempo, start position and
// pre-scale; tempo ramps, relocations and loops; the internal clock.
#include "sequencer/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using vx::ClockBlock;
using vx::Sequencer;

namespace
{
// A host whose tempo may ramp linearly: bpm (t) = bpm0 + slope * t, t in samples.
struct Host
{
    double rate = 48000.0, bpm0 = 120.0, slope = 0.0, ppq0 = 0.0;
    double bpmAt (double t) const { return bpm0 + slope * t; }
    double ppqAt (double t) const { return ppq0 + (bpm0 * t + 0.5 * slope * t * t) / 60.0 / rate; }
    // Sample at which the song position reaches ppq.
    double timeOf (double ppq) const
    {
        const double c = (ppq - ppq0) * 60.0 * rate;
        if (slope == 0.0)
            return c / bpm0;
        return (-bpm0 + std::sqrt (bpm0 * bpm0 + 2.0 * slope * c)) / slope;
    }
};

// Block sizes as hosts hand them over: fixed, or random 1..4096 per call.
struct Blocks
{
    int fixed; // 0: varying
    std::mt19937 rng { 7 };
    int next() { return fixed > 0 ? fixed : std::uniform_int_distribution<int> (1, 4096) (rng); }
};

struct Machine
{
    Sequencer seq;
    explicit Machine (int prescale, int shuffle = 0)
    {
        seq.patterns[0][0].rows[11].store (0xFFFFu); // closed hat on every step
        seq.prescale = prescale;
        seq.shuffle = shuffle;
    }
};

// Plays `total` samples in sync with the host; returns each closed-hat onset's sample.
std::vector<long> playSynced (Machine& m, const Host& host, Blocks blocks, long total)
{
    std::vector<long> onsets;
    for (long pos = 0; pos < total;)
    {
        const int n = (int) std::min<long> (blocks.next(), total - pos);
        ClockBlock b;
        b.sampleRate = host.rate;
        b.numSamples = n;
        b.dawSync = true;
        b.host.playing = true;
        b.host.ppq = host.ppqAt ((double) pos);
        b.host.bpm = host.bpmAt ((double) pos);
        vx::runClock (m.seq, b, [&] (std::int32_t offset, std::int32_t inst, bool) {
            EXPECT_GE (offset, 0);
            EXPECT_LT (offset, n);
            if (inst == 11)
                onsets.push_back (pos + offset);
        });
        pos += n;
    }
    return onsets;
}

// Every grid step in [0, total) exactly once, in order, within `tolerance`
// samples; odd steps of a `loop`-step pattern `swing` of a step late.
void expectOnGrid (const std::vector<long>& onsets, const Host& host, double q, long total, double tolerance,
                   double swing = 0.0, int loop = 16)
{
    std::vector<long> ideal;
    for (auto k = (long) std::floor (host.ppq0 / q) - 1;; ++k)
    {
        const bool late = k >= 0 && (k % loop) % 2 == 1;
        const double t = host.timeOf (((double) k + (late ? swing : 0.0)) * q);
        if (t < -0.5)
            continue;
        const auto s = (long) std::floor (t + 0.5);
        if (s >= total)
            break;
        ideal.push_back (std::max (0L, s));
    }
    ASSERT_EQ (onsets.size(), ideal.size()) << "steps lost or doubled";
    for (size_t i = 0; i < ideal.size(); ++i)
        ASSERT_LE (std::abs (onsets[i] - ideal[i]), tolerance) << "step " << i << " at " << onsets[i] << ", grid " << ideal[i];
}

const double kStepQuarters[] = { 1.0 / 6.0, 1.0 / 8.0, 1.0 / 4.0, 1.0 / 3.0 };
} // namespace

TEST (Clock, SyncedStepsPlayOnceOnTheGridAtEveryBlockSize)
{
    struct Where { double rate, bpm, ppq0; };
    const Where wheres[] = { { 44100.0, 120.0, 0.0 }, { 48000.0, 133.7, 0.3 }, { 96000.0, 87.0, 7.9 } };
    const int sizes[] = { 4096, 1024, 512, 333, 64, 16, 7, 1, 0 };
    for (const auto& w : wheres)
        for (int size : sizes)
        {
            SCOPED_TRACE (std::to_string (w.rate) + " Hz, " + std::to_string (w.bpm) + " BPM from " + std::to_string (w.ppq0)
                          + ", block " + (size > 0 ? std::to_string (size) : std::string ("varying")));
            const Host host { w.rate, w.bpm, 0.0, w.ppq0 };
            const long total = (long) host.timeOf (w.ppq0 + 32.0 * 4.0); // 32 bars: 512 sixteenths
            Machine m (2);
            expectOnGrid (playSynced (m, host, Blocks { size }, total), host, 0.25, total, 1.0);
        }
}

TEST (Clock, EveryPreScaleStaysOnItsGrid)
{
    for (int prescale = 0; prescale < 4; ++prescale)
        for (int size : { 512, 7, 0 })
        {
            SCOPED_TRACE ("prescale " + std::to_string (prescale) + ", block " + std::to_string (size));
            const Host host { 48000.0, 121.0, 0.0, 1.1 };
            const long total = (long) host.timeOf (1.1 + 24.0);
            Machine m (prescale);
            expectOnGrid (playSynced (m, host, Blocks { size }, total), host, kStepQuarters[prescale], total, 1.0);
        }
}

TEST (Clock, TempoRampsFromTheHostLoseNoStep)
{
    // 90 to 170 BPM and back down over about 40 s. Within a block the clock
    // holds the block's first tempo, so at 4096 samples the grid is met within
    // a few samples; every step still plays once.
    for (double slope : { 80.0 / (40.0 * 48000.0), -80.0 / (40.0 * 48000.0) })
        for (int size : { 4096, 512, 1, 0 })
        {
            SCOPED_TRACE ("slope " + std::to_string (slope) + ", block " + std::to_string (size));
            const Host host { 48000.0, slope > 0 ? 90.0 : 170.0, slope, 0.2 };
            const long total = 40L * 48000L;
            Machine m (2);
            expectOnGrid (playSynced (m, host, Blocks { size }, total), host, 0.25, total, 8.0);
        }
}

TEST (Clock, RelocationsAndLoopsReplaceTheSequencer)
{
    // A host looping bars 2-3 (ppq 4 to 12) at 120 BPM, 48 kHz, blocks of 333:
    // every pass plays the loop's 32 steps once each, the loop's first step
    // included, and the sequencer is placed at song step 16 each time round.
    Machine m (2);
    const double qps = 120.0 / 60.0 / 48000.0;
    const long loopSamples = (long) std::llround (8.0 / qps);
    std::vector<long> onsets;
    long played = 0;
    std::vector<std::int64_t> steps;
    for (int pass = 0; pass < 3; ++pass)
    {
        for (long pos = 0; pos < loopSamples;)
        {
            const int n = (int) std::min<long> (333, loopSamples - pos);
            ClockBlock b;
            b.sampleRate = 48000.0;
            b.numSamples = n;
            b.dawSync = true;
            b.host.playing = true;
            b.host.ppq = 4.0 + (double) pos * qps;
            vx::runClock (m.seq, b, [&] (std::int32_t offset, std::int32_t inst, bool) {
                if (inst == 11)
                {
                    onsets.push_back (played + pos + offset);
                    steps.push_back (m.seq.lastGlobalStep);
                }
            });
            pos += n;
        }
        played += loopSamples;
    }
    ASSERT_EQ (steps.size(), 96u);
    for (size_t i = 0; i < steps.size(); ++i)
    {
        EXPECT_EQ (steps[i], 16 + (std::int64_t) (i % 32)) << i;
        EXPECT_EQ (onsets[i], (long) (i / 32) * loopSamples + (long) (i % 32) * 6000) << i;
    }

    // A jump forward is a relocation too: the sequencer lands on the new step.
    ClockBlock b;
    b.sampleRate = 48000.0;
    b.numSamples = 512;
    b.dawSync = true;
    b.host.playing = true;
    b.host.ppq = 37.0;
    int hits = 0;
    vx::runClock (m.seq, b, [&] (std::int32_t offset, std::int32_t, bool) { ++hits; EXPECT_EQ (offset, 0); });
    EXPECT_EQ (hits, 1);
    EXPECT_EQ (m.seq.lastGlobalStep, 148);
    EXPECT_EQ (m.seq.displayStep.load(), 148 % 16);
}

TEST (Clock, InternalClockKeepsItsPhaseAtEveryBlockSize)
{
    // 120 BPM, 1/16 at 48 kHz: a step every 6000 samples whatever the blocks.
    for (int size : { 4096, 333, 1, 0 })
    {
        SCOPED_TRACE (size);
        Machine m (2);
        Blocks blocks { size };
        std::vector<long> onsets;
        bool first = true;
        for (long pos = 0; pos < 200000;)
        {
            const int n = (int) std::min<long> (blocks.next(), 200000 - pos);
            ClockBlock b;
            b.sampleRate = 48000.0;
            b.numSamples = n;
            b.startStopRequest = first;
            first = false;
            vx::runClock (m.seq, b, [&] (std::int32_t offset, std::int32_t, bool) { onsets.push_back (pos + offset); });
            pos += n;
        }
        ASSERT_EQ (onsets.size(), 34u);
        for (size_t i = 0; i < onsets.size(); ++i)
            EXPECT_EQ (onsets[i], (long) i * 6000) << i;
    }
}

TEST (Clock, HostValuesThatCannotBeFollowedStopNothing)
{
    Machine m (2);
    ClockBlock b;
    b.sampleRate = 48000.0;
    b.numSamples = 512;
    b.dawSync = true;
    b.host.playing = true;
    vx::runClock (m.seq, b, [] (std::int32_t, std::int32_t, bool) {});
    ASSERT_TRUE (m.seq.running.load());
    const auto last = m.seq.lastGlobalStep;

    // An unusable position plays nothing and changes nothing; an absurd tempo is capped.
    b.host.positionUsable = false;
    int hits = 0;
    vx::runClock (m.seq, b, [&] (std::int32_t, std::int32_t, bool) { ++hits; });
    EXPECT_EQ (hits, 0);
    EXPECT_EQ (m.seq.lastGlobalStep, last);
    EXPECT_TRUE (m.seq.running.load());

    b.host.positionUsable = true;
    b.host.ppq = 100.0;
    b.host.bpm = 1.0e30;
    vx::runClock (m.seq, b, [&] (std::int32_t, std::int32_t, bool) { ++hits; });
    EXPECT_EQ (hits, 1); // taken as 1000 BPM: a 1/16 every 720 samples
}

TEST (Clock, ShuffleSwingsEverySecondStepOnBothClocksAtEveryBlockSize)
{
    // Settings 0..6 at the straight pre-scales, in sync and on the internal
    // clock; at the triplet pre-scales shuffle changes nothing.
    for (int prescale : { 0, 1, 2, 3 })
        for (int shuffle = 0; shuffle <= 6; ++shuffle)
            for (int size : { 4096, 512, 64, 1 })
            {
                SCOPED_TRACE ("prescale " + std::to_string (prescale) + ", shuffle " + std::to_string (shuffle)
                              + ", block " + std::to_string (size));
                const double q = kStepQuarters[prescale];
                const double swing = prescale == 1 || prescale == 2 ? shuffle / 12.0 : 0.0;
                const Host host { 48000.0, 127.0, 0.0, 0.0 };
                const long total = (long) host.timeOf (size == 1 ? 4.0 : 16.0);

                Machine synced (prescale, shuffle);
                expectOnGrid (playSynced (synced, host, Blocks { size }, total), host, q, total, 1.0, swing);

                // The internal clock: its own grid from the first sample, truncated to a sample.
                Machine own (prescale, shuffle);
                std::vector<long> onsets;
                Blocks blocks { size };
                for (long pos = 0; pos < total;)
                {
                    const int n = (int) std::min<long> (blocks.next(), total - pos);
                    ClockBlock b;
                    b.sampleRate = 48000.0;
                    b.numSamples = n;
                    b.tempo = 127.0;
                    b.startStopRequest = pos == 0;
                    vx::runClock (own.seq, b, [&] (std::int32_t offset, std::int32_t, bool) { onsets.push_back (pos + offset); });
                    pos += n;
                }
                const double stepSamples = 48000.0 * 60.0 / 127.0 * q;
                size_t i = 0;
                for (long k = 0; i < onsets.size(); ++k, ++i)
                {
                    const double t = ((double) k + (k % 2 == 1 ? swing : 0.0)) * stepSamples;
                    ASSERT_LE (std::abs ((double) onsets[i] - t), 1.0) << "step " << k;
                }
                EXPECT_GE (onsets.size(), (size_t) (total / stepSamples) - 1);
            }
}

TEST (Clock, ShuffleFollowsThePatternsOwnStepsThroughOddLengthsAndRelocations)
{
    // A 15-step pattern: the step after the loop's last is its first again, on
    // the beat, so the swing follows the pattern, not the song's grid.
    Machine m (2, 6);
    m.seq.patterns[0][0].last1.store (15);
    const Host host { 48000.0, 120.0, 0.0, 0.0 };
    const long total = (long) host.timeOf (15.0 * 0.25 * 3.0);
    const auto onsets = playSynced (m, host, Blocks { 333 }, total);
    expectOnGrid (onsets, host, 0.25, total, 1.0, 0.5, 15);

    // A jump onto an offbeat step of the pattern lands late by the shuffle.
    ClockBlock b;
    b.sampleRate = 48000.0;
    b.numSamples = 4096;
    b.dawSync = true;
    b.host.playing = true;
    b.host.ppq = 40.0 * 0.25 - 0.01; // just before song step 40 = loop step 10 (on the beat)
    std::vector<std::int32_t> at;
    vx::runClock (m.seq, b, [&] (std::int32_t offset, std::int32_t, bool) { at.push_back (offset); });
    const double qps = 120.0 / 60.0 / 48000.0;
    ASSERT_EQ (at.size(), 1u);
    EXPECT_EQ (at[0], (std::int32_t) std::floor (0.01 / qps + 0.5));
    b.host.ppq = 41.0 * 0.25 + 0.1; // past song step 41's grid point, before its late sound
    b.numSamples = 2048;            // and before step 42's
    at.clear();
    vx::runClock (m.seq, b, [&] (std::int32_t offset, std::int32_t, bool) { at.push_back (offset); });
    ASSERT_EQ (at.size(), 1u);
    EXPECT_EQ (at[0], (std::int32_t) std::floor ((0.125 - 0.1) / qps + 0.5));
    EXPECT_EQ (m.seq.lastGlobalStep, 41);
}
