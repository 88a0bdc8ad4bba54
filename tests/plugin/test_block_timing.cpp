// SPDX-License-Identifier: AGPL-3.0-or-later
// Time through the processor as hosts drive it: synced steps at every block
// size, levels and mutes that glide however coarse the automation, and
// presets that reach the audio thread whole while it plays.
#include "ProcessorFixture.h"
#include "RealtimeGuard.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{
struct HostTransport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }
    double bpm = 120.0, ppq = 0.0;
    bool playing = true;
};

class BlockTiming : public ProcessorFixture
{
protected:
    void setNormalised (const juce::String& id, float plain)
    {
        auto* p = proc->apvts.getParameter (id);
        ASSERT_NE (p, nullptr);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    // Plays `total` samples in blocks from `nextBlock`, calling `before (pos, n)`
    // ahead of each block; returns the main output's left channel.
    template <typename Sizes, typename Before>
    std::vector<float> play (long total, Sizes&& nextBlock, Before&& before, const juce::MidiBuffer& midi = {})
    {
        std::vector<float> out;
        out.reserve ((size_t) total);
        juce::AudioBuffer<float> buf (proc->getTotalNumOutputChannels(), 4096);
        juce::MidiBuffer part;
        for (long pos = 0; pos < total;)
        {
            const int n = (int) std::min<long> (nextBlock(), total - pos);
            before (pos, n);
            buf.setSize (buf.getNumChannels(), n, false, false, true);
            part.clear();
            part.addEvents (midi, (int) pos, n, (int) -pos);
            proc->processBlock (buf, part);
            for (int i = 0; i < n; ++i)
                out.push_back (buf.getSample (0, i));
            pos += n;
        }
        return out;
    }

    // The largest gain step from one sample to the next, in dB, of `moved`
    // against the same sound at a steady level, where the sound is well above
    // its zero crossings.
    static double largestGainStepDb (const std::vector<float>& moved, const std::vector<float>& steady, float steadyGain)
    {
        float peak = 0.0f;
        for (float x : steady)
            peak = std::max (peak, std::abs (x));
        double worst = 0.0, last = 0.0;
        bool haveLast = false;
        for (size_t i = 0; i < moved.size(); ++i)
        {
            if (std::abs (steady[i]) < 0.2f * peak || std::abs (moved[i]) < 1.0e-4f)
            {
                haveLast = false;
                continue;
            }
            const double g = 20.0 * std::log10 ((double) moved[i] / steady[i] * steadyGain);
            if (haveLast)
                worst = std::max (worst, std::abs (g - last));
            last = g;
            haveLast = true;
        }
        return worst;
    }
};
} // namespace

// Rim-shot onsets of the block before each call, read from the voice's own counter.
struct RimShotOnsets
{
    std::vector<long> onsets;
    int lastN = -1;
    long blockStart = 0, blockLen = 0;
    void next (const TessaronAudioProcessor& proc, long pos, int n)
    {
        const auto& rc = proc.kit.rc;
        if (blockLen > 0 && rc.active && rc.n <= blockLen && (lastN < 0 || rc.n != lastN + blockLen))
            onsets.push_back (blockStart + blockLen - rc.n);
        lastN = rc.active ? rc.n : -1;
        blockStart = pos;
        blockLen = n;
    }
};

TEST_F (BlockTiming, ShuffleSwingsTheRimShotsOnBothClocks)
{
    rimShotOnEveryStep();
    setParam ("tempo", 100.0f);
    setNormalised ("shuffle", 4.0f);
    for (bool synced : { false, true })
        for (int block : { 4096, 64, 1 })
        {
            SCOPED_TRACE ((synced ? "sync, block " : "internal, block ") + juce::String (block));
            HostTransport host;
            host.bpm = 100.0;
            proc->dawSync = synced;
            proc->setPlayHead (synced ? &host : nullptr);
            prepare (48000.0, block);
            proc->startStopRequest = ! synced;
            const double step = 48000.0 * 60.0 / 100.0 / 4.0; // 7200 samples
            const long total = (long) (step * (block == 1 ? 9 : 33));
            RimShotOnsets rec;
            play (total, [&] { return block; }, [&] (long pos, int n) {
                rec.next (*proc, pos, n);
                host.ppq = (double) pos / step / 4.0;
            });
            ASSERT_GE (rec.onsets.size(), (size_t) (total / step) - 1);
            for (size_t k = 0; k < rec.onsets.size(); ++k)
            {
                // The long sixteenth twice the short: the offbeat 4/12 of a step late.
                const double ideal = ((double) k + (k % 2 == 1 ? 4.0 / 12.0 : 0.0)) * step;
                ASSERT_LE (std::abs ((double) rec.onsets[k] - ideal), 1.0) << "step " << k;
            }
            // The host stops, or the user does.
            host.playing = false;
            proc->startStopRequest = ! synced;
            play (block, [&] { return block; }, [] (long, int) {});
            ASSERT_FALSE (proc->sequencer.running.load());
            proc->setPlayHead (nullptr);
        }
}

TEST_F (BlockTiming, SyncedRimShotsLandOnTheHostGridAtEveryBlockSize)
{
    // A rim shot on every sixteenth; the host at 133.7 BPM from song position
    // 0.3. Each step must sound once, at the sample nearest its grid point.
    rimShotOnEveryStep();
    proc->dawSync = true;

    struct Case { double rate; int block; int bars; };
    const Case cases[] = { { 48000.0, 4096, 16 }, { 48000.0, 512, 16 }, { 48000.0, 333, 16 }, { 48000.0, 7, 4 },
                           { 48000.0, 1, 2 }, { 44100.0, 0, 16 }, { 96000.0, 0, 8 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, block " + juce::String (c.block));
        HostTransport host;
        host.bpm = 133.7;
        proc->setPlayHead (&host);
        prepare (c.rate, c.block > 0 ? c.block : 4096);
        const double qps = host.bpm / 60.0 / c.rate;
        const long total = (long) (c.bars * 4.0 / qps);
        std::mt19937 rng (11);
        auto sizes = [&] { return c.block > 0 ? c.block : std::uniform_int_distribution<int> (1, 4096) (rng); };

        RimShotOnsets rec;
        play (total, sizes, [&] (long pos, int n) {
            rec.next (*proc, pos, n);
            host.ppq = 0.3 + (double) pos * qps;
        });
        const auto& onsets = rec.onsets;

        // The grid: step k at ppq k / 4, from the first at or after 0.3.
        std::vector<long> ideal;
        for (long k = 2;; ++k)
        {
            const auto s = (long) std::floor ((k * 0.25 - 0.3) / qps + 0.5);
            if (s >= total - 4096)
                break;
            ideal.push_back (s);
        }
        ASSERT_GE (onsets.size(), ideal.size());
        for (size_t i = 0; i < ideal.size(); ++i)
            ASSERT_LE (std::abs (onsets[i] - ideal[i]), 1) << "step " << i;
        proc->setPlayHead (nullptr);
    }
}

TEST_F (BlockTiming, LevelsGlideHoweverCoarseTheAutomation)
{
    // A long kick whose LEVEL a host automates with one value per block.
    setParam ("bd_decay", 1.0f);
    struct Move { int block; float from, to; double seconds; double goalDb; };
    const Move moves[] = { { 4096, 0.75f, 0.25f, 0.5, 0.25 }, { 512, 1.0f, 0.1f, 0.05, 1.0 }, { 64, 0.75f, 0.25f, 0.5, 0.25 } };
    for (const auto& m : moves)
    {
        SCOPED_TRACE ("block " + juce::String (m.block) + ", " + juce::String (m.from) + " to " + juce::String (m.to));
        SetUp();
        setParam ("bd_decay", 1.0f);
        const long total = 48000;
        const auto hit = notes ({ { 36, 0 } });
        auto fixedBlocks = [&] { return m.block; };

        setParam ("level_BD", m.from);
        prepare (48000.0, m.block);
        const auto steady = play (total, fixedBlocks, [] (long, int) {}, hit);

        SetUp();
        setParam ("bd_decay", 1.0f);
        setParam ("level_BD", m.from);
        prepare (48000.0, m.block);
        const long start = 4800, length = (long) (m.seconds * 48000.0);
        const auto moved = play (total, fixedBlocks, [&] (long pos, int) {
            const double t = std::clamp ((double) (pos - start) / (double) length, 0.0, 1.0);
            setNormalised ("level_BD", (float) (m.from + (m.to - m.from) * t));
        }, hit);

        EXPECT_LE (largestGainStepDb (moved, steady, 1.0f), m.goalDb);
        // It gets there: the last quarter plays at the final level.
        const double expected = 20.0 * std::log10 ((double) m.to * m.to / ((double) m.from * m.from));
        for (long i = total * 3 / 4; i < total; i += 997)
            if (std::abs (steady[(size_t) i]) > 1.0e-3f)
                EXPECT_NEAR (20.0 * std::log10 (moved[(size_t) i] / steady[(size_t) i]), expected, 0.05) << i;
    }
}

TEST_F (BlockTiming, MutesFadeWithoutAClickAndThenAreSilent)
{
    setParam ("bd_decay", 1.0f);
    prepare (48000.0, 512);
    const long total = 48000, muteAt = 9728, unmuteAt = 19456; // block boundaries
    const auto hit = notes ({ { 36, 0 } });
    auto blocks = [] { return 512; };
    const auto steady = play (total, blocks, [] (long, int) {}, hit);

    SetUp();
    setParam ("bd_decay", 1.0f);
    prepare (48000.0, 512);
    const auto muted = play (total, blocks, [&] (long pos, int) {
        if (pos == muteAt) setNormalised ("mute_0", 1.0f);
        if (pos == unmuteAt) setNormalised ("mute_0", 0.0f);
    }, hit);

    // No sample-to-sample step steeper than the kick's own ringing makes.
    float ownSlope = 0.0f, slope = 0.0f;
    for (long i = muteAt - 2400; i < total - 1; ++i)
    {
        ownSlope = std::max (ownSlope, std::abs (steady[(size_t) i + 1] - steady[(size_t) i]));
        slope = std::max (slope, std::abs (muted[(size_t) i + 1] - muted[(size_t) i]));
    }
    EXPECT_LE (slope, 1.2f * ownSlope);
    // Faded out within 6 ms: what is left until the unmute is the main DC
    // blocker letting go of the kick's offset, 30 dB and more below it.
    double left = 0.0, kick = 0.0;
    for (long i = muteAt + 288; i < unmuteAt; ++i)
    {
        left += (double) muted[(size_t) i] * muted[(size_t) i];
        kick += (double) steady[(size_t) i] * steady[(size_t) i];
    }
    EXPECT_LT (10.0 * std::log10 (left / kick), -30.0);
    // And back at its level after the unmute.
    double back = 0.0, ref = 0.0;
    for (long i = unmuteAt + 2400; i < total; ++i)
    {
        back += (double) muted[(size_t) i] * muted[(size_t) i];
        ref += (double) steady[(size_t) i] * steady[(size_t) i];
    }
    EXPECT_NEAR (10.0 * std::log10 (back / ref), 0.0, 0.5);
}

TEST_F (BlockTiming, APresetReachesTheAudioThreadWholeWhileItPlays)
{
    // Two presets of the same tempo and cymbal level: one plays the bass drum
    // on every step, the other the snare drum. The audio thread plays in a
    // thread of its own under the real-time guard while the message thread
    // switches between them; every block must play one preset entirely: its
    // pattern, its levels, never the defaults a load starts from.
    UserHome home;
    auto makePreset = [&] (const char* name, int instrument, float bdLevel, float sdLevel) {
        proc->loadPreset (0);
        auto& seq = proc->sequencer;
        for (auto* v : { &seq.patterns[0][0], &seq.patterns[0][1], &seq.patterns[12][0], &seq.patterns[12][1] })
        {
            v->clear();
            v->rows[instrument].store (0xFFFFu);
        }
        setParam ("tempo", 200.0f);
        setParam ("prescale", 1.0f); // 1/32: a step every 1800 samples
        setParam ("level_CY", 0.45f);
        setParam ("level_BD", bdLevel);
        setParam ("level_SD", sdLevel);
        ASSERT_TRUE (proc->saveUserPreset (name));
    };
    makePreset ("a bass drum", 1, 0.6f, 0.3f);
    makePreset ("b snare drum", 2, 0.3f, 0.6f);
    proc->refreshUserPresets();
    ASSERT_EQ (proc->numUserPresets(), 2);
    proc->loadPreset (401);
    setParam ("mode", 0.0f);

    HostTransport host;
    host.bpm = 200.0;
    for (bool synced : { false, true })
    {
        SCOPED_TRACE (synced ? "DAW sync" : "internal clock");
        proc->dawSync = synced;
        proc->setPlayHead (synced ? &host : nullptr);
        prepare (48000.0, 2048);
        proc->startStopRequest = ! synced;

        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 }, mixtures { 0 }, bdBlocks { 0 }, sdBlocks { 0 };
        std::atomic<std::size_t> allocations { 0 }, locks { 0 };
        std::thread audio ([&] {
            juce::AudioBuffer<float> buf (proc->getTotalNumOutputChannels(), 2048);
            juce::MidiBuffer midi;
            long pos = 0;
            while (! stop.load())
            {
                host.ppq = (double) pos * 200.0 / 60.0 / 48000.0;
                rtguard::Counts counts;
                {
                    rtguard::Scope guard;
                    proc->processBlock (buf, midi);
                    counts = guard.counts();
                }
                allocations += counts.allocations;
                locks += counts.locks;
                pos += 2048;
                const auto& k = proc->kit;
                const bool bd = k.bd.active && k.bd.n <= 2048;
                const bool sd = k.sd.active && k.sd.n <= 2048;
                const auto& s = k.settings;
                auto is = [] (float a, float b) { return std::abs (a - b) < 1.0e-6f; };
                const bool levelsA = is (s.level[1], 0.6f) && is (s.level[2], 0.3f);
                const bool levelsB = is (s.level[1], 0.3f) && is (s.level[2], 0.6f);
                const bool whole = (bd != sd) && is (s.level[9], 0.45f) && (bd ? levelsA : levelsB);
                if (! whole && proc->sequencer.running.load())
                    ++mixtures;
                (bd ? bdBlocks : sdBlocks) += 1;
                ++blocks;
                std::this_thread::sleep_for (std::chrono::microseconds (100)); // a host's pacing, roughly
            }
        });

        // Let it run, then switch back and forth, a block or more between switches.
        auto waitForBlocks = [&] (int n) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
            const int target = blocks.load() + n;
            while (blocks.load() < target && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        };
        waitForBlocks (4);
        const int before = blocks.load();
        for (int i = 0; i < 1000; ++i)
        {
            proc->loadPreset (401 + (i & 1));
            waitForBlocks (1);
        }
        stop = true;
        audio.join();

        EXPECT_GE (blocks.load() - before, 1000);
        EXPECT_EQ (mixtures.load(), 0);
        EXPECT_GT (bdBlocks.load(), 100);
        EXPECT_GT (sdBlocks.load(), 100);
        EXPECT_EQ (allocations.load(), 0u);
        EXPECT_EQ (locks.load(), 0u);
        proc->startStopRequest = false;
        proc->setPlayHead (nullptr);
    }
}
