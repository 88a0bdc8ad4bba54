// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PluginProcessor.h"
#include "editor/Assets.h"
#include "sequencer/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace tessaron;

juce::VST3ClientExtensions* tessaron::vst3Extensions = nullptr;

namespace
{

// 6 Hz one-pole corner, kept below Nyquist at very low sample rates.
float dcCoefficient (double sampleRate)
{
    return (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi
                                    * std::min (6.0, 0.49 * sampleRate) / sampleRate));
}

float masterTarget (float master) { return master * master * 0.4f; }

// Whether no value is infinite or not a number, without a branch per value:
// adding one to an exponent of all ones carries into the top bit.
template <size_t N>
bool allFinite (const std::array<float, N>& values) noexcept
{
    auto exponentCarry = [&values] (size_t i) {
        std::uint32_t bits;
        std::memcpy (&bits, &values[i], sizeof (bits));
        return (bits & 0x7f800000u) + 0x00800000u;
    };
    constexpr size_t bulk = N & ~size_t (7); // a multiple of the vector width
    std::uint32_t top = 0;
    for (size_t i = 0; i < bulk; ++i)
        top |= exponentCarry (i);
    for (size_t i = bulk; i < N; ++i)
        top |= exponentCarry (i);
    return (top & 0x80000000u) == 0;
}

// Whether N values are the same, bit for bit, without a branch per value.
template <size_t N>
bool sameBits (const float* a, const float* b) noexcept
{
    std::uint32_t diff = 0;
    for (size_t i = 0; i < N; ++i)
    {
        std::uint32_t x, y;
        std::memcpy (&x, a + i, sizeof (x));
        std::memcpy (&y, b + i, sizeof (y));
        diff |= x ^ y;
    }
    return diff == 0;
}
} // namespace

TessaronAudioProcessor::NoteTarget TessaronAudioProcessor::noteTarget (int note)
{
    switch (note)
    {
        case 35: case 36: return { 1, -1, "Bass Drum" };
        case 37:          return { 6, -1, "Rim Shot" };
        case 38: case 40: return { 2, -1, "Snare Drum" };
        case 39:          return { 7, -1, "Hand Clap" };
        case 41: case 43: return { 3, -1, "Low Tom" };
        case 42: case 44: return { 11, -1, "Closed Hi-Hat" };
        case 45: case 47: return { 4, -1, "Mid Tom" };
        case 46:          return { 10, -1, "Open Hi-Hat" };
        case 48: case 50: return { 5, -1, "Hi Tom" };
        case 49: case 57: return { 9, -1, "Cymbal" };
        case 56:          return { 8, -1, "Cowbell" };
        case 62:          return { 5, 1, "Hi Conga" };
        case 63:          return { 4, 1, "Mid Conga" };
        case 64:          return { 3, 1, "Low Conga" };
        case 70:          return { 7, 1, "Maracas" };
        case 75:          return { 6, 1, "Claves" };
        default:          return { 0, -1, nullptr };
    }
}

juce::AudioProcessor::BusesProperties TessaronAudioProcessor::makeBuses()
{
    auto buses = BusesProperties().withOutput ("Main", juce::AudioChannelSet::stereo(), true);
    for (int g = 0; g < kNumGroups; ++g)
        buses = buses.withOutput (auxName (g), juce::AudioChannelSet::stereo(), true);
    return buses;
}

TessaronAudioProcessor::TessaronAudioProcessor()
    : juce::AudioProcessor (makeBuses()),
      apvts (*this, nullptr, "Tessaron", createLayout())
{
    for (int i = 0; i < kNumBlockParams; ++i)
    {
        const auto id = blockParamId (i);
        rawValue[(size_t) i] = apvts.getRawParameterValue (id);
        auto* param = apvts.getParameter (id);
        jassert (rawValue[(size_t) i] != nullptr && param != nullptr);
        rawDefault[(size_t) i] = param->convertFrom0to1 (param->getDefaultValue());
    }
    muteGain.fill (1.0f);
    for (auto& v : audioSet)
        v.store (std::numeric_limits<float>::quiet_NaN());

    refreshUserPresets();
    loadPreset (1);
    startTimer (100);
}

TessaronAudioProcessor::~TessaronAudioProcessor()
{
    stopTimer();
}

bool TessaronAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (! layouts.inputBuses.isEmpty() || layouts.outputBuses.isEmpty())
        return false;
    for (int i = 0; i < layouts.outputBuses.size(); ++i)
    {
        const auto& set = layouts.outputBuses.getReference (i);
        const bool monoOrStereo = set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
        if (i == 0 ? ! monoOrStereo : ! (monoOrStereo || set.isDisabled()))
            return false;
    }
    return true;
}

void TessaronAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    carried = {};
    kit.prepare (sampleRate);

    const float c = dcCoefficient (sampleRate);
    mainDc.coeff = c;
    for (auto& dc : groupDc)
        dc = { 0.0f, c };

    const auto values = readBlockValues (nullptr);
    masterGain = masterTarget (values[bpMaster]);
    masterCoeff = (float) (0.001 * 48000.0 / sampleRate); // 1000 samples at 48 kHz, 21 ms at every rate
    muteStep = (float) (1.0 / std::max (1.0, kMuteFadeSeconds * sampleRate));
    for (int g = 0; g < kNumGroups; ++g)
        muteGain[(size_t) g] = values[(size_t) (bpMute + g)] > 0.5f ? 0.0f : 1.0f;

    const float on = values[bpPower] > 0.5f ? 1.0f : 0.0f;
    powerRamp.reset (std::max (1, (int) std::floor (0.02 * sampleRate)));
    powerRamp.setCurrentAndTargetValue (on);

    sequencer.reset();
    settingsCurrent = false; // the kit was prepared afresh: the next block applies everything
}

juce::String TessaronAudioProcessor::blockParamId (int index)
{
    static const char* const named[bpOut - bpBdTone] = {
        "bd_tone", "bd_decay", "bd_tuning", "bd_boom", "sd_tone", "sd_snappy", "sd_tuning", "cb_tuning",
        "lt_tuning", "mt_tuning", "ht_tuning", "cy_tone", "cy_decay", "oh_decay",
        "sw_LT", "sw_MT", "sw_HT", "sw_RS", "sw_CP",
        "global_tune", "master", "power", "mode", "instr", "autofill", "tempo", "basicVar", "ifVar", "prescale"
    };
    if (index >= bpLevel && index < bpBdTone)
        return juce::String ("level_") + VxInst::code[index];
    if (index >= bpBdTone && index < bpOut)
        return named[index - bpBdTone];
    if (index >= bpOut && index < bpMute)
        return outParamId (index - bpOut);
    if (index >= bpMute && index < bpShuffle)
        return muteParamId (index - bpMute);
    if (index == bpShuffle)
        return "shuffle";
    if (index == bpBankMsb)
        return "midi_bank_msb";
    if (index == bpBankLsb)
        return "midi_bank_lsb";
    if (index == bpProgram)
        return "midi_program";
    return {};
}

int TessaronAudioProcessor::blockParamIndex (const juce::String& id)
{
    static const auto ids = [] {
        std::array<juce::String, kNumBlockParams> all;
        for (int i = 0; i < kNumBlockParams; ++i)
            all[(size_t) i] = blockParamId (i);
        return all;
    }();
    for (int i = 0; i < kNumBlockParams; ++i)
        if (ids[(size_t) i] == id)
            return i;
    return -1;
}

//==============================================================================
// The audio callback. Each step below is one of the functions that follow.
void TessaronAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    clearOutputs (buffer);

    const auto values = readBlockValues (handover.beginBlock (sequencer));
    applySettings (values);
    const bool power = values[bpPower] > 0.5f;
    powerRamp.setTargetValue (power ? 1.0f : 0.0f);

    Ev* const events = eventBuffer.data();
    EventList list { events, 0 };
    runSequencer (numSamples, values, midi, list);
    addMidi (midi, numSamples, power, list);
    if (const bool running = sequencer.running.load(); running != transportRunning.load (std::memory_order_relaxed))
        transportRunning.store (running);
    std::sort (events, events + list.count, [] (const Ev& a, const Ev& b) { return a.offset < b.offset; });

    const Routing& routing = routingFor (buffer, values);
    if (blockIsSilent (list.count, routing))
    {
        skipSilentBlock (numSamples, routing);
    }
    else
    {
        renderBlock (buffer, events, list.count, routing);
        copyMainToAllChannels (buffer);
    }
    handover.endBlock (sequencer);
}

// One read of every raw value the block uses. A value that is not a number
// (a host can automate one) plays as the parameter's default; while a preset
// is being handed over, the values it sets come from the preset.
TessaronAudioProcessor::BlockValues TessaronAudioProcessor::readBlockValues (const Handover::Image* held) const noexcept
{
    BlockValues v;
    const bool anyAudioSet = audioSetPending.load (std::memory_order_acquire);
    if (held == nullptr && ! anyAudioSet) // the usual block: the parameters' own values
    {
        static_assert (kNumBlockParams % 5 == 0, "read five at a time");
        for (size_t i = 0; i < v.size(); i += 5)
        {
            v[i] = rawValue[i]->load (std::memory_order_relaxed);
            v[i + 1] = rawValue[i + 1]->load (std::memory_order_relaxed);
            v[i + 2] = rawValue[i + 2]->load (std::memory_order_relaxed);
            v[i + 3] = rawValue[i + 3]->load (std::memory_order_relaxed);
            v[i + 4] = rawValue[i + 4]->load (std::memory_order_relaxed);
        }
        if (! allFinite (v))
            for (size_t i = 0; i < v.size(); ++i)
                if (! std::isfinite (v[i]))
                    v[i] = rawDefault[i];
        return v;
    }
    for (size_t i = 0; i < v.size(); ++i)
    {
        float x = rawValue[i]->load (std::memory_order_relaxed);
        if (held != nullptr && held->held[i])
            x = held->values[i];
        if (anyAudioSet)
            if (const float set = audioSet[i].load (std::memory_order_relaxed); set == set) // not NaN
                x = set;
        v[i] = std::isfinite (x) ? x : rawDefault[i];
    }
    return v;
}

// The kit's settings follow the values; a block whose sound values are the
// ones the kit already has (the common case) changes nothing.
void TessaronAudioProcessor::applySettings (const BlockValues& v) noexcept
{
    static_assert (kNumSettingValues == bpGlobalTune + 1, "the sound values are the first of the block's values");
    if (settingsCurrent && sameBits<kNumSettingValues> (v.data(), appliedSettings.data()))
        return;
    std::memcpy (appliedSettings.data(), v.data(), sizeof (appliedSettings));
    settingsCurrent = true;

    auto& s = kit.settings;
    for (int i = 0; i < 12; ++i)
        s.level[i] = v[(size_t) (bpLevel + i)];
    s.accent = v[bpLevel];
    s.globalTune = v[bpGlobalTune];
    s.bdBoom = v[bpBdBoom] > 0.5f;
    s.cbTuning = v[bpCbTuning];
    s.bdTone = v[bpBdTone];  s.bdDecay = v[bpBdDecay];   s.bdTuning = v[bpBdTuning];
    s.sdTone = v[bpSdTone];  s.sdSnappy = v[bpSdSnappy]; s.sdTuning = v[bpSdTuning];
    s.ltTuning = v[bpLtTuning]; s.mtTuning = v[bpMtTuning]; s.htTuning = v[bpHtTuning];
    s.cyTone = v[bpCyTone];  s.cyDecay = v[bpCyDecay];
    s.ohDecay = v[bpOhDecay];
    s.swLT = v[bpSwitch + 0] > 0.5f; s.swMT = v[bpSwitch + 1] > 0.5f; s.swHT = v[bpSwitch + 2] > 0.5f;
    s.swRS = v[bpSwitch + 3] > 0.5f; s.swCP = v[bpSwitch + 4] > 0.5f;
    kit.setGlobalTune (s.globalTune);
}

// The sequencer's part of the block: its settings, then the clock (requests,
// transport, TAP, steps); the steps that sound join the event list. With MIDI
// control, the block is played in pieces between the control messages, each
// acting at its own sample.
void TessaronAudioProcessor::runSequencer (int numSamples, const BlockValues& v, const juce::MidiBuffer& midi,
                                           EventList& list) noexcept
{
    auto& seq = sequencer;
    seq.mode = (int) v[bpMode];
    seq.basicVariation = (int) v[bpBasicVar] < 1 ? 0 : 1;
    seq.fillVariation = (int) v[bpIfVar];
    seq.prescale = (int) v[bpPrescale];
    seq.autoFill = (int) v[bpAutofill];
    seq.shuffle = (int) v[bpShuffle];
    seq.instrument = juce::jlimit (1, 11, (int) v[bpInstr]);

    vx::ClockBlock b;
    b.sampleRate = sampleRate;
    b.numSamples = numSamples;
    b.power = v[bpPower] > 0.5f;
    b.dawSync = dawSync.load();
    // A request is read, and only then taken, so a block without one costs no locked exchange.
    b.startStopRequest = startStopRequest.load (std::memory_order_relaxed) && startStopRequest.exchange (false);
    b.host = readTransport (numSamples);
    b.tapRequest = tapRequest.load (std::memory_order_relaxed) && tapRequest.exchange (false);
    b.tempo = v[bpTempo];
    pendingSettingsAt = -1;

    ControlEvent controls[kMaxControlEvents];
    const int numControls = midiControl.load() ? scanControls (midi, numSamples, controls) : 0;
    if (numControls == 0 && cuedPreset < 0)
    {
        vx::runClock (seq, b, [&list] (std::int32_t offset, std::int32_t instrument, bool accent) {
            list.add ({ offset, instrument, accent, -1 });
        });
        return;
    }

    if (cuedPreset > 0 && ! seq.running.load())
        takeCue (0, b);
    const double ppqPerSample = std::fmin (b.host.bpm, vx::clock::kMaxSyncBpm) / 60.0 / sampleRate;
    const double ppq = b.host.ppq;
    int start = 0, next = 0;
    for (;;)
    {
        while (next < numControls && controls[next].offset <= start)
            applyControl (controls[next++], b);
        const int end = next < numControls ? controls[next].offset : numSamples;
        b.numSamples = end - start;
        b.host.ppq = ppq + start * ppqPerSample;
        auto emit = [&list, start] (std::int32_t offset, std::int32_t instrument, bool accent) {
            list.add ({ start + offset, instrument, accent, -1 });
        };
        auto atStep = [this, &b, start] (std::int32_t offset) {
            if (cuedPreset > 0 && sequencer.upcomingStep() == 0)
                takeCue (start + offset, b);
        };
        vx::runClock (seq, b, emit, atStep);
        b.startStopRequest = b.tapRequest = false;
        if (end >= numSamples)
            break;
        start = end;
    }
}

// The host's transport. A tempo of 1 BPM or less, or one that is not a number,
// cannot place steps: such a block uses the last good host tempo, else 120 as
// for a host that reports none. A song position that is not a finite number
// (or absurdly far out) cannot be followed either: that block neither steps
// nor changes the sync state, so playback goes on once the host is sensible.
//
// Some hosts count their song position in whole ticks: Ardour 7 gives a VST3
// the quarter notes in 1/1920 steps, a different rounding every block, which
// would move each step by up to a tick (15 samples at 100 BPM). When the
// host's sample position, tempo and play state go on exactly from the last
// block and its quarter notes agree with the carried position within two
// such ticks, the host has not moved and the carried position (exact) is used.
vx::Transport TessaronAudioProcessor::readTransport (int numSamples) noexcept
{
    vx::Transport t;
    const auto last = carried;
    carried.valid = false;
    auto* playHead = getPlayHead();
    if (playHead == nullptr)
        return t;
    const auto pos = playHead->getPosition();
    if (! pos)
        return t;
    if (const auto tempo = pos->getBpm())
    {
        if (std::isfinite (*tempo) && *tempo > 1.0)
        {
            t.bpm = *tempo;
            hostTempo.store ((float) std::min (t.bpm, 1.0e6));
        }
        else if (const float last = hostTempo.load(); last > 1.0f)
        {
            t.bpm = last;
        }
    }
    if (const auto p = pos->getPpqPosition())
    {
        t.ppq = *p;
        t.playing = pos->getIsPlaying();
        if (! std::isfinite (t.ppq) || std::abs (t.ppq) > vx::clock::kMaxQuarters)
        {
            t.ppq = 0.0;
            t.positionUsable = false;
        }
        const auto sample = pos->getTimeInSamples();
        if (t.playing && t.positionUsable && sample)
        {
            constexpr double hostTick = 1.0 / 1920.0; // quarter notes
            if (last.valid && *sample == last.sample && t.bpm == last.bpm && std::abs (t.ppq - last.ppq) <= 2.0 * hostTick)
                t.ppq = last.ppq;
            carried = { true, t.ppq + numSamples * t.bpm / 60.0 / sampleRate, t.bpm, *sample + numSamples };
        }
    }
    return t;
}

// Note-ons of the note map, while the power is on; everything else is ignored.
void TessaronAudioProcessor::addMidi (const juce::MidiBuffer& midi, int numSamples, bool power, EventList& list) const noexcept
{
    if (! power)
        return;
    for (const auto meta : midi)
    {
        const auto msg = meta.getMessage();
        if (! msg.isNoteOn() || msg.getVelocity() == 0)
            continue;
        const auto target = noteTarget (msg.getNoteNumber());
        if (target.instrument == 0)
            continue;
        const int offset = juce::jlimit (0, std::max (0, numSamples - 1), meta.samplePosition);
        list.add ({ offset, target.instrument, msg.getVelocity() >= 100, target.variant });
    }
}

// The targets and the groups asking for their own outputs follow from the
// values alone and are worked out again only when those change; the buses
// (and the buffer's channels) are looked up every block while a group asks
// for its own output.
const TessaronAudioProcessor::Routing& TessaronAudioProcessor::routingFor (juce::AudioBuffer<float>& buffer,
                                                                           const BlockValues& v) noexcept
{
    static_assert (bpMaster < bpOut && bpMute + tessaron::kNumGroups == bpMaster + kNumRoutingValues,
                   "the routing values lie together");
    auto& plan = routingPlan;
    auto& r = blockRouting;
    if (! plan.valid || ! sameBits<kNumRoutingValues> (v.data() + bpMaster, plan.values.data()))
    {
        std::memcpy (plan.values.data(), v.data() + bpMaster, sizeof (plan.values));
        plan.valid = true;
        r.masterTarget = masterTarget (v[bpMaster]);
        plan.anyMuted = false;
        plan.ownOutputs = 0;
        for (int g = 0; g < kNumGroups; ++g)
        {
            r.muteTarget[g] = v[(size_t) (bpMute + g)] > 0.5f ? 0.0f : 1.0f;
            plan.anyMuted = plan.anyMuted || r.muteTarget[g] != 1.0f;
            if (v[(size_t) (bpOut + g)] > 0.5f)
                plan.ownOutputs |= 1u << g;
        }
    }

    bool fading = false;
    for (int g = 0; g < kNumGroups; ++g)
        fading |= muteGain[(size_t) g] != 1.0f;
    if (plan.ownOutputs != 0 || plan.anyOwn)
    {
        plan.anyOwn = false;
        const int numChannels = buffer.getNumChannels();
        for (int g = 0; g < kNumGroups; ++g)
        {
            r.own[g][0] = r.own[g][1] = nullptr;
            if ((plan.ownOutputs & (1u << g)) == 0)
                continue;
            if (auto* bus = getBus (false, g + 1); bus != nullptr && bus->isEnabled())
            {
                const int first = bus->getChannelIndexInProcessBlockBuffer (0);
                const int count = bus->getNumberOfChannels();
                if (count > 0 && first >= 0 && first + count <= numChannels)
                {
                    r.own[g][0] = buffer.getWritePointer (first);
                    r.own[g][1] = count > 1 ? buffer.getWritePointer (first + 1) : nullptr;
                    plan.anyOwn = true;
                }
            }
        }
    }
    r.split = plan.anyMuted || fading || plan.anyOwn;
    return r;
}

// Nothing sounds, nothing starts and the DC blockers have settled: the block
// is silence (the buffer is already clear).
bool TessaronAudioProcessor::blockIsSilent (int numEvents, const Routing&) const noexcept
{
    bool settled = kit.isSilent() && numEvents == 0 && mainDc.state == 0.0f;
    for (const auto& dc : groupDc)
        settled = settled && dc.state == 0.0f;
    return settled;
}

// A silent block moves on only what keeps time: the metal bank, the gain
// smoothing and the power ramp. A mute fading with nothing to fade ends.
void TessaronAudioProcessor::skipSilentBlock (int numSamples, const Routing& r) noexcept
{
    kit.tickBank (numSamples);
    if (masterGain != r.masterTarget) // settled, it stays exactly where it is
        for (int j = 0; j < numSamples; ++j)
            masterGain += (r.masterTarget - masterGain) * masterCoeff;
    powerRamp.skip (numSamples);
    for (int g = 0; g < kNumGroups; ++g)
        muteGain[(size_t) g] = r.muteTarget[g];
}

// A note for the alternate sound (conga, claves, maracas) plays it without
// moving the panel's switch.
void TessaronAudioProcessor::triggerEvent (const Ev& e) noexcept
{
    if (e.variant != 1 || e.instrument < 3 || e.instrument > 7)
    {
        kit.trigger (e.instrument, e.accent);
        return;
    }
    auto& s = kit.settings;
    bool* flags[5] = { &s.swLT, &s.swMT, &s.swHT, &s.swRS, &s.swCP };
    bool saved[5];
    for (int f = 0; f < 5; ++f) saved[f] = *flags[f];
    *flags[e.instrument - 3] = true;
    kit.trigger (e.instrument, e.accent);
    for (int f = 0; f < 5; ++f) *flags[f] = saved[f];
}

void TessaronAudioProcessor::renderBlock (juce::AudioBuffer<float>& buffer, const Ev* events, int numEvents,
                                          const Routing& r) noexcept
{
    const int numSamples = buffer.getNumSamples();
    float* mainOut = buffer.getNumChannels() > 0 ? buffer.getWritePointer (0) : nullptr;
    int nextEvent = 0;
    float slots[12];
    // The power ramp only moves for 20 ms after a switch; otherwise its value
    // is constant for the whole block.
    const bool ramping = powerRamp.isSmoothing();
    const float steadyPower = powerRamp.getCurrentValue();

    for (int j = 0; j < numSamples; ++j)
    {
        if (j == pendingSettingsAt) // a preset cued by program change starts here
            applySettings (pendingValues);
        while (nextEvent < numEvents && events[nextEvent].offset <= j)
            triggerEvent (events[nextEvent++]);

        masterGain += (r.masterTarget - masterGain) * masterCoeff;
        const float gain = masterGain * (ramping ? powerRamp.getNextValue() : steadyPower);

        std::fill (std::begin (slots), std::end (slots), 0.0f);
        kit.tickSplit (slots);
        const float x = r.split ? mixSplit (slots, r, j, gain)
                                : ((slots[0] + slots[1]) + (slots[2] + slots[3])) + ((slots[4] + slots[5]) + (slots[6] + slots[7]))
                                      + ((slots[8] + slots[9]) + (slots[10] + slots[11]));

        mainDc.state += (x - mainDc.state) * mainDc.coeff;
        if (mainOut != nullptr)
            mainOut[j] = gain * (x - mainDc.state);
    }
    settleDcBlockers();
}

// One sample of the ten groups with mutes and own outputs: a muted group is
// heard nowhere, a group fading in or out is scaled on its way, an own output
// is DC-blocked and written; the rest is the main mix, returned.
float TessaronAudioProcessor::mixSplit (const float* slots, const Routing& r, int j, float gain) noexcept
{
    float x = 0.0f;
    for (int g = 0; g < kNumGroups; ++g)
    {
        float& m = muteGain[(size_t) g];
        if (m != r.muteTarget[g])
            m = r.muteTarget[g] > m ? std::min (r.muteTarget[g], m + muteStep) : std::max (r.muteTarget[g], m - muteStep);
        if (m == 0.0f)
            continue;
        float xg = g == 9 ? slots[10] + slots[11] : slots[g + 1];
        if (m != 1.0f)
            xg *= m;
        if (r.own[g][0] != nullptr)
        {
            auto& dc = groupDc[(size_t) g];
            dc.state += (xg - dc.state) * dc.coeff;
            const float y = (xg - dc.state) * gain;
            r.own[g][0][j] = y;
            if (r.own[g][1] != nullptr)
                r.own[g][1][j] = y;
        }
        else
        {
            x += xg;
        }
    }
    return x;
}

// Once the kit is silent a DC blocker's state only decays, until it is too
// small to change in single precision and would stay there for good; below
// -180 dB it is silence, so the output returns to exact zeros.
void TessaronAudioProcessor::settleDcBlockers() noexcept
{
    if (! kit.isSilent())
        return;
    constexpr float kSettled = 1.0e-9f;
    if (std::abs (mainDc.state) < kSettled)
        mainDc.state = 0.0f;
    for (auto& dc : groupDc)
        if (std::abs (dc.state) < kSettled)
            dc.state = 0.0f;
}

// Every channel of every bus starts the block silent. Short blocks are
// cleared in place, where a call per channel would cost more than the work.
void TessaronAudioProcessor::clearOutputs (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    if (numSamples > 32)
    {
        buffer.clear();
        return;
    }
    const int numChannels = buffer.getNumChannels();
    if (numSamples == 1) // one store per channel, no call at all
    {
        float* const* channels = buffer.getArrayOfWritePointers();
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][0] = 0.0f;
        return;
    }
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* p = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            p[i] = 0.0f;
    }
}

// The voices are mono: the main bus carries the same signal on every channel.
void TessaronAudioProcessor::copyMainToAllChannels (juce::AudioBuffer<float>& buffer) const noexcept
{
    const int numChannels = buffer.getNumChannels();
    if (auto* mainBus = getBus (false, 0); mainBus != nullptr && numChannels >= 2)
    {
        const int count = std::min (numChannels, mainBus->getNumberOfChannels());
        if (buffer.getNumSamples() == 1)
        {
            float* const* channels = buffer.getArrayOfWritePointers();
            for (int ch = 1; ch < count; ++ch)
                channels[ch][0] = channels[0][0];
            return;
        }
        for (int ch = 1; ch < count; ++ch)
            buffer.copyFrom (ch, 0, buffer, 0, 0, buffer.getNumSamples());
    }
}

std::optional<juce::String> TessaronAudioProcessor::getNameForMidiNoteNumber (int note, int)
{
    if (const auto t = noteTarget (note); t.name != nullptr)
        return juce::String (t.name);
    return {};
}

void TessaronAudioProcessor::timerCallback()
{
    flushAudioRequests();

    // A host can automate a parameter to a value that is not a number. The
    // audio block plays the parameter's default meanwhile; here the parameter
    // itself goes back to it, for the host, the panel and the next save.
    for (auto* p : getParameters())
        if (! std::isfinite (p->getValue()))
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (p->getDefaultValue());
            p->endChangeGesture();
        }

    if (! dawSync.load())
        return;
    const float h = hostTempo.load();
    if (h > 0.0f && std::abs (h - mirroredTempo.load()) >= 0.005f)
    {
        mirroredTempo.store (h);
        if (auto* p = apvts.getParameter ("tempo"); p != nullptr && std::abs (rawValue[bpTempo]->load() - h) > 0.05f)
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (p->convertTo0to1 (juce::jlimit (20.0f, 200.0f, h)));
            p->endChangeGesture();
        }
    }
}

juce::AudioProcessorEditor* TessaronAudioProcessor::createEditor()
{
    return tessaron::assets::createEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TessaronAudioProcessor();
}
