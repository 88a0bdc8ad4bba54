// SPDX-License-Identifier: AGPL-3.0-or-later
// Playing the machine from MIDI: program change and bank select load a
// preset, at the next bar line while the rhythm runs and at once while it is
// stopped; key-switch notes below the note map work START/STOP, the basic
// variation, the fill-in and TAP. Off unless the user switches it on.
#include "PluginProcessor.h"
#include "presets/KitPresets.h"
#include "presets/MakeVersion.h"

#include <cmath>
#include <limits>

using namespace tessaron;

TessaronAudioProcessor::KeySwitch TessaronAudioProcessor::keySwitch (int note)
{
    switch (note)
    {
        case 24: return KeySwitch::startStop;  // C0 (C1 in some hosts' naming)
        case 26: return KeySwitch::variationA; // D0
        case 28: return KeySwitch::variationB; // E0
        case 29: return KeySwitch::fillIn;     // F0
        case 31: return KeySwitch::tap;        // G0
        default: return KeySwitch::none;
    }
}

void TessaronAudioProcessor::setMidiControl (bool on)
{
    if (on && ! factoryValuesReady.load())
        buildFactoryValues();
    if (on && ! midiControl.load())
        mappedParamsRestored.store (true); // what the mapped parameters hold now is no program change
    midiControl.store (on);
}

// What each factory rhythm sets, as block values: every sound setting from
// its default, then the rhythm's tempo, pre-scale and overrides. Built on the
// message thread, read by the audio thread when a program change loads one.
void TessaronAudioProcessor::buildFactoryValues()
{
    std::vector<std::pair<int, float>> defaults;
    auto legal = [this] (const juce::String& id, std::optional<double> plain, std::vector<std::pair<int, float>>& out) {
        const int index = blockParamIndex (id);
        auto* p = apvts.getParameter (id);
        if (index < 0 || p == nullptr)
            return;
        const float v = p->convertFrom0to1 (p->convertTo0to1 (legalValue (*p, plain)));
        for (auto& [i, x] : out)
            if (i == index)
            {
                x = v;
                return;
            }
        out.emplace_back (index, v);
    };
    for (const auto& id : soundParamIds())
        if (auto* p = apvts.getParameter (id))
            legal (id, p->convertFrom0to1 (p->getDefaultValue()), defaults);

    std::vector<std::vector<std::pair<int, float>>> table ((size_t) vx::kNumKitPresets, defaults);
    for (int n = 0; n < vx::kNumKitPresets; ++n)
    {
        const auto& k = vx::kitPresets[n];
        auto& values = table[(size_t) n];
        legal ("tempo", k.tempo, values);
        legal ("prescale", (double) k.prescale, values);
        for (const auto& piece : juce::StringArray::fromTokens (juce::String::fromUTF8 (k.overrides), ";", ""))
            if (piece.containsChar ('='))
                legal (piece.upToFirstOccurrenceOf ("=", false, false).trim(),
                       piece.fromFirstOccurrenceOf ("=", false, false).trim().getFloatValue(), values);
    }
    factoryValues.swap (table);
    factoryValuesReady.store (true);
}

bool TessaronAudioProcessor::presetExists (int number) const noexcept
{
    return number >= 1 && number <= kNumFactoryPresets + userPresetCount.load();
}

//==============================================================================
// Audio thread.

// The control messages of the block in order; bank select only updates the
// bank the program changes after it use.
int TessaronAudioProcessor::scanControls (const juce::MidiBuffer& midi, int numSamples, ControlEvent* out) noexcept
{
    int count = 0;

    // A VST3 host hands Bank Select and program change over as the mapped
    // parameters, at the block's start.
    const int bank[2] = { (int) rawValue[bpBankMsb]->load(), (int) rawValue[bpBankLsb]->load() };
    const int program = (int) rawValue[bpProgram]->load();
    if (! mappedParamsRestored.exchange (false))
    {
        if (bank[0] != lastMappedBank[0])
            bankMsb = bank[0];
        if (bank[1] != lastMappedBank[1])
            bankLsb = bank[1];
        if (program != lastMappedProgram)
            out[count++] = { 0, KeySwitch::none, 128 * (bankMsb * 128 + bankLsb) + program + 1 };
    }
    lastMappedBank[0] = bank[0];
    lastMappedBank[1] = bank[1];
    lastMappedProgram = program;

    for (const auto meta : midi)
    {
        const auto msg = meta.getMessage();
        const int offset = juce::jlimit (0, std::max (0, numSamples - 1), meta.samplePosition);
        ControlEvent e { offset, KeySwitch::none, 0 };
        if (msg.isController() && msg.getControllerNumber() == 0)
            bankMsb = msg.getControllerValue();
        else if (msg.isController() && msg.getControllerNumber() == 32)
            bankLsb = msg.getControllerValue();
        else if (msg.isProgramChange())
            e.program = 128 * (bankMsb * 128 + bankLsb) + msg.getProgramChangeNumber() + 1;
        else if (msg.isNoteOn() && msg.getVelocity() > 0)
            e.key = keySwitch (msg.getNoteNumber());
        if ((e.program > 0 || e.key != KeySwitch::none) && count < kMaxControlEvents)
            out[count++] = e;
    }
    return count;
}

void TessaronAudioProcessor::applyControl (const ControlEvent& e, vx::ClockBlock& b) noexcept
{
    auto& seq = sequencer;
    if (e.program > 0)
    {
        if (! presetExists (e.program))
            return; // a number with no preset changes nothing
        cuedPreset = e.program;
        if (e.program <= kNumFactoryPresets)
            planFactoryCue (e.program);
        else
            requestedUserPreset.store (e.program);
        if (! seq.running.load())
            takeCue (e.offset, b);
        return;
    }
    switch (e.key)
    {
        case KeySwitch::startStop: b.startStopRequest = true; break;
        case KeySwitch::tap:       b.tapRequest = true; break;
        case KeySwitch::fillIn:
            if (seq.running.load())
                seq.fillNext.store (true);
            else
                seq.fillArmed.store (true);
            break;
        case KeySwitch::variationA:
        case KeySwitch::variationB:
        {
            // As the panel's key: the parameter, which the sequencer takes at the next measure.
            const int variation = e.key == KeySwitch::variationB ? 1 : 0;
            setFromAudio (bpBasicVar, (float) variation);
            seq.basicVariation = variation;
            break;
        }
        case KeySwitch::none: break;
    }
}

// A factory rhythm built on the audio thread from the bank's own table: no
// file, no allocation.
void TessaronAudioProcessor::planFactoryCue (int number) noexcept
{
    auto& image = midiCue;
    const auto& k = vx::kitPresets[number - 1];
    image.basicSlot = juce::jlimit (0, 11, sequencer.selectedBasic.load());
    image.fillSlot = juce::jlimit (12, 15, sequencer.selectedFill.load());
    for (int v = 0; v < 2; ++v)
    {
        image.basic[v].clear();
        image.fill[v].clear();
        for (int r = 0; r < 12; ++r)
        {
            image.basic[v].rows[r].store (v == 0 ? k.rowsA[r] : k.rowsB[r]);
            image.fill[v].rows[r].store (k.rowsFill[r]);
        }
        image.basic[v].last1.store (juce::jlimit (1, 16, (int) k.length));
        image.fill[v].last1.store (juce::jlimit (1, 16, (int) k.fillLength));
    }
    for (int v = 0; v < 2; ++v)
    {
        image.replacesVersion[v] = ! sequencer.versionWritten[v].load();
        if (image.replacesVersion[v])
            makeVersion (image.versions[v], k.rowsA, k.rowsB, number, v);
    }
    image.held.fill (false);
    if (factoryValuesReady.load())
        for (const auto& [i, x] : factoryValues[(size_t) (number - 1)])
        {
            image.values[(size_t) i] = x;
            image.held[(size_t) i] = true;
        }
}

// At a bar line (or at once while stopped): the cued preset, if it is ready.
void TessaronAudioProcessor::takeCue (int offset, vx::ClockBlock& b) noexcept
{
    if (cuedPreset <= kNumFactoryPresets)
    {
        applyCue (midiCue, cuedPreset, offset, b);
        cuedPreset = -1;
        return;
    }
    int ready = cueReady;
    if (userCueNumber.load() != cuedPreset || ! userCueState.compare_exchange_strong (ready, cueTaken))
        return; // not read yet: the next bar line
    applyCue (userCue, cuedPreset, offset, b);
    userCueState.store (cueEmpty);
    cuedPreset = -1;
}

void TessaronAudioProcessor::applyCue (const Handover::Image& image, int number, int offset, vx::ClockBlock& b) noexcept
{
    auto& seq = sequencer;
    for (int v = 0; v < 2; ++v)
    {
        seq.patterns[image.basicSlot][v].copyFrom (image.basic[v]);
        seq.patterns[image.fillSlot][v].copyFrom (image.fill[v]);
        if (image.replacesVersion[v])
            seq.versions[v].copyFrom (image.versions[v]);
    }
    for (size_t i = 0; i < image.values.size(); ++i)
        if (image.held[i])
            setFromAudio ((int) i, image.values[i]);
    if ((int) rawValue[bpMode]->load() != 0)
        setFromAudio (bpMode, 0.0f); // a preset plays in "Play"

    // The new sound from this sample on; the sequencer's settings at once.
    pendingValues = readBlockValues (nullptr);
    pendingSettingsAt = offset;
    seq.mode = (int) pendingValues[bpMode];
    seq.prescale = (int) pendingValues[bpPrescale];
    seq.basicVariation = (int) pendingValues[bpBasicVar] < 1 ? 0 : 1;
    b.tempo = pendingValues[bpTempo];
    midiLoadedPreset.store (number);
}

//==============================================================================
// Message thread.

void TessaronAudioProcessor::flushAudioRequests()
{
    // Each value the audio thread set goes to the host; the block plays it
    // until then, and a newer one it sets meanwhile is kept for the next round.
    if (audioSetPending.load())
    {
        for (int i = 0; i < kNumBlockParams; ++i)
        {
            float v = audioSet[(size_t) i].load();
            if (std::isnan (v))
                continue;
            setParameterByValue (blockParamId (i), v);
            audioSet[(size_t) i].compare_exchange_strong (v, std::numeric_limits<float>::quiet_NaN());
        }
        // The block reads the array only while this is set: cleared first,
        // then set again for anything still there (a value set meanwhile).
        audioSetPending.store (false);
        for (const auto& v : audioSet)
            if (! std::isnan (v.load()))
            {
                audioSetPending.store (true);
                break;
            }
    }
    if (const int n = midiLoadedPreset.exchange (-1); n > 0)
        finishLoad (n, numUserPresets());

    // A user preset asked for by program change: read it for the audio thread.
    const int wanted = requestedUserPreset.exchange (-1);
    if (wanted > kNumFactoryPresets)
    {
        int state = userCueState.load();
        if (state == cueEmpty || (state == cueReady && userCueState.compare_exchange_strong (state, cueWriting)))
        {
            userCueState.store (cueWriting);
            planPreset (wanted, userCue);
            userCueNumber.store (wanted);
            userCueState.store (cueReady);
        }
        else
        {
            requestedUserPreset.store (wanted); // the audio thread is copying the last one: next round
        }
    }
}
