// SPDX-License-Identifier: AGPL-3.0-or-later
// Everything a busy host and a busy user do at once, for a few seconds: the
// audio thread plays 64-sample blocks with notes under a host transport, a
// host thread saves and restores the state, the message thread loads factory
// and user presets, rescans, moves parameters as the panel does and mirrors
// tempi, and another thread saves user presets. Run under ThreadSanitizer it
// proves the threads share nothing unguarded; everywhere it proves that the
// machine still plays and that its state still round-trips exactly.
#include "ProcessorFixture.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

namespace
{
struct MovingPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm.load());
        info.setPpqPosition (ppq.load());
        info.setIsPlaying (true);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        return info;
    }
    std::atomic<double> bpm { 128.0 }, ppq { 0.0 };
};

} // namespace

class Stress : public ProcessorFixture
{
};

TEST_F (Stress, AudioHostStateMessageThreadAndSavesAtOnce)
{
    UserHome home;
    const auto seconds = std::chrono::milliseconds (3000);

    ASSERT_TRUE (proc->saveUserPreset ("Alpha"));
    ASSERT_TRUE (proc->saveUserPreset ("Beta"));
    proc->loadPreset (17);
    MovingPlayHead head;
    proc->setPlayHead (&head);
    proc->dawSync.store (true);
    prepare (48000.0, 64);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, runningBlocks { 0 }, stepChanges { 0 }, stateTrips { 0 }, saves { 0 };
    std::atomic<float> peak { 0.0f };
    std::atomic<bool> nonFinite { false };

    std::thread audio ([&]
    {
        const int channels = proc->getTotalNumOutputChannels();
        juce::AudioBuffer<float> buf (channels, 64);
        juce::MidiBuffer midi;
        int lastStep = -1;
        float localPeak = 0.0f;
        for (int n = 0; ! stop.load(); ++n)
        {
            midi.clear();
            if (n % 50 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (10, 36 + (n / 50) % 40, (juce::uint8) (n % 100 == 0 ? 120 : 90)), n % 64);
            proc->processBlock (buf, midi);
            head.ppq.store (head.ppq.load() + 64.0 * head.bpm.load() / 60.0 / 48000.0);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 64; ++i)
                {
                    const float s = buf.getSample (c, i);
                    if (! std::isfinite (s))
                        nonFinite.store (true);
                    localPeak = std::max (localPeak, std::abs (s));
                }
            if (proc->transportRunning.load())
                runningBlocks.fetch_add (1);
            const int step = proc->sequencer.displayStep.load();
            if (step != lastStep)
            {
                stepChanges.fetch_add (1);
                lastStep = step;
            }
            blocks.fetch_add (1);
        }
        peak.store (localPeak);
    });

    std::thread hostState ([&]
    {
        while (! stop.load())
        {
            juce::MemoryBlock state;
            proc->getStateInformation (state);
            proc->setStateInformation (state.getData(), (int) state.getSize());
            stateTrips.fetch_add (1);
        }
    });

    // Saves, and a preset that comes and goes (as when the user deletes its
    // file): the list grows and shrinks under the message thread's loads.
    std::thread saver ([&]
    {
        const auto gamma = TessaronAudioProcessor::presetsFolder().getChildFile ("Gamma.vxpreset");
        while (! stop.load())
        {
            for (const char* name : { "Alpha", "Gamma" })
                if (proc->saveUserPreset (name))
                    saves.fetch_add (1);
            gamma.deleteFile();
            proc->refreshUserPresets();
        }
        proc->saveUserPreset ("Gamma");
    });

    // The message thread.
    std::mt19937 rng (7);
    const auto end = std::chrono::steady_clock::now() + seconds;
    const juce::StringArray knobs { "level_BD", "bd_tone", "sd_snappy", "cy_decay", "master", "global_tune" };
    int loads = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        switch (rng() % 6)
        {
            case 0: proc->loadPreset (1 + (int) (rng() % 400)); ++loads; break;
            case 1: proc->loadPreset (401 + (int) (rng() % 3)); ++loads; break;
            case 2: proc->refreshUserPresets(); break;
            case 3:
                if (auto* p = proc->apvts.getParameter (knobs[(int) (rng() % (unsigned) knobs.size())]))
                {
                    p->beginChangeGesture();
                    for (int k = 0; k < 8; ++k)
                        p->setValueNotifyingHost ((float) (rng() % 1000) / 999.0f);
                    p->endChangeGesture();
                }
                break;
            case 4:
                // As the SYNC key and the processor's timer mirror the tempo.
                proc->mirroredTempo.store (0.0f);
                proc->timerCallback();
                (void) proc->presetTempo.load();
                break;
            default:
                for (int i = 0; i < proc->numUserPresets(); ++i)
                    EXPECT_FALSE (proc->presetName (401 + i).endsWith (".tmp"));
                break;
        }
    }
    stop.store (true);
    audio.join();
    hostState.join();
    saver.join();

    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (loads, 10);
    EXPECT_GT (stateTrips.load(), 10);
    EXPECT_GT (saves.load(), 2);
    EXPECT_FALSE (nonFinite.load());
    EXPECT_GT (peak.load(), 0.01f);           // there was sound
    EXPECT_GT (runningBlocks.load(), 0);      // the sequencer ran under the host transport
    EXPECT_GT (stepChanges.load(), 4);        // and stepped
    proc->setPlayHead (nullptr);

    // No temporary of a save is left in the folder or in the list.
    proc->refreshUserPresets();
    EXPECT_EQ (proc->numUserPresets(), 3);
    EXPECT_EQ (TessaronAudioProcessor::presetsFolder().findChildFiles (juce::File::findFiles, false, "*").size(), 3);

    // The final state round-trips exactly, into this instance and a new one.
    juce::MemoryBlock first, second, third;
    proc->getStateInformation (first);
    proc->setStateInformation (first.getData(), (int) first.getSize());
    proc->getStateInformation (second);
    EXPECT_EQ (first, second);
    TessaronAudioProcessor other;
    other.setStateInformation (first.getData(), (int) first.getSize());
    other.getStateInformation (third);
    EXPECT_EQ (first, third);
}
