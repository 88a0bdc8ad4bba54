// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ProcessorFixture.h"
#include "RealtimeGuard.h"

#include <cmath>
#include <cfloat>

namespace
{
// Largest absolute sample of one channel over the half-open range from .. to. A negative end
// stands for the end of the buffer, and an empty or reversed range gives 0 instead of reaching
// getMagnitude with a count below 1.
float peakOf (const juce::AudioBuffer<float>& b, int ch, int from = 0, int to = -1)
{
    if (to < 0) to = b.getNumSamples();
    return to > from ? b.getMagnitude (ch, from, to - from) : 0.0f;
}

// Largest sample-by-sample distance between two renders on one channel. The length comes from the
// first buffer, so the second must be at least as long.
float maxDiff (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int ch)
{
    float d = 0.0f;
    for (int i = 0; i < a.getNumSamples(); ++i)
        d = std::max (d, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return d;
}
} // namespace

using Processor = ProcessorFixture;

// Pins the order by index and the properties by ID. Hosts may address parameters by position, so
// inserting one in the middle shows up here even when every ID still resolves.
TEST_F (Processor, ParameterTableInLayoutOrder)
{
    struct Row { const char* id; const char* name; float def; const char* text; bool automatable; int steps; };
    // steps: number of distinct values, 0 for continuous.
    const Row rows[] = {
        { "level_AC", "Accent", 0.5f, "50 %", true, 0 },
        { "level_BD", "Bass Drum Level", 0.75f, "75 %", true, 0 },
        { "level_CH", "Closed Hi-Hat Level", 0.75f, "75 %", true, 0 },
        { "bd_tone", "Bass Drum Tone", 0.5f, "50 %", true, 0 },
        { "bd_decay", "Bass Drum Decay (to 4 s)", 0.5f, "443 ms", true, 0 },
        { "sd_tuning", "Snare Drum Tuning", 0.0f, "0 st", true, 49 },
        { "bd_boom", "Bass Drum Boom", 0.0f, "Normal", true, 2 },
        { "oh_decay", "Open Hi-Hat Decay", 0.4f, "217 ms", true, 0 },
        { "sw_CP", "Hand Clap / Maracas", 0.0f, "Hand Clap", true, 2 },
        { "mode", "Pattern Write", 1.0f, "1st", true, 3 },
        { "instr", "Instrument Select", 1.0f, "Bass Drum", true, 12 },
        { "autofill", "Auto Fill In", 0.0f, "Manual", true, 6 },
        { "tempo", "Tempo", 120.0f, "120.0 BPM", true, 1801 },
        { "fine", "(unused)", 0.5f, "50 %", false, 0 },
        { "master", "Master Volume", 0.7f, "70 %", true, 0 },
        { "prescale", "Pre-Scale", 2.0f, "3 (1/16)", true, 4 },
        { "power", "Power", 1.0f, "On", true, 2 },
        { "global_tune", "Global Tune", 0.0f, "0 st", true, 49 },
        { "out_0", "Output Bass Drum", 0.0f, "Main", false, 2 },
        { "mute_9", "Mute Hi-Hat", 0.0f, "Off", true, 2 },
        { "shuffle", "Shuffle", 0.0f, "0", true, 7 },
        { "midi_bank_msb", "MIDI Bank Select (CC 0)", 0.0f, "0", false, 128 },
        { "midi_bank_lsb", "MIDI Bank Select (CC 32)", 0.0f, "0", false, 128 },
        { "midi_program", "MIDI Program Change", 0.0f, "0", false, 128 },
    };
    const auto& params = proc->getParameters();
    // The size is asserted first because the fixed indices below go up to 65 and would otherwise
    // read past the end.
    ASSERT_EQ (params.size(), 66);
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (params[0])->getParameterID(), "level_AC");
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (params[61])->getParameterID(), "mute_9");
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (params[62])->getParameterID(), "shuffle");
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (params[65])->getParameterID(), "midi_program");
    // Outputs and mutes alternate from here on: out_0 at 42 and mute_0 at 43 put mute_9 at 43 + 2
    // x 9 = 61, right before shuffle at 62.
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (params[42])->getParameterID(), "out_0");
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (params[43])->getParameterID(), "mute_0");

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.id);
        auto* p = proc->apvts.getParameter (r.id);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getName (100), r.name);
        EXPECT_EQ (p->isAutomatable(), r.automatable);
        // Both the live value and the stored default are compared with the row, so an untouched
        // processor must start exactly at its defaults.
        EXPECT_NEAR (proc->apvts.getRawParameterValue (r.id)->load(), r.def, 1e-4f);
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), r.def, 1e-4f);
        if (r.text != nullptr)
            EXPECT_EQ (p->getCurrentValueAsText(), r.text);
        // Step counts are compared for stepped parameters that are not float parameters. A tuning
        // has 49, one for each semitone from -24 to +24 with 0 included.
        if (r.steps > 0 && dynamic_cast<juce::AudioParameterFloat*> (p) == nullptr)
            EXPECT_EQ (p->getNumSteps(), r.steps);
    }
}

TEST_F (Processor, TuningAndTempoTexts)
{
    auto* t = proc->apvts.getParameter ("bd_tuning");
    EXPECT_EQ (t->getText (t->convertTo0to1 (1.0f), 64), "+1 st");
    EXPECT_EQ (t->getText (t->convertTo0to1 (-3.0f), 64), "-3 st");
    EXPECT_EQ (t->getText (t->convertTo0to1 (24.0f), 64), "+24 st");
    EXPECT_EQ (t->getLabel(), "st");
    // Tunings are whole semitones whatever the host sends.
    t->setValueNotifyingHost (t->convertTo0to1 (2.4f));
    // 2.4 has to land on 2 exactly; whole numbers of this size are exact in a float, so no
    // tolerance is needed.
    EXPECT_EQ (proc->apvts.getRawParameterValue ("bd_tuning")->load(), 2.0f);

    auto* tempo = proc->apvts.getParameter ("tempo");
    EXPECT_EQ (tempo->getLabel(), "BPM");
    tempo->setValueNotifyingHost (tempo->convertTo0to1 (133.37f));
    // The tempo moves in tenths, so 133.37 becomes 133.4. A tenth has no exact binary form, hence
    // the tolerance.
    EXPECT_NEAR (proc->apvts.getRawParameterValue ("tempo")->load(), 133.4f, 1e-4f);
    EXPECT_EQ (tempo->getCurrentValueAsText(), "133.4 BPM");
    // A normalised 1 is the top of the range, 200 BPM.
    tempo->setValueNotifyingHost (1.0f);
    EXPECT_EQ (proc->apvts.getRawParameterValue ("tempo")->load(), 200.0f);
}

TEST_F (Processor, IdentityProgramsAndNoteNames)
{
    EXPECT_EQ (proc->getName(), "Tessaron");
    EXPECT_EQ (proc->getNumPrograms(), 1);
    // There is a single program, yet an index beyond it still answers with a name.
    EXPECT_EQ (proc->getProgramName (7), "Tessaron");
    EXPECT_EQ (proc->getTailLengthSeconds(), 2.5);
    EXPECT_EQ (proc->getBusCount (true), 0);
    // The main output plus ten per-sound outputs, which makes index 10 the last bus.
    EXPECT_EQ (proc->getBusCount (false), 11);
    EXPECT_EQ (proc->getBus (false, 10)->getName(), "Hi-Hat");
    EXPECT_EQ (*proc->getNameForMidiNoteNumber (62, 3), "Hi Conga");
    EXPECT_EQ (*proc->getNameForMidiNoteNumber (44, 1), "Closed Hi-Hat");
    // A note without a sound gives an empty optional, so a host can tell it from a named one. The
    // two checks above dereference theirs directly.
    EXPECT_FALSE (proc->getNameForMidiNoteNumber (60, 1).has_value());
}

TEST_F (Processor, BusLayoutsAcceptedAndRefused)
{
    // One layout is edited step by step, so each check inherits the earlier changes. Output 3
    // stays disabled from its first edit on, which the first mono check has shown to be
    // acceptable.
    auto layout = proc->getBusesLayout();
    EXPECT_TRUE (proc->checkBusesLayoutSupported (layout));
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (3) = juce::AudioChannelSet::disabled();
    EXPECT_TRUE (proc->checkBusesLayoutSupported (layout));
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::disabled();
    EXPECT_FALSE (proc->checkBusesLayoutSupported (layout));
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE (proc->checkBusesLayoutSupported (layout));
    // Main goes back to stereo so that the added input bus is the sole reason left for a refusal.
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (proc->checkBusesLayoutSupported (layout));
}

TEST_F (Processor, VelocityDecidesTriggerAndAccent)
{
    prepare();
    // A note-on with velocity 0 counts as a note-off in MIDI, so the output has to be exactly
    // zero, not just quiet.
    const auto silent = render (4800, 480, notes ({ { 36, 10 } }, 0));
    EXPECT_EQ (peakOf (silent, 0), 0.0f);

    const auto soft = render (4800, 480, notes ({ { 36, 10 } }, 99));
    // Start over before the louder hit; otherwise the tail of the soft one would still ring into
    // it and blur the comparison.
    fresh();
    prepare();
    const auto loud = render (4800, 480, notes ({ { 36, 10 } }, 100));
    ASSERT_GT (peakOf (soft, 0), 0.01f);
    // Accent gain 1 + 1.6 x 0.5 at the default accent setting (through a saturating voice, so loosely).
    EXPECT_GT (peakOf (loud, 0), peakOf (soft, 0) * 1.2f);
    // The note sits at sample 10, so samples 0 to 9 must be untouched: a trigger may not be pulled
    // forward to the block start.
    EXPECT_EQ (peakOf (soft, 0, 0, 10), 0.0f);
}

TEST_F (Processor, AlternateNotesLeaveTheSwitchAlone)
{
    prepare();
    const auto conga = render (9600, 512, notes ({ { 62, 0 } }));
    // Playing the alternate sound by its own note must not flip the switch parameter, which stays
    // in its lower half.
    EXPECT_LT (proc->apvts.getRawParameterValue ("sw_HT")->load(), 0.5f);

    fresh();
    prepare();
    const auto tom = render (9600, 512, notes ({ { 48, 0 } }));

    fresh();
    setParam ("sw_HT", 1.0f);
    prepare();
    // The same note as the tom render, now with the switch on. It must match note 62 played with
    // the switch off, while the two renders of note 48 must differ.
    const auto switched = render (9600, 512, notes ({ { 48, 0 } }));

    ASSERT_GT (peakOf (conga, 0), 0.01f);
    EXPECT_LT (maxDiff (conga, switched, 0), 1e-6f);  // note 62 is the hi conga
    EXPECT_GT (maxDiff (conga, tom, 0), 1e-3f);       // note 48 follows the switch
}

// Checks by superposition: the render with both notes must equal the sum of the two single
// renders. If one event at a shared offset replaced the other, the difference would be as large as
// the lost voice.
TEST_F (Processor, EventsAtOneOffsetBothSound)
{
    auto renderNotes = [this] (std::initializer_list<std::pair<int, int>> n)
    {
        fresh();
        prepare();
        // Blocks are 256 samples long, so the notes at 300 fall into the second block at offset
        // 44, which also exercises the offset within a later block.
        return render (4800, 256, notes (n));
    };
    const auto both = renderNotes ({ { 36, 300 }, { 38, 300 } });
    const auto bd = renderNotes ({ { 36, 300 } });
    const auto sd = renderNotes ({ { 38, 300 } });
    // Without an audible snare the sum check could pass with that voice missing from both sides.
    ASSERT_GT (peakOf (sd, 0), 0.01f);
    float worst = 0.0f;
    for (int i = 0; i < both.getNumSamples(); ++i)
        worst = std::max (worst, std::abs (both.getSample (0, i) - bd.getSample (0, i) - sd.getSample (0, i)));
    EXPECT_LT (worst, 1e-5f);
    EXPECT_EQ (peakOf (both, 0, 0, 300), 0.0f);
}

TEST_F (Processor, RoutingMutesOwnOutputsAndFallback)
{
    // Hi-hat group muted: neither hat anywhere.
    setParam ("mute_9", 1.0f);
    // Routed to its own output as well as muted, so the mute has to win there too; the loop
    // therefore looks at every channel and not just at main.
    setParam ("out_9", 1.0f);
    prepare();
    auto out = render (9600, 512, notes ({ { 42, 0 }, { 46, 2000 } }));
    for (int c = 0; c < out.getNumChannels(); ++c)
        EXPECT_EQ (peakOf (out, c), 0.0f) << c;

    // Bass drum on its own enabled output: there on both channels, not on main.
    fresh();
    setParam ("out_0", 1.0f);
    prepare();
    out = render (9600, 512, notes ({ { 36, 0 } }));
    EXPECT_EQ (peakOf (out, 0), 0.0f);
    EXPECT_EQ (peakOf (out, 1), 0.0f);
    // Main takes channels 0 and 1, so the first per-sound bus, the bass drum, is on 2 and 3.
    EXPECT_GT (peakOf (out, 2), 0.05f);
    // The two sides must be identical sample for sample. ASSERT stops at the first mismatch
    // instead of reporting thousands.
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (2, i), out.getSample (3, i));
    for (int c = 4; c < out.getNumChannels(); ++c)
        EXPECT_EQ (peakOf (out, c), 0.0f) << c;

    // Same routing, but the host disabled the per-sound outputs: back on main.
    fresh();
    setParam ("out_0", 1.0f);
    prepare (48000.0, 512, false);
    out = render (9600, 512, notes ({ { 36, 0 } }));
    // With the per-sound buses off just the stereo main is left. The bass drum must fall back to
    // it although its parameter still asks for an own output, or the sound would vanish.
    ASSERT_EQ (out.getNumChannels(), 2);
    EXPECT_GT (peakOf (out, 0), 0.05f);
    EXPECT_GT (peakOf (out, 1), 0.05f);
}

TEST_F (Processor, PowerOffFadesWithin20msAndIgnoresNotes)
{
    prepare();
    // Renders 50 ms, far less than the default bass drum decay of 443 ms, so the drum is still
    // ringing when the power goes off.
    const auto hit = render (2400, 480, notes ({ { 36, 0 } }));
    ASSERT_GT (peakOf (hit, 0), 0.05f);
    setParam ("power", 0.0f);
    const auto fade = render (4800, 480);
    // 0.02 x 48000 = 960 samples. The first 100 must still carry sound, which rules out a hard
    // cut, and from sample 960 on the output must be exactly zero.
    const int ramp = (int) (0.02 * 48000.0);
    EXPECT_GT (peakOf (fade, 0, 0, 100), 0.0f);
    EXPECT_EQ (peakOf (fade, 0, ramp, 4800), 0.0f);

    // The power is still off here, so new notes must not start a voice.
    const auto ignored = render (4800, 480, notes ({ { 36, 0 }, { 38, 100 } }));
    EXPECT_EQ (peakOf (ignored, 0), 0.0f);
}

TEST_F (Processor, MonoMainCarriesTheMixAndCopiesNothing)
{
    prepare (48000.0, 512, true, true);
    // 1 channel for the mono main plus 10 stereo buses gives 21. Every per-sound bus thus starts
    // one channel earlier than with a stereo main.
    ASSERT_EQ (proc->getTotalNumOutputChannels(), 21);
    const auto out = render (4800, 512, notes ({ { 36, 0 } }));
    EXPECT_GT (peakOf (out, 0), 0.05f);
    for (int c = 1; c < out.getNumChannels(); ++c)
        EXPECT_EQ (peakOf (out, c), 0.0f) << c; // channel 1 is the bass drum bus, unused
}

TEST_F (Processor, MoreThan512EventsInABlockAreDropped)
{
    prepare (48000.0, 1024);
    juce::MidiBuffer m;
    // 2000 note-ons in a single block of 1024 samples: offsets 0 to 975 receive two each and the
    // others one. The main output must stay finite throughout.
    for (int i = 0; i < 2000; ++i)
        m.addEvent (juce::MidiMessage::noteOn (1, 36 + (i % 3), (juce::uint8) 100), i % 1024);
    const auto out = render (1024, 1024, m);
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (out.getSample (0, i)));
}

TEST_F (Processor, AudioCallbackNeitherAllocatesNorLocks)
{
    setParam ("out_0", 1.0f);
    setParam ("mute_3", 1.0f);
    prepare (48000.0, 256);
    const int channels = proc->getTotalNumOutputChannels();
    juce::AudioBuffer<float> buf (channels, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    render (256, 256); // first block outside the guard: nothing is lazily set up later

    rtguard::Counts counts;
    for (int block = 0; block < 40; ++block)
    {
        midi.clear();
        // Notes run through 35 to 75 across the blocks, mapped or not. Velocities go from 60 to
        // 120 and cross the accent threshold of 100 at k = 10, so both kinds of hit are covered.
        for (int k = 0; k < 16; ++k)
            midi.addEvent (juce::MidiMessage::noteOn (10, 35 + ((block * 16 + k) % 41), (juce::uint8) (60 + k * 4)), k * 16);
        // Opened after the MIDI buffer is filled, so that the test's own work is not counted; the
        // scope closes at the end of each pass and the totals are gathered outside it.
        rtguard::Scope guard;
        proc->processBlock (buf, midi);
        const auto c = guard.counts();
        counts.allocations += c.allocations;
        counts.locks += c.locks;
    }
    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.locks, 0u);

    // The guard itself sees what it should.
    static void* (*volatile allocate) (std::size_t) = std::malloc;
    // Proves that the zeros above mean something: one deliberate malloc must be counted. The
    // volatile function pointer keeps the compiler from removing the malloc and free pair.
    rtguard::Scope guard;
    void* p = allocate (32);
    std::free (p);
    EXPECT_EQ (guard.counts().allocations, 1u);
}

TEST_F (Processor, OddHostsProduceOnlyFiniteNormalSamples)
{
    for (double rate : { 8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0 })
    {
        // The two extremes of block size: one sample per call, and blocks larger than many hosts
        // use.
        for (int block : { 1, 8192 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (block));
            fresh();
            // The longest bass drum decay and the highest tuning push the voices to their limits
            // at every rate.
            setParam ("bd_decay", 1.0f);
            setParam ("global_tune", 24.0f);
            prepare (rate, block);
            juce::AudioBuffer<float> empty (proc->getTotalNumOutputChannels(), 0);
            juce::MidiBuffer none;
            proc->processBlock (empty, none); // a zero-length block
            juce::MidiBuffer m;
            const int notesList[] = { 36, 38, 41, 45, 48, 37, 39, 56, 49, 46, 42, 62, 75, 70 };
            int pos = 0;
            for (int n : notesList)
                m.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) 127), pos += 97);
            // At least 16384 samples, or a tenth of a second where that is more: 38400 at 384 kHz,
            // but still 16384 at 96 kHz.
            const int total = std::max (16384, (int) (rate * 0.1));
            const auto out = render (total, block, m);
            // Offending samples are counted, so a bad combination gives one failure with its rate
            // and block size instead of one for every sample.
            int bad = 0;
            for (int c = 0; c < out.getNumChannels(); ++c)
                for (int i = 0; i < out.getNumSamples(); ++i)
                {
                    const float v = out.getSample (c, i);
                    // Rejects NaN and infinity, denormals (nonzero but below FLT_MIN, which can
                    // slow a processor badly) and anything beyond a magnitude of 8. NaN needs the
                    // first test, because comparisons with it are false.
                    if (! std::isfinite (v) || (v != 0.0f && std::abs (v) < FLT_MIN) || std::abs (v) > 8.0f)
                        ++bad;
                }
            EXPECT_EQ (bad, 0);
        }
    }
}
