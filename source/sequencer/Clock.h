// SPDX-License-Identifier: AGPL-3.0-or-later
// The sequencer's clock: one call per audio block decides at which sample of
// the block each step falls, following the host's song position (DAW sync)
// or the machine's own clock at its tempo, and acts on the START/STOP and TAP
// requests. It is fed plain values, so it runs and is tested without the
// plug-in around it. Plain C++17, no framework.
//
// DAW sync places step k (song-wide, k * stepQuarters from the song's start)
// at the sample nearest to where the host's position reaches it:
// floor ((k q - ppq) / qps + 0.5) samples into the block that starts at ppq.
// A step whose nearest sample is the next block's first is that block's
// step 0, so every step plays exactly once at every block size. When the
// host's position runs a little ahead of what the last block's tempo
// predicted (tempo ramps, rounding in the host), the step due just before
// the block's start plays at its first sample instead of being lost.
//
// Shuffle puts every second step of the pattern's grid off by shuffle / 12 of
// a step, on both clocks: in sync such a step sounds where the host's position
// reaches its grid point plus that share.
#pragma once

#include "Sequencer.h"

#include <cmath>
#include <cstdint>

namespace vx
{

// The host's transport as one audio block sees it.
struct Transport
{
    bool playing = false;      // the host reports a song position and plays
    double ppq = 0.0;          // song position of the block's first sample, in quarter notes
    double bpm = 120.0;        // tempo, > 1 (the caller falls back to the last good one)
    bool positionUsable = true; // false: the position is not a finite, sensible number
};

// Everything the clock needs for one block.
struct ClockBlock
{
    double sampleRate = 48000.0;
    int numSamples = 0;
    bool power = true;
    bool dawSync = false;
    bool startStopRequest = false; // taken from the editor's flag for this block
    bool tapRequest = false;
    double tempo = 120.0;          // the "tempo" parameter, BPM
    Transport host;
};

namespace clock
{
// Song-wide steps past this are not followed: the position is treated as unusable.
constexpr double kMaxQuarters = 1.0e12;
// Past 1000 BPM a step would last a few samples; no real transport goes there.
constexpr double kMaxSyncBpm = 1000.0;

// Sample offset of song-wide step k in a block starting at ppq, rounded to the nearest sample.
inline std::int64_t syncOffset (std::int64_t k, double q, double ppq, double qps)
{
    return (std::int64_t) std::floor (((double) k * q - ppq) / qps + 0.5);
}

// The first step whose offset in a block starting at ppq is 0 or more.
std::int64_t firstSyncStep (double q, double ppq, double qps);

// Internal clock: samples per step at the "tempo" value (below 20 counts as
// 20 BPM, above 400 as 400).
double internalStepSamples (double sampleRate, double tempo, double q);
} // namespace clock

// TAP: in "Play" asks for a fill-in (running) or arms the intro (stopped); in
// "1st"/"2nd" while running writes the selected instrument on the step that
// sounded last.
void tap (Sequencer& seq);

// Plays steps on the host's grid for one block. reset() first when the
// previous block did not follow the host.
// `before (offset)` runs ahead of every step, after the sequencer has been
// placed for it: the caller's chance to change what the step plays (a preset
// cued for the bar line). It may change the block's tempo for the steps after.
struct NoHook
{
    void operator() (std::int32_t) const noexcept {}
};

template <typename Emit, typename Before = NoHook>
void stepInSync (Sequencer& seq, const ClockBlock& b, Emit&& emit, Before&& before = {})
{
    const double q = Sequencer::stepQuarters (seq.prescale);
    const double swingQ = seq.swingFraction() * q; // how late an offbeat step sounds, in quarter notes
    const double bpm = std::fmin (b.host.bpm, clock::kMaxSyncBpm);
    const double qps = bpm / 60.0 / b.sampleRate;
    const double ppq = b.host.ppq;
    if (! seq.wasSynced)
        seq.reset();

    // Candidates start where a step put off by the shuffle could still sound in this block.
    std::int64_t k = clock::firstSyncStep (q, ppq - swingQ, qps);
    // A step that the last block expected in the next one, but which the host's
    // position has already passed: it plays now. A step that far behind is a
    // relocation instead.
    std::int64_t catchUp = Sequencer::kNoStep;
    if (seq.lastGlobalStep != Sequencer::kNoStep)
    {
        const std::int64_t next = seq.lastGlobalStep + 1;
        if (next < k + 1 && (double) next * q >= ppq - 0.5 * q - swingQ)
            k = catchUp = next;
    }

    for (;; ++k)
    {
        if (k == seq.lastGlobalStep)
            continue;
        const bool contiguous = seq.lastGlobalStep != Sequencer::kNoStep && k == seq.lastGlobalStep + 1;
        const bool late = swingQ > 0.0
                       && Sequencer::isOffbeat (contiguous ? seq.upcomingStep() : seq.stepForSongStep (k));
        std::int64_t offset = clock::syncOffset (k, q, ppq - (late ? swingQ : 0.0), qps);
        if (offset >= b.numSamples)
            break;
        if (offset < 0)
        {
            if (k != catchUp)
                continue;
            offset = 0;
        }
        if (! contiguous)
            seq.resyncTo (k);
        seq.lastGlobalStep = k;
        before ((std::int32_t) offset);
        seq.doStep ((std::int32_t) offset, emit);
    }
}

// Plays steps on the machine's own clock for one block; the phase carries
// over to the next block in nextStepSamples (the grid time of the next step,
// before any shuffle).
template <typename Emit, typename Before = NoHook>
void stepOnClock (Sequencer& seq, const ClockBlock& b, Emit&& emit, Before&& before = {})
{
    double t = seq.nextStepSamples;
    for (;;)
    {
        const double stepSamples = clock::internalStepSamples (b.sampleRate, b.tempo, Sequencer::stepQuarters (seq.prescale));
        const double swing = seq.swingFraction() * stepSamples;
        const double at = swing > 0.0 && Sequencer::isOffbeat (seq.upcomingStep()) ? t + swing : t;
        if (! (at < b.numSamples))
            break;
        const auto offset = std::max<std::int32_t> (0, (std::int32_t) at);
        before (offset);
        seq.doStep (offset, emit);
        // The step after this one at the tempo in force now.
        t += clock::internalStepSamples (b.sampleRate, b.tempo, Sequencer::stepQuarters (seq.prescale));
    }
    seq.nextStepSamples = t - b.numSamples;
}

// One block of the sequencer's time: START/STOP, TAP, then the steps that
// fall in the block, handed to emit (offset, instrument, accent). The settings
// (mode, variations, pre-scale, auto fill-in, instrument) are the caller's to
// copy in first.
template <typename Emit, typename Before = NoHook>
void runClock (Sequencer& seq, const ClockBlock& b, Emit&& emit, Before&& before = {})
{
    if (b.startStopRequest && b.power)
        seq.startStop();
    else if (! b.power && seq.running.load())
        seq.startStop();

    const bool synced = b.dawSync && b.host.playing;
    if (b.tapRequest)
        tap (seq);

    // With the power off nothing advances and the sync memory stays, so a
    // sequencer stopped by the power switch stays stopped when it returns.
    // A position that cannot be followed skips the block the same way.
    if (! b.power || (synced && ! b.host.positionUsable) || b.numSamples <= 0)
        return;

    if (synced && ! seq.wasSynced)
    {
        seq.reset();
        seq.running.store (true);
        stepInSync (seq, b, emit, before);
    }
    else if (! synced && seq.wasSynced)
    {
        seq.running.store (false);
        seq.displayStep.store (-1);
    }
    else if (seq.running.load())
    {
        if (synced)
            stepInSync (seq, b, emit, before);
        else
            stepOnClock (seq, b, emit, before);
    }
    seq.wasSynced = synced;
}

} // namespace vx
