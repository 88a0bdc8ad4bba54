// SPDX-License-Identifier: AGPL-3.0-or-later
// The sequencer's clock inside the audio callback: internal clock, host
// sync, requests, TAP and tempo mirroring.
#include "ProcessorFixture.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// A host transport the test moves by hand.
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! present)
            return {};
        PositionInfo info;
        if (hasTempo) info.setBpm (bpm);
        if (hasPpq) info.setPpqPosition (ticksPerQuarter > 0 ? std::floor (ppq * ticksPerQuarter) / ticksPerQuarter : ppq);
        if (hasTime) info.setTimeInSamples (timeInSamples);
        info.setIsPlaying (playing);
        return info;
    }
    bool present = true, hasTempo = true, hasPpq = true, playing = false, hasTime = false;
    double bpm = 120.0, ppq = 0.0;
    std::int64_t timeInSamples = 0;
    int ticksPerQuarter = 0; // above 0: the position is reported in whole ticks, as Ardour 7 gives a VST3
};

class Clocking : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        proc->setPlayHead (&head);
        rimShotOnEveryStep();
    }

    // Plays blocks and returns the sample positions at which the rim shot was
    // (re)triggered, read from the voice's own sample counter after each block.
    std::vector<long> hitTimes (int numBlocks, int block, bool advanceHost)
    {
        std::vector<long> hits;
        juce::AudioBuffer<float> buf (proc->getTotalNumOutputChannels(), block);
        juce::MidiBuffer midi;
        long start = 0;
        int prevN = -1;
        for (int b = 0; b < numBlocks; ++b, start += block)
        {
            proc->processBlock (buf, midi);
            const auto& rc = proc->kit.rc;
            const int n = rc.active ? rc.n : -1;
            if (n >= 0 && n <= block && (prevN < 0 || n != prevN + block))
                hits.push_back (start + block - n);
            prevN = n;
            if (advanceHost)
            {
                head.ppq += block * head.bpm / 60.0 / proc->getCurrentSampleRate();
                head.timeInSamples += block;
            }
        }
        return hits;
    }

    FakePlayHead head;
};
} // namespace

TEST_F (Clocking, InternalClockStepsKeepTheirPhaseAcrossBlocks)
{
    prepare (48000.0, 512);
    proc->startStopRequest = true;
    const auto hits = hitTimes (120, 512, false); // 61440 samples
    ASSERT_GE (hits.size(), 10u);
    for (size_t i = 0; i < hits.size(); ++i)
        EXPECT_EQ (hits[i], (long) i * 6000) << i;
    EXPECT_TRUE (proc->transportRunning.load());
}

TEST_F (Clocking, StepLengthFollowsPreScaleAndTempo)
{
    struct Case { float tempo; int prescale; long spacing; };
    const Case cases[] = { { 120.0f, 3, 8000 }, { 120.0f, 1, 3000 }, { 120.0f, 0, 4000 }, { 200.0f, 2, 3600 }, { 20.0f, 2, 36000 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tempo) + " BPM, prescale " + juce::String (c.prescale));
        SetUp();
        setParam ("tempo", c.tempo);
        setParam ("prescale", (float) c.prescale);
        prepare (48000.0, 256);
        proc->startStopRequest = true;
        const auto hits = hitTimes ((int) (4 * c.spacing / 256) + 2, 256, false);
        ASSERT_GE (hits.size(), 4u);
        for (size_t i = 1; i < hits.size(); ++i)
            EXPECT_EQ (hits[i] - hits[i - 1], c.spacing);
    }
}

TEST_F (Clocking, HostSyncPlacesStepsOnTheSongGridAndFollowsJumps)
{
    proc->dawSync = true;
    head.playing = true;
    head.ppq = 0.1; // first 1/16 step boundary at ppq 0.25: 0.15 quarters = 3600 samples in
    prepare (48000.0, 500);
    const auto hits = hitTimes (40, 500, true);
    ASSERT_GE (hits.size(), 3u);
    for (size_t i = 0; i < hits.size(); ++i)
        EXPECT_EQ (hits[i], 3600 + (long) i * 6000) << i;
    EXPECT_TRUE (proc->sequencer.running.load());

    // The host jumps to bar 3, beat 2 (ppq 9.0): the sequencer is re-placed, not continued.
    head.ppq = 9.0;
    hitTimes (1, 500, true);
    EXPECT_EQ (proc->sequencer.lastGlobalStep, 36);
    EXPECT_EQ (proc->sequencer.displayStep.load(), 36 % 16);

    // Host stops: the sequencer stops with it.
    head.playing = false;
    hitTimes (1, 500, false);
    EXPECT_FALSE (proc->sequencer.running.load());
    EXPECT_EQ (proc->sequencer.displayStep.load(), -1);
}

// A host that reports its position in whole ticks of 1/1920 quarter note,
// rounded down anew every block, with the exact sample position beside it.
TEST_F (Clocking, HostSyncStaysOnTheGridWhenTheHostCountsItsPositionInTicks)
{
    proc->dawSync = true;
    head.playing = true;
    head.hasTime = true;
    head.ticksPerQuarter = 1920;
    head.bpm = 100.0; // a sixteenth is 7200 samples at 48 kHz
    prepare (48000.0, 512);
    const auto hits = hitTimes (450, 512, true); // 32 steps
    ASSERT_GE (hits.size(), 30u);
    for (size_t i = 0; i < hits.size(); ++i)
        EXPECT_EQ (hits[i], (long) i * 7200) << i;

    // A jump of the host (its sample position does not go on) is followed at once.
    head.ppq = 9.0;
    head.timeInSamples = 9 * 28800;
    hitTimes (1, 512, true);
    EXPECT_EQ (proc->sequencer.lastGlobalStep, 36);
}

TEST_F (Clocking, UnusableHostValuesNeverBreakPlayback)
{
    proc->dawSync = true;
    head.playing = true;
    prepare (48000.0, 512);
    hitTimes (4, 512, true);
    ASSERT_TRUE (proc->sequencer.running.load());
    const float goodTempo = proc->hostTempo.load();

    const double bad[] = { 0.0, 1.0, -120.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity() };
    for (double bpm : bad)
    {
        head.bpm = bpm;
        juce::AudioBuffer<float> buf (proc->getTotalNumOutputChannels(), 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < 20; ++b)
        {
            proc->processBlock (buf, midi);
            head.ppq += 0.0213;
            for (int c = 0; c < buf.getNumChannels(); ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (buf.getSample (c, i)));
        }
        EXPECT_TRUE (proc->sequencer.running.load()) << bpm;
        EXPECT_EQ (proc->hostTempo.load(), goodTempo) << bpm;
    }

    // A position that is not a number: no steps that block, playback goes on after.
    head.bpm = 120.0;
    const auto stepBefore = proc->sequencer.lastGlobalStep;
    head.ppq = std::numeric_limits<double>::quiet_NaN();
    hitTimes (3, 512, false);
    EXPECT_TRUE (proc->sequencer.running.load());
    EXPECT_EQ (proc->sequencer.lastGlobalStep, stepBefore);
    head.ppq = 20.0;
    hitTimes (2, 512, true);
    EXPECT_EQ (proc->sequencer.lastGlobalStep, 80);
}

TEST_F (Clocking, NoPlayHeadRunsAsAStoppedHostAt120)
{
    proc->setPlayHead (nullptr);
    proc->dawSync = true;
    prepare (48000.0, 512);
    proc->startStopRequest = true;
    const auto hits = hitTimes (30, 512, false);
    ASSERT_GE (hits.size(), 2u);
    EXPECT_EQ (hits[1] - hits[0], 6000);
}

TEST_F (Clocking, PowerDropsRequestsAndStopsTheSequencer)
{
    prepare (48000.0, 512);
    setParam ("power", 0.0f);
    proc->startStopRequest = true;
    hitTimes (2, 512, false);
    EXPECT_FALSE (proc->sequencer.running.load());
    EXPECT_FALSE (proc->startStopRequest.load());

    setParam ("power", 1.0f);
    hitTimes (2, 512, false);
    EXPECT_FALSE (proc->sequencer.running.load()); // the dropped request stays dropped

    proc->startStopRequest = true;
    hitTimes (1, 512, false);
    EXPECT_TRUE (proc->sequencer.running.load());
    setParam ("power", 0.0f);
    hitTimes (1, 512, false);
    EXPECT_FALSE (proc->sequencer.running.load());
}

TEST_F (Clocking, TapArmsFillsAndWritesVersions)
{
    prepare (48000.0, 512);
    auto& seq = proc->sequencer;

    // "Play", stopped: arms the intro, a second TAP disarms it.
    proc->tapRequest = true;
    hitTimes (1, 512, false);
    EXPECT_TRUE (seq.fillArmed.load());
    proc->tapRequest = true;
    hitTimes (1, 512, false);
    EXPECT_FALSE (seq.fillArmed.load());

    // Running: asks for a fill-in at the next measure start.
    proc->startStopRequest = true;
    hitTimes (1, 512, false);
    proc->tapRequest = true;
    hitTimes (1, 512, false);
    EXPECT_TRUE (seq.fillNext.load() || seq.playingFill);

    // "1st" with "Accent" selected, running: writes the bass drum on the step that sounded last.
    setParam ("mode", 1.0f);
    setParam ("instr", 0.0f);
    seq.versions[0].clear();
    seq.versionWritten[0] = false;
    hitTimes (14, 512, false); // a few steps of the version
    const int bit = seq.lastBit;
    ASSERT_GE (bit, 0);
    proc->tapRequest = true;
    hitTimes (1, 512, false);
    EXPECT_TRUE (seq.versions[0].isSet (1, bit));
    EXPECT_EQ (seq.versions[0].row (0), 0u);
    EXPECT_TRUE (seq.versionWritten[0].load());
    EXPECT_FALSE (seq.versionWritten[1].load());

    // Stopped in "2nd": nothing is written.
    proc->startStopRequest = true;
    setParam ("mode", 2.0f);
    hitTimes (1, 512, false);
    ASSERT_FALSE (seq.running.load());
    proc->tapRequest = true;
    hitTimes (1, 512, false);
    EXPECT_FALSE (seq.versionWritten[1].load());
}

TEST_F (Clocking, TimerMirrorsTheHostTempoOnlyWithSync)
{
    head.bpm = 128.0;
    prepare (48000.0, 512);
    hitTimes (1, 512, false);
    proc->timerCallback();
    EXPECT_NEAR (proc->apvts.getRawParameterValue ("tempo")->load(), 120.0f, 1e-3f);

    proc->dawSync = true;
    proc->timerCallback();
    EXPECT_NEAR (proc->apvts.getRawParameterValue ("tempo")->load(), 128.0f, 1e-3f);
    EXPECT_EQ (proc->apvts.getParameter ("tempo")->getCurrentValueAsText(), "128.0 BPM");

    // Beyond the parameter's range the tempo is clamped; the clock itself is not.
    head.bpm = 320.0;
    hitTimes (1, 512, false);
    proc->timerCallback();
    EXPECT_NEAR (proc->apvts.getRawParameterValue ("tempo")->load(), 200.0f, 1e-3f);
}
