// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PluginProcessor.h"
#include "editor/PluginEditor.h"

#include <algorithm>
#include <cmath>

using namespace tessaron;

namespace
{

// 6 Hz one-pole corner, kept below Nyquist at very low sample rates.
float dcCoefficient (double sampleRate)
{
    return (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi
                                    * std::min (6.0, 0.49 * sampleRate) / sampleRate));
}

float masterTarget (float master) { return master * master * 0.4f; }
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
    auto p = [this] (const juce::String& id)
    {
        auto* v = apvts.getRawParameterValue (id);
        jassert (v != nullptr);
        return v;
    };
    for (int i = 0; i < 12; ++i)
        raw.level[i] = p (juce::String ("level_") + VxInst::code[i]);
    raw.bdTone = p ("bd_tone");     raw.bdDecay = p ("bd_decay");   raw.bdTuning = p ("bd_tuning");
    raw.bdBoom = p ("bd_boom");
    raw.sdTone = p ("sd_tone");     raw.sdSnappy = p ("sd_snappy"); raw.sdTuning = p ("sd_tuning");
    raw.cbTuning = p ("cb_tuning");
    raw.ltTuning = p ("lt_tuning"); raw.mtTuning = p ("mt_tuning"); raw.htTuning = p ("ht_tuning");
    raw.cyTone = p ("cy_tone");     raw.cyDecay = p ("cy_decay");   raw.ohDecay = p ("oh_decay");
    raw.sw[0] = p ("sw_LT"); raw.sw[1] = p ("sw_MT"); raw.sw[2] = p ("sw_HT");
    raw.sw[3] = p ("sw_RS"); raw.sw[4] = p ("sw_CP");
    raw.globalTune = p ("global_tune");
    raw.master = p ("master");
    raw.power = p ("power");
    raw.mode = p ("mode"); raw.instr = p ("instr"); raw.autofill = p ("autofill");
    raw.tempo = p ("tempo"); raw.basicVar = p ("basicVar"); raw.ifVar = p ("ifVar");
    raw.prescale = p ("prescale");
    for (int g = 0; g < kNumGroups; ++g)
    {
        outChoice[(size_t) g] = p (outParamId (g));
        muteSwitch[(size_t) g] = p (muteParamId (g));
    }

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
    kit.prepare (sampleRate);

    const float c = dcCoefficient (sampleRate);
    mainDc.coeff = c;
    for (auto& dc : groupDc)
        dc = { 0.0f, c };

    masterGain = masterTarget (raw.master->load());

    const float on = raw.power->load() > 0.5f ? 1.0f : 0.0f;
    powerRamp.reset (std::max (1, (int) std::floor (0.02 * sampleRate)));
    powerRamp.setCurrentAndTargetValue (on);

    sequencer.reset();
}

void TessaronAudioProcessor::readSettings()
{
    auto& s = kit.settings;
    for (int i = 0; i < 12; ++i)
        s.level[i] = raw.level[i]->load();
    s.accent = raw.level[0]->load();
    s.globalTune = raw.globalTune->load();
    s.bdBoom = raw.bdBoom->load() > 0.5f;
    s.cbTuning = raw.cbTuning->load();
    s.bdTone = raw.bdTone->load();  s.bdDecay = raw.bdDecay->load();   s.bdTuning = raw.bdTuning->load();
    s.sdTone = raw.sdTone->load();  s.sdSnappy = raw.sdSnappy->load(); s.sdTuning = raw.sdTuning->load();
    s.ltTuning = raw.ltTuning->load(); s.mtTuning = raw.mtTuning->load(); s.htTuning = raw.htTuning->load();
    s.cyTone = raw.cyTone->load();  s.cyDecay = raw.cyDecay->load();
    s.ohDecay = raw.ohDecay->load();
    s.swLT = raw.sw[0]->load() > 0.5f; s.swMT = raw.sw[1]->load() > 0.5f; s.swHT = raw.sw[2]->load() > 0.5f;
    s.swRS = raw.sw[3]->load() > 0.5f; s.swCP = raw.sw[4]->load() > 0.5f;
    kit.setGlobalTune (s.globalTune);
}

void TessaronAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // A host can automate a parameter to NaN, and the frame stores it as given: such
    // a value goes back to the parameter's default before anything reads it, so it
    // never reaches the voices' filters or a float-to-int conversion.
    for (auto* p : getParameters())
        if (! std::isfinite (p->getValue()))
            p->setValue (p->getDefaultValue());

    readSettings();

    const bool power = raw.power->load() > 0.5f;
    powerRamp.setTargetValue (power ? 1.0f : 0.0f);

    Ev events[kMaxEvents];
    EventList list { events, 0 };
    runSequencer (numSamples, power, list);

    for (const auto meta : midi)
    {
        const auto msg = meta.getMessage();
        if (! power || ! msg.isNoteOn() || msg.getVelocity() == 0)
            continue;
        const auto target = noteTarget (msg.getNoteNumber());
        if (target.instrument == 0)
            continue;
        const int offset = juce::jlimit (0, std::max (0, numSamples - 1), meta.samplePosition);
        list.add ({ offset, target.instrument, msg.getVelocity() >= 100, target.variant });
    }
    const int numEvents = list.count;
    transportRunning.store (sequencer.running.load());

    std::sort (events, events + numEvents, [] (const Ev& a, const Ev& b) { return a.offset < b.offset; });

    // Routing for the block.
    const float target = masterTarget (raw.master->load());
    bool muted[kNumGroups] {};
    float* own[kNumGroups][2] {};
    bool split = false;
    for (int g = 0; g < kNumGroups; ++g)
    {
        muted[g] = muteSwitch[(size_t) g]->load() > 0.5f;
        if (outChoice[(size_t) g]->load() > 0.5f)
        {
            if (auto* bus = getBus (false, g + 1); bus != nullptr && bus->isEnabled())
            {
                const int first = bus->getChannelIndexInProcessBlockBuffer (0);
                const int count = bus->getNumberOfChannels();
                if (count > 0 && first >= 0 && first + count <= numChannels)
                {
                    own[g][0] = buffer.getWritePointer (first);
                    own[g][1] = count > 1 ? buffer.getWritePointer (first + 1) : nullptr;
                }
            }
        }
        split = split || muted[g] || own[g][0] != nullptr;
    }

    // Nothing sounds, nothing starts and the DC blockers have settled: the
    // block is silence (the buffer is already clear), and only the metal
    // bank and the gain smoothing move on. Same result as the full loop.
    bool settled = kit.isSilent() && numEvents == 0 && mainDc.state == 0.0f;
    for (const auto& dc : groupDc)
        settled = settled && dc.state == 0.0f;
    if (settled)
    {
        kit.tickBank (numSamples);
        for (int j = 0; j < numSamples; ++j)
            masterGain += (target - masterGain) * 0.001f;
        powerRamp.skip (numSamples);
        return;
    }

    float* mainOut = numChannels > 0 ? buffer.getWritePointer (0) : nullptr;
    int nextEvent = 0;
    float slots[12];
    // The power ramp only moves for 20 ms after a switch; otherwise its value
    // is constant for the whole block.
    const bool ramping = powerRamp.isSmoothing();
    const float steadyPower = powerRamp.getCurrentValue();

    for (int j = 0; j < numSamples; ++j)
    {
        while (nextEvent < numEvents && events[nextEvent].offset <= j)
        {
            const auto& e = events[nextEvent++];
            if (e.variant == 1 && e.instrument >= 3 && e.instrument <= 7)
            {
                auto& s = kit.settings;
                bool* flags[5] = { &s.swLT, &s.swMT, &s.swHT, &s.swRS, &s.swCP };
                bool saved[5];
                for (int f = 0; f < 5; ++f) saved[f] = *flags[f];
                *flags[e.instrument - 3] = true;
                kit.trigger (e.instrument, e.accent);
                for (int f = 0; f < 5; ++f) *flags[f] = saved[f];
            }
            else
            {
                kit.trigger (e.instrument, e.accent);
            }
        }

        masterGain += (target - masterGain) * 0.001f;
        const float gain = masterGain * (ramping ? powerRamp.getNextValue() : steadyPower);

        std::fill (std::begin (slots), std::end (slots), 0.0f);
        kit.tickSplit (slots);

        float x = 0.0f;
        if (! split)
        {
            x = ((slots[0] + slots[1]) + (slots[2] + slots[3])) + ((slots[4] + slots[5]) + (slots[6] + slots[7]))
              + ((slots[8] + slots[9]) + (slots[10] + slots[11]));
        }
        else
        {
            for (int g = 0; g < kNumGroups; ++g)
            {
                if (muted[g])
                    continue;
                const float xg = g == 9 ? slots[10] + slots[11] : slots[g + 1];
                if (own[g][0] != nullptr)
                {
                    auto& dc = groupDc[(size_t) g];
                    dc.state += (xg - dc.state) * dc.coeff;
                    const float y = (xg - dc.state) * gain;
                    own[g][0][j] = y;
                    if (own[g][1] != nullptr)
                        own[g][1][j] = y;
                }
                else
                {
                    x += xg;
                }
            }
        }

        mainDc.state += (x - mainDc.state) * mainDc.coeff;
        if (mainOut != nullptr)
            mainOut[j] = gain * (x - mainDc.state);
    }

    // The voices are mono: the main bus carries the same signal on every channel.
    if (auto* mainBus = getBus (false, 0); mainBus != nullptr && numChannels >= 2)
    {
        const int count = std::min (numChannels, mainBus->getNumberOfChannels());
        for (int ch = 1; ch < count; ++ch)
            buffer.copyFrom (ch, 0, buffer, 0, 0, numSamples);
    }
}

std::optional<juce::String> TessaronAudioProcessor::getNameForMidiNoteNumber (int note, int)
{
    if (const auto t = noteTarget (note); t.name != nullptr)
        return juce::String (t.name);
    return {};
}

void TessaronAudioProcessor::runSequencer (int numSamples, bool power, EventList& list)
{
    auto& seq = sequencer;
    seq.mode = (int) raw.mode->load();
    seq.basicVariation = (int) raw.basicVar->load() < 1 ? 0 : 1;
    seq.fillVariation = (int) raw.ifVar->load();
    seq.prescale = (int) raw.prescale->load();
    seq.autoFill = (int) raw.autofill->load();
    seq.instrument = juce::jlimit (1, 11, (int) raw.instr->load());

    if (startStopRequest.exchange (false) && power)
        seq.startStop();
    else if (! power && seq.running.load())
        seq.startStop();

    // Host transport. A tempo of 1 BPM or less, or one that is not a number,
    // cannot place steps: such a block uses the last good host tempo, else
    // 120 as for a host that reports none. A song position that is not a
    // finite number (or absurdly far out) cannot be followed either: that
    // block neither steps nor changes the sync state, so playback goes on
    // from where it was once the host reports sensible values again.
    double bpm = 120.0, ppq = 0.0;
    bool hostPlaying = false, positionUsable = true;
    if (auto* playHead = getPlayHead())
    {
        if (const auto pos = playHead->getPosition())
        {
            if (const auto tempo = pos->getBpm())
            {
                if (std::isfinite (*tempo) && *tempo > 1.0)
                {
                    bpm = *tempo;
                    hostTempo.store ((float) bpm);
                }
                else if (const float last = hostTempo.load(); last > 1.0f)
                {
                    bpm = last;
                }
            }
            if (const auto p = pos->getPpqPosition())
            {
                ppq = *p;
                hostPlaying = pos->getIsPlaying();
                if (! std::isfinite (ppq) || std::abs (ppq) > 1.0e12)
                {
                    ppq = 0.0;
                    positionUsable = false;
                }
            }
        }
    }
    const bool synced = dawSync.load() && hostPlaying;

    if (tapRequest.exchange (false))
    {
        if (seq.mode == 0)
        {
            if (seq.running.load())
                seq.fillNext.store (true);
            else
                seq.fillArmed.store (! seq.fillArmed.load());
        }
        else if ((seq.mode == 1 || seq.mode == 2) && seq.running.load() && seq.lastBit >= 0)
        {
            seq.versions[seq.mode - 1].set (seq.instrument, seq.lastBit, true);
            seq.versionWritten[seq.mode - 1].store (true);
        }
    }

    const double tempo = raw.tempo->load();

    if (! power || (synced && ! positionUsable))
        return;

    auto emit = [&list] (std::int32_t offset, std::int32_t instrument, bool accent)
    {
        list.add ({ offset, instrument, accent, -1 });
    };
    const double q = vx::Sequencer::stepQuarters (juce::jlimit (0, 3, seq.prescale));

    auto stepInSync = [&]
    {
        // Past 1000 BPM a step would be shorter than a few samples; no real
        // transport goes there, and the cap keeps a broken one from spinning.
        const double qps = std::min (bpm, 1000.0) / 60.0 / sampleRate;
        if (! seq.wasSynced)
            seq.reset();
        auto k = (std::int64_t) std::floor (ppq / q + 1e-9);
        if (ppq - 1e-9 > (double) k * q)
            ++k;
        for (;; ++k)
        {
            const auto offset = std::llround (((double) k * q - ppq) / qps);
            if (offset >= numSamples)
                break;
            if (offset >= 0 && k != seq.lastGlobalStep)
            {
                if (seq.lastGlobalStep == vx::Sequencer::kNoStep || k != seq.lastGlobalStep + 1)
                    seq.resyncTo (k);
                seq.lastGlobalStep = k;
                seq.doStep ((std::int32_t) offset, emit);
            }
        }
    };

    auto stepOnClock = [&]
    {
        const double secondsPerQuarter = tempo < 20.0 ? 3.0 : tempo > 400.0 ? 0.15 : 60.0 / tempo;
        const double stepSamples = sampleRate * secondsPerQuarter * q;
        double t = seq.nextStepSamples;
        while (t < numSamples)
        {
            seq.doStep ((std::int32_t) t, emit);
            t += stepSamples;
        }
        seq.nextStepSamples = t - numSamples;
    };

    if (synced && ! seq.wasSynced)
    {
        seq.reset();
        seq.running.store (true);
        stepInSync();
    }
    else if (! synced && seq.wasSynced)
    {
        seq.running.store (false);
        seq.displayStep.store (-1);
    }
    else if (seq.running.load())
    {
        if (synced)
            stepInSync();
        else
            stepOnClock();
    }
    seq.wasSynced = synced;
}

void TessaronAudioProcessor::timerCallback()
{
    if (! dawSync.load())
        return;
    const float h = hostTempo.load();
    if (h > 0.0f && std::abs (h - mirroredTempo.load()) >= 0.005f)
    {
        mirroredTempo.store (h);
        if (auto* p = apvts.getParameter ("tempo"); p != nullptr && std::abs (raw.tempo->load() - h) > 0.05f)
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (p->convertTo0to1 (juce::jlimit (20.0f, 200.0f, h)));
            p->endChangeGesture();
        }
    }
}

juce::AudioProcessorEditor* TessaronAudioProcessor::createEditor()
{
    return new TessaronAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TessaronAudioProcessor();
}
