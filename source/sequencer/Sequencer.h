// SPDX-License-Identifier: AGPL-3.0-or-later
// The rhythm sequencer: the pattern store and the step engine that plays it
// like a hardware drum machine. It loops the selected basic rhythm (variation
// A or B), drops in the intro/fill-in on request or every few measures, takes
// over a newly chosen rhythm only at a measure start, and in the "1st"/"2nd"
// positions of the PATTERN WRITE dial loops one of the two pattern versions.
// It knows steps, not time. Plain C++17, no framework.
//
// How the processor drives it
// ---------------------------
// Once per audio block, on the audio thread: copy the settings from the raw
// parameter values (float to int truncates): mode = "mode"; basicVariation =
// "basicVar" < 1 ? 0 : 1; fillVariation = "ifVar"; prescale = "prescale";
// autoFill = "autofill"; instrument = "instr" clamped to 1..11 (the accent
// position taps the bass drum). Then vx::runClock (Clock.h) acts on the
// START/STOP and TAP requests and decides at which sample each step falls,
// on the host's grid or on the internal clock, calling doStep for each.
//  `emit (offset, instrument, accent)` gets instruments 1..11 in order; the
//  processor appends a trigger event (with the instrument's own sound) while
//  its event list has room. doStep is a template: pass a lambda capturing the
//  event list by reference (nothing allocates), or a plain function object.
// prepareToPlay rewinds with reset(), which leaves `running` alone.
// The editor writes only the atomic fields: chooseBasic / chooseFill (or the
// same stores by hand), pattern words through vx::Variation, and it reads
// displayStep, running, fillArmed, pendingBasic and the selections.
#pragma once

#include "Variation.h"

#include <atomic>
#include <cstdint>
#include <limits>

namespace vx
{

class Sequencer
{
public:
    static constexpr int kNumSlots = 16;     // 12 basic rhythms, then 4 intro/fill-ins
    static constexpr int kNumBasic = 12;
    static constexpr int kFirstFill = 12;
    static constexpr int kLastFill = 15;
    static constexpr int kNumInstruments = Variation::kNumRows;
    static constexpr std::int64_t kNoStep = std::numeric_limits<std::int64_t>::min();

    Sequencer();
    Sequencer (const Sequencer&) = delete;
    Sequencer& operator= (const Sequencer&) = delete;

    //==========================================================================
    // Pattern store. patterns[slot][variation]: slots 0..11 the basic rhythms,
    // 12..15 the intro/fill-ins; variation 0 A, 1 B. versions: the "1st" and
    // "2nd" dial positions (only rows and last1 are played). versionWritten:
    // the user wrote into that version, so preset loading leaves it alone.
    Variation patterns[kNumSlots][2];
    Variation versions[2];
    std::atomic<bool> versionWritten[2] { { false }, { false } };

    // Settings, copied from the parameters at the start of every block.
    std::int32_t mode = 0;           // 0 play patterns, 1 "1st", 2 "2nd"
    std::int32_t basicVariation = 0; // 0 A, 1 B
    std::int32_t fillVariation = 0;  // 0 A, 1 B
    std::int32_t prescale = 2;       // index for stepQuarters
    std::int32_t autoFill = 0;       // index for autoFillMeasures
    std::int32_t shuffle = 0;        // 0..6: every second step later by shuffle / 12 of a step

    // Shared with the editor.
    std::atomic<std::int32_t> selectedBasic { 0 };  // 0..11
    std::atomic<std::int32_t> selectedFill { 12 };  // 12..15
    std::atomic<std::int32_t> pendingBasic { -1 };  // taken over at the next measure start; -1 none
    std::atomic<std::int32_t> displayStep { -1 };   // bit played last, modulo 16; -1 while stopped
    std::atomic<bool> running { false };
    std::atomic<bool> fillArmed { false };          // intro armed by TAP while stopped
    std::atomic<bool> fillNext { false };           // fill-in asked for by TAP while running

    // Audio thread only.
    std::int32_t instrument = 1;     // written by TAP in the "1st"/"2nd" positions
    std::int32_t step = 0;           // position in the current loop
    std::int32_t measure = 0;        // loops completed since the start
    std::int32_t playPattern = 0;    // slot in play
    std::int32_t playVariation = 0;  // variation in play
    std::int32_t lastBit = -1;       // bit of the step played last
    bool playingFill = false;        // the current loop is an intro/fill loop
    std::int64_t lastGlobalStep = kNoStep; // song-wide step last played in sync
    double nextStepSamples = 0.0;    // internal clock: next step, from the next block's start
    bool wasSynced = false;          // the previous block followed the host

    //==========================================================================
    // Rewinds to the start of the selected rhythm. Leaves running, the fill
    // flags, playingFill and the selections alone.
    void reset();

    // Stop keeps the position (and hides the step lamp); start rewinds first.
    void startStop();

    // Places the sequencer at song-wide step k (negative counts as 0) in the
    // loop of the selected basic rhythm, or of the version in mode 1/2. In
    // mode 0 this is also a measure start, whatever step it lands on.
    void resyncTo (std::int64_t k);

    // Plays one step and advances. For each sounding instrument, in order,
    // calls emit (offset, instrument 1..11, accent). Allocates nothing itself.
    template <typename Emit>
    void doStep (std::int32_t offset, Emit&& emit)
    {
        const Plan plan = beginStep();
        const Variation& src = *plan.source;
        const bool accent = src.isSet (0, plan.bit);
        for (int inst = 1; inst < kNumInstruments; ++inst)
            if (src.isSet (inst, plan.bit))
                emit (offset, (std::int32_t) inst, accent);
        endStep (plan);
    }

    // How far every second step of the pattern's grid is put off, as a share
    // of a step: shuffle / 12 at the straight pre-scales (1/32, 1/16), none at
    // the triplet ones.
    double swingFraction() const;
    // The loop step the next doStep plays, and the one resyncTo (k) lands on.
    int upcomingStep() const;
    int stepForSongStep (std::int64_t k) const;
    static bool isOffbeat (int loopStep) { return (loopStep & 1) != 0; }

    // Auto fill-in period in loops for the "autofill" choices (0: manual).
    static int autoFillMeasures (int index);
    // Step length in quarter notes for the "prescale" choices.
    static double stepQuarters (int index);

    //==========================================================================
    // A preset being written into the store by another thread: for that block
    // the audio thread plays the preset's own copy of the patterns it replaces,
    // so it never sees half of it. Empty (no slot) at all other times.
    struct Overlay
    {
        int basicSlot = -1, fillSlot = -1;
        const Variation* basic = nullptr;   // [2]: A and B
        const Variation* fill = nullptr;    // [2]
        const Variation* versions[2] {};    // nullptr: the store's own
    };
    Overlay overlay;

    // The pattern and version as the audio thread plays them (the store, or the overlay).
    const Variation& patternAt (int slot, int variation) const
    {
        if (slot == overlay.basicSlot)
            return overlay.basic[variation];
        if (slot == overlay.fillSlot)
            return overlay.fill[variation];
        return patterns[slot][variation];
    }
    const Variation& versionAt (int index) const
    {
        return overlay.versions[index] != nullptr ? *overlay.versions[index] : versions[index];
    }

    //==========================================================================
    // Editor helpers (message thread), plain atomic stores. While running a
    // basic rhythm waits for the next measure start; a fill slot applies the
    // next time a fill plays. Out-of-range keys are ignored.
    void chooseBasic (int slot);
    void chooseFill (int slot);

private:
    struct Plan
    {
        const Variation* source;
        int bit;
        int length;
    };

    bool inVersionMode() const { return mode == 1 || mode == 2; }
    const Variation& currentSource() const;
    int currentLength() const;
    int resyncLength() const;
    Plan beginStep();
    void endStep (const Plan& plan);
    void measureStart();
};

} // namespace vx
