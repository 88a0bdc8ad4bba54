// SPDX-License-Identifier: AGPL-3.0-or-later
// MIDI control: program change and bank select load presets on the bar line,
// key-switch notes work the performance controls, and nothing of it acts
// unless the user switched it on.
#include "ProcessorFixture.h"
#include "RealtimeGuard.h"
#include "presets/KitPresets.h"

#include <cmath>
#include <map>
#include <vector>

namespace
{
class MidiControl : public ProcessorFixture
{
protected:
    // Plays `total` samples in blocks of `block` with `midi`; returns the
    // onsets of the closed hat and the bass drum, read from the voices' own
    // counters after every block.
    struct Onsets { std::vector<long> ch, bd; };
    Onsets play (long total, int block, const juce::MidiBuffer& midi, std::vector<float>* out = nullptr)
    {
        Onsets onsets;
        juce::AudioBuffer<float> buf (proc->getTotalNumOutputChannels(), block);
        juce::MidiBuffer part;
        int lastCh = -1, lastBd = -1;
        auto record = [] (const vx::Voice& v, long end, int n, int& last, std::vector<long>& to) {
            if (v.active && v.n <= n && (last < 0 || v.n != last + n))
                to.push_back (end - v.n);
            last = v.active ? v.n : -1;
        };
        for (long pos = 0; pos < total; pos += block)
        {
            const int n = (int) std::min<long> (block, total - pos);
            buf.setSize (buf.getNumChannels(), n, false, false, true);
            part.clear();
            part.addEvents (midi, (int) pos, n, (int) -pos);
            {
                rtguard::Scope guard;
                proc->processBlock (buf, part);
                const auto counts = guard.counts();
                EXPECT_EQ (counts.allocations + counts.locks, 0u) << "the audio thread allocated or locked";
            }
            record (proc->kit.ch, pos + n, n, lastCh, onsets.ch);
            record (proc->kit.bd, pos + n, n, lastBd, onsets.bd);
            if (out != nullptr)
                for (int i = 0; i < n; ++i)
                    out->push_back (buf.getSample (0, i));
            proc->flushAudioRequests(); // the message thread between blocks
        }
        return onsets;
    }

    static bool has (const std::vector<long>& v, long t) { return std::find (v.begin(), v.end(), t) != v.end(); }

    static juce::MidiBuffer messages (std::initializer_list<std::pair<juce::MidiMessage, int>> list)
    {
        juce::MidiBuffer m;
        for (const auto& [msg, pos] : list)
            m.addEvent (msg, pos);
        return m;
    }
};
} // namespace

TEST_F (MidiControl, ProgramChangeLandsTheNewRhythmOnTheNextBarLine)
{
    // Rhythm 1 (130 BPM, closed hat on steps 3, 7, 11, 15) running on the
    // internal clock; program 1 mid-bar asks for rhythm 2 (126 BPM, closed
    // hat on step 1). Its first step must sound on the bar line, the sample
    // rhythm 1's seventeenth step would have taken, and the next at its tempo.
    const double step1 = 48000.0 * 60.0 / 130.0 / 4.0, step2 = 48000.0 * 60.0 / 126.0 / 4.0;
    const long barLine = (long) (16.0 * step1);
    const long second = (long) (16.0 * step1 + step2);
    for (int block : { 512, 333, 64 })
    {
        SCOPED_TRACE ("block " + juce::String (block));
        SetUp();
        proc->loadPreset (1);
        proc->setMidiControl (true);
        prepare (48000.0, block);
        proc->startStopRequest = true;
        const auto onsets = play (second + 2000, block, messages ({ { juce::MidiMessage::programChange (3, 1), 30000 } }));

        EXPECT_TRUE (has (onsets.ch, barLine)) << "rhythm 2's first step on the bar line";
        EXPECT_TRUE (has (onsets.bd, barLine));
        EXPECT_TRUE (has (onsets.ch, second)) << "its second step at its own tempo";
        EXPECT_TRUE (has (onsets.ch, (long) (14.0 * step1))) << "rhythm 1 played to its bar's end";
        for (long t : onsets.ch)
            EXPECT_TRUE (t <= (long) (14.0 * step1) || t >= barLine) << t;
        EXPECT_EQ (proc->currentPreset.load(), 2);
        EXPECT_NEAR (proc->apvts.getRawParameterValue ("tempo")->load(), 126.0f, 1e-3f);
        EXPECT_EQ (proc->sequencer.patterns[0][0].row (11), vx::kitPresets[1].rowsA[11]);
    }
}

TEST_F (MidiControl, BankSelectReachesTheWholeBankAndUnknownNumbersChangeNothing)
{
    proc->setMidiControl (true);
    prepare (48000.0, 512);
    struct Case { int msb, lsb, program, preset; };
    const Case cases[] = { { 0, 0, 0, 1 }, { 0, 0, 127, 128 }, { 0, 1, 0, 129 }, { 0, 3, 15, 400 }, { 1, 0, 0, 0 },
                           { 0, 3, 16, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.msb) + "/" + juce::String (c.lsb) + " program " + juce::String (c.program));
        proc->loadPreset (5);
        const auto rowBefore = proc->sequencer.patterns[0][0].row (1);
        // Stopped: the load happens at once.
        play (512, 512, messages ({ { juce::MidiMessage::controllerEvent (1, 0, c.msb), 0 },
                                    { juce::MidiMessage::controllerEvent (1, 32, c.lsb), 0 },
                                    { juce::MidiMessage::programChange (1, c.program), 10 } }));
        if (c.preset > 0)
        {
            EXPECT_EQ (proc->currentPreset.load(), c.preset);
            EXPECT_EQ (proc->sequencer.patterns[0][0].row (1), vx::kitPresets[c.preset - 1].rowsA[1]);
        }
        else
        {
            EXPECT_EQ (proc->currentPreset.load(), 5);
            EXPECT_EQ (proc->sequencer.patterns[0][0].row (1), rowBefore);
        }
    }
}

TEST_F (MidiControl, UserPresetsByProgramChangeAfterTheFactoryBank)
{
    UserHome home;
    proc->loadPreset (0);
    proc->sequencer.patterns[0][0].rows[9].store (0x00FFu);
    setParam ("level_CY", 0.4f);
    ASSERT_TRUE (proc->saveUserPreset ("mine"));
    proc->loadPreset (3);
    proc->setMidiControl (true);
    prepare (48000.0, 256);
    // Bank 3, program 16: number 401, the first user preset.
    play (1024, 256, messages ({ { juce::MidiMessage::controllerEvent (1, 32, 3), 0 },
                                 { juce::MidiMessage::programChange (1, 16), 0 } }));
    EXPECT_EQ (proc->currentPreset.load(), 401);
    EXPECT_EQ (proc->sequencer.patterns[0][0].row (9), 0x00FFu);
    EXPECT_NEAR (proc->apvts.getRawParameterValue ("level_CY")->load(), 0.4f, 1e-6f);
}

TEST_F (MidiControl, KeySwitchesWorkThePerformanceControls)
{
    proc->loadPreset (1);
    proc->setMidiControl (true);
    prepare (48000.0, 512);
    auto& seq = proc->sequencer;

    // START/STOP at the sample the note arrives: the first step sounds there.
    auto onsets = play (4096, 512, messages ({ { juce::MidiMessage::noteOn (1, 24, (juce::uint8) 100), 1234 } }));
    ASSERT_TRUE (seq.running.load());
    ASSERT_FALSE (onsets.bd.empty());
    EXPECT_EQ (onsets.bd.front(), 1234);

    // Variation B as the panel's key: the parameter, taken at the next measure.
    play (512, 512, messages ({ { juce::MidiMessage::noteOn (1, 28, (juce::uint8) 100), 0 } }));
    EXPECT_EQ (proc->apvts.getRawParameterValue ("basicVar")->load(), 1.0f);
    play (512, 512, messages ({ { juce::MidiMessage::noteOn (1, 26, (juce::uint8) 100), 0 } }));
    EXPECT_EQ (proc->apvts.getRawParameterValue ("basicVar")->load(), 0.0f);

    // Fill-in: asked for at the next measure start.
    play (512, 512, messages ({ { juce::MidiMessage::noteOn (1, 29, (juce::uint8) 100), 0 } }));
    EXPECT_TRUE (seq.fillNext.load() || seq.playingFill);

    // TAP in "1st" writes the selected instrument on the step that sounded last.
    setParam ("mode", 1.0f);
    setParam ("instr", 11.0f);
    seq.versions[0].clear();
    seq.versionWritten[0] = false;
    play (20000, 512, {});
    const int bit = seq.lastBit;
    play (512, 512, messages ({ { juce::MidiMessage::noteOn (1, 31, (juce::uint8) 100), 0 } }));
    EXPECT_TRUE (seq.versions[0].isSet (11, bit));
    EXPECT_TRUE (seq.versionWritten[0].load());

    // START/STOP again stops at its sample.
    play (512, 512, messages ({ { juce::MidiMessage::noteOn (1, 24, (juce::uint8) 100), 100 } }));
    EXPECT_FALSE (seq.running.load());
}

TEST_F (MidiControl, OffByDefaultAndThenEveryControlMessageLeavesTheOutputAsItWas)
{
    EXPECT_FALSE (proc->getMidiControl());
    const auto controls = messages ({ { juce::MidiMessage::noteOn (1, 24, (juce::uint8) 100), 100 },
                                      { juce::MidiMessage::controllerEvent (1, 0, 0), 200 },
                                      { juce::MidiMessage::programChange (1, 7), 300 },
                                      { juce::MidiMessage::noteOn (1, 28, (juce::uint8) 100), 400 },
                                      { juce::MidiMessage::noteOn (1, 29, (juce::uint8) 100), 500 },
                                      { juce::MidiMessage::noteOn (1, 31, (juce::uint8) 100), 600 },
                                      { juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 700 } });
    auto renderWith = [&] (const juce::MidiBuffer& midi) {
        SetUp();
        proc->loadPreset (1);
        prepare (48000.0, 512);
        proc->startStopRequest = true;
        std::vector<float> out;
        play (48000, 512, midi, &out);
        return out;
    };
    juce::MidiBuffer kickOnly;
    kickOnly.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 700);
    const auto with = renderWith (controls);
    EXPECT_EQ (proc->currentPreset.load(), 1);
    EXPECT_EQ (with, renderWith (kickOnly));
}

TEST_F (MidiControl, TheSettingTravelsInTheSongAndOlderSongsRestoreItOff)
{
    proc->setMidiControl (true);
    juce::MemoryBlock saved;
    proc->getStateInformation (saved);
    TessaronAudioProcessor other;
    other.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (other.getMidiControl());

    proc->setMidiControl (false);
    juce::MemoryBlock off;
    proc->getStateInformation (off);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (off.getData(), (int) off.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->hasAttribute ("midiControl")); // a song without it reads as before
    other.setStateInformation (off.getData(), (int) off.getSize());
    EXPECT_FALSE (other.getMidiControl());
}

TEST_F (MidiControl, TheMappedParametersOfAVst3HostActAsProgramChange)
{
    // What a VST3 host sends instead of MIDI: the mapped parameters move.
    auto set = [this] (const char* id, int v) {
        auto* p = proc->apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 ((float) v));
    };
    prepare (48000.0, 512);
    set ("midi_program", 9); // while off: nothing, and no load when switched on later
    play (512, 512, {});
    proc->setMidiControl (true);
    play (512, 512, {});
    EXPECT_EQ (proc->currentPreset.load(), 0);

    set ("midi_bank_lsb", 1);
    set ("midi_program", 4); // bank 1, program 4: rhythm 133
    play (512, 512, {});
    EXPECT_EQ (proc->currentPreset.load(), 133);

    // A restored song's values are no program change.
    juce::MemoryBlock saved;
    proc->getStateInformation (saved);
    proc->loadPreset (7);
    proc->setStateInformation (saved.getData(), (int) saved.getSize());
    set ("midi_program", 4);
    play (512, 512, {});
    EXPECT_EQ (proc->currentPreset.load(), 133);
    proc->loadPreset (7);
    play (512, 512, {});
    EXPECT_EQ (proc->currentPreset.load(), 7);
}
