// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PluginProcessor.h"
#include "engine/BassDrum.h"
#include "engine/MetalVoices.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace tessaron
{
juce::String auxName (int group)
{
    static const char* const names[kNumGroups] = { "Bass Drum", "Snare Drum", "Low Tom-Conga", "Mid Tom-Conga",
                                                   "Hi Tom-Conga", "Rim Shot-Claves", "Hand Clap-Maracas",
                                                   "Cowbell", "Cymbal", "Hi-Hat" };
    return juce::isPositiveAndBelow (group, kNumGroups) ? juce::String (names[group]) : juce::String();
}

juce::String outParamId (int group)  { return "out_" + juce::String (group); }
juce::String muteParamId (int group) { return "mute_" + juce::String (group); }
} // namespace tessaron

using namespace tessaron;

namespace
{
//==============================================================================
// What a host shows for a value and what it sends back when the user types one.
//
// Shown: levels and other amounts as a percentage ("75 %"), the three decays as
// the time the sound takes to fall by 60 dB ("217 ms", "1.11 s"), tunings in
// semitones ("+3 st"), the tempo in BPM ("120.0 BPM"), switches and choices by
// name.
//
// Typed: any text is read, in any case, with a point or a comma as the decimal
// mark; a value beyond the range is limited to it. Text that holds no usable
// value (empty, a word that names nothing, "nan", "inf", "1e999") leaves the
// parameter where it is. See each kind below for what a bare number means.

// A number at the start of typed text and the unit after it (trimmed, lower case).
struct Typed
{
    double number;
    juce::String unit;
};

std::optional<Typed> readTyped (const juce::String& text)
{
    auto t = text.trim().replace (juce::String::fromUTF8 ("\xe2\x88\x92"), "-"); // a typographic minus
    if (t.containsChar (',') && ! t.containsChar ('.'))
        t = t.replaceCharacter (',', '.');
    const std::string s = t.toStdString();
    const char* p = s.c_str();
    const char* const end = p + s.size();
    if (p < end && *p == '+')
        ++p;
    double value = 0.0;
    const auto r = std::from_chars (p, end, value, std::chars_format::general);
    if (r.ec != std::errc() || ! std::isfinite (value))
        return std::nullopt;
    return Typed { value, juce::String::fromUTF8 (r.ptr, (int) (end - r.ptr)).trim().toLowerCase() };
}

float finiteIn (float v, float lo, float hi)
{
    return std::isfinite (v) ? juce::jlimit (lo, hi, v) : lo;
}

// The parameter a text function belongs to, known once the parameter exists:
// typed text without a usable value gives the parameter's own value back.
using Owner = std::shared_ptr<const juce::RangedAudioParameter*>;

float currentValue (const Owner& owner)
{
    const auto* p = *owner;
    return p != nullptr ? p->convertFrom0to1 (p->getValue()) : 0.0f;
}

//------------------------------------------------------------------------------
// Amounts (0 to 1): "75 %". Typed "75 %" or "75" is 75 %; a bare number up to 1
// ("0.75", as presets and automation hold the value) is the amount itself.
juce::String percentText (float v, int)
{
    return juce::String (juce::roundToInt (finiteIn (v, 0.0f, 1.0f) * 100.0f)) + " %";
}

std::optional<double> percentValue (const juce::String& text)
{
    const auto typed = readTyped (text);
    if (! typed)
        return std::nullopt;
    if (typed->unit == "%" || typed->unit == "pc" || typed->unit == "percent")
        return juce::jlimit (0.0, 1.0, typed->number / 100.0);
    if (typed->unit.isNotEmpty())
        return std::nullopt;
    return juce::jlimit (0.0, 1.0, typed->number <= 1.0 ? typed->number : typed->number / 100.0);
}

//------------------------------------------------------------------------------
// Decays (0 to 1 on the knob): the voice's own 60 dB time for the setting,
// in whole milliseconds below a second ("217 ms") and in seconds with two
// decimals from there ("1.11 s"). Typed "300 ms", "0.3 s" or "1.5 s" is that time;
// a bare number below 10 is seconds, from 10 on milliseconds; "40 %" is the knob's
// position. A time beyond the voice's range gives its shortest or longest.
using DecayCurve = double (*) (double);

juce::String timeText (double seconds)
{
    const int ms = juce::roundToInt (seconds * 1000.0);
    if (ms < 1000)
        return juce::String (ms) + " ms";
    return juce::String (seconds, 2) + " s";
}

// The knob position whose time is `seconds`: the curves rise steadily, so
// halving the interval 60 times finds it to the last bit of a double.
double decayForTime (DecayCurve curve, double seconds)
{
    if (seconds <= curve (0.0))
        return 0.0;
    if (seconds >= curve (1.0))
        return 1.0;
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 60; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        (curve (mid) < seconds ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

std::optional<double> decayValue (DecayCurve curve, const juce::String& text)
{
    const auto typed = readTyped (text);
    if (! typed)
        return std::nullopt;
    const auto& unit = typed->unit;
    if (unit == "%")
        return juce::jlimit (0.0, 1.0, typed->number / 100.0);
    if (unit == "ms" || unit == "msec")
        return decayForTime (curve, typed->number / 1000.0);
    if (unit == "s" || unit == "sec" || unit == "secs" || unit == "seconds")
        return decayForTime (curve, typed->number);
    if (unit.isNotEmpty())
        return std::nullopt;
    return decayForTime (curve, typed->number < 10.0 ? typed->number : typed->number / 1000.0);
}

double openHatDecayTime (double d) { return vx::HiHat::decayTime (true, d); }

//------------------------------------------------------------------------------
// Semitones, as whole numbers: "+3 st", "0 st", "-5 st". Typed "+3 st", "3" or
// "-2.7" is the nearest whole semitone.
juce::String semitoneText (float v, int)
{
    const int n = juce::roundToInt (finiteIn (v, -24.0f, 24.0f));
    return (n >= 1 ? "+" : "") + juce::String (n) + " st";
}

std::optional<double> semitoneValue (const juce::String& text)
{
    const auto typed = readTyped (text);
    if (! typed || ! (typed->unit.isEmpty() || typed->unit == "st" || typed->unit == "semitones" || typed->unit == "semi"))
        return std::nullopt;
    return std::round (juce::jlimit (-24.0, 24.0, typed->number));
}

//------------------------------------------------------------------------------
// Tempo: "120.0 BPM"; typed "133.4", "133,4" or "133.4 BPM".
std::optional<double> tempoValue (const juce::String& text)
{
    const auto typed = readTyped (text);
    if (! typed || ! (typed->unit.isEmpty() || typed->unit == "bpm"))
        return std::nullopt;
    return juce::jlimit (20.0, 200.0, typed->number);
}

//------------------------------------------------------------------------------
// Switches: their own two texts, in any case; also "on", "off", "yes", "no",
// "true", "false" and numbers (0.5 and above is on).
std::optional<bool> switchValue (const juce::String& text, const juce::String& onText, const juce::String& offText)
{
    const auto t = text.trim();
    if (t.equalsIgnoreCase (onText))
        return true;
    if (t.equalsIgnoreCase (offText))
        return false;
    for (const char* on : { "on", "yes", "true" })
        if (t.equalsIgnoreCase (on))
            return true;
    for (const char* off : { "off", "no", "false" })
        if (t.equalsIgnoreCase (off))
            return false;
    if (const auto typed = readTyped (t); typed && typed->unit.isEmpty())
        return typed->number >= 0.5;
    return std::nullopt;
}

//------------------------------------------------------------------------------
// Choices: a choice's name in any case, or the start of exactly one name
// ("3" is "3 (1/16)", "open" is "Open Hi-Hat"). In lists whose names hold no
// numbers of their own, or are their indices (shuffle), a whole number is also
// the index, limited to the list.
std::optional<int> choiceValue (const juce::String& text, const juce::StringArray& names)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return std::nullopt;
    for (int i = 0; i < names.size(); ++i)
        if (names[i].equalsIgnoreCase (t))
            return i;
    int found = -1, count = 0;
    for (int i = 0; i < names.size(); ++i)
        if (names[i].startsWithIgnoreCase (t))
            found = i, ++count;
    if (count == 1)
        return found;

    bool indexed = true;
    for (int i = 0; i < names.size(); ++i)
        if (juce::CharacterFunctions::isDigit (names[i][0]) && names[i] != juce::String (i))
            indexed = false;
    if (const auto typed = readTyped (t); indexed && typed && typed->unit.isEmpty())
        return (int) std::lround (juce::jlimit (0.0, (double) names.size() - 1.0, typed->number));
    return std::nullopt;
}

// Whole numbers (the MIDI targets): typed text is the nearest whole number in range.
std::optional<double> wholeValue (const juce::String& text, int lo, int hi)
{
    const auto typed = readTyped (text);
    if (! typed || typed->unit.isNotEmpty())
        return std::nullopt;
    return std::round (juce::jlimit ((double) lo, (double) hi, typed->number));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout TessaronAudioProcessor::createLayout()
{
    using namespace juce;
    AudioProcessorValueTreeState::ParameterLayout layout;

    // Every parameter is made with an owner for its text functions (see `Owner`).
    auto add = [&layout] (const Owner& owner, auto parameter)
    {
        *owner = parameter.get();
        layout.add (std::move (parameter));
    };

    auto floatParameter = [&] (const String& id, const String& name, NormalisableRange<float> range, float def,
                               std::function<String (float, int)> toText,
                               std::function<std::optional<double> (const String&)> fromText,
                               const String& label = {}, bool automatable = true)
    {
        auto owner = std::make_shared<const RangedAudioParameter*>();
        add (owner, std::make_unique<AudioParameterFloat> (
                        ParameterID { id, 1 }, name, range, def,
                        AudioParameterFloatAttributes().withLabel (label)
                            .withStringFromValueFunction (std::move (toText))
                            .withValueFromStringFunction ([owner, fromText] (const String& t)
                                { return (float) fromText (t).value_or (currentValue (owner)); })
                            .withAutomatable (automatable)));
    };
    auto amount = [&] (const String& id, const String& name, float def, bool automatable = true)
    {
        floatParameter (id, name, NormalisableRange<float> (0.0f, 1.0f), def, percentText, percentValue, {}, automatable);
    };
    auto decay = [&] (const String& id, const String& name, float def, DecayCurve curve)
    {
        floatParameter (id, name, NormalisableRange<float> (0.0f, 1.0f), def,
                        [curve] (float v, int) { return timeText (curve (finiteIn (v, 0.0f, 1.0f))); },
                        [curve] (const String& t) { return decayValue (curve, t); });
    };
    auto tuning = [&] (const String& id, const String& name)
    {
        floatParameter (id, name, NormalisableRange<float> (-24.0f, 24.0f, 1.0f), 0.0f, semitoneText, semitoneValue, "st");
    };
    auto choice = [&] (const String& id, const String& name, const StringArray& items, int def, bool automatable = true)
    {
        auto owner = std::make_shared<const RangedAudioParameter*>();
        add (owner, std::make_unique<AudioParameterChoice> (
                        ParameterID { id, 1 }, name, items, def,
                        AudioParameterChoiceAttributes()
                            .withStringFromValueFunction ([items] (int i, int)
                                { return items[jlimit (0, items.size() - 1, i)]; })
                            .withValueFromStringFunction ([owner, items] (const String& t)
                                { return choiceValue (t, items).value_or (roundToInt (currentValue (owner))); })
                            .withAutomatable (automatable)));
    };
    auto toggle = [&] (const String& id, const String& name, bool def, const String& onText, const String& offText)
    {
        auto owner = std::make_shared<const RangedAudioParameter*>();
        add (owner, std::make_unique<AudioParameterBool> (
                        ParameterID { id, 1 }, name, def,
                        AudioParameterBoolAttributes()
                            .withStringFromValueFunction ([onText, offText] (bool v, int) { return v ? onText : offText; })
                            .withValueFromStringFunction ([owner, onText, offText] (const String& t)
                                { return switchValue (t, onText, offText).value_or (currentValue (owner) >= 0.5f); })));
    };

    static const char* const levelNames[12] = {
        "Accent", "Bass Drum Level", "Snare Drum Level", "Low Tom/Conga Level", "Mid Tom/Conga Level",
        "Hi Tom/Conga Level", "Rim Shot/Claves Level", "Hand Clap/Maracas Level", "Cowbell Level",
        "Cymbal Level", "Open Hi-Hat Level", "Closed Hi-Hat Level"
    };
    for (int i = 0; i < 12; ++i)
        amount (String ("level_") + VxInst::code[i], levelNames[i], i == 0 ? 0.5f : 0.75f);

    amount ("bd_tone", "Bass Drum Tone", 0.5f);
    decay ("bd_decay", "Bass Drum Decay (to 4 s)", 0.5f, vx::BassDrum::decayTime);
    amount ("sd_tone", "Snare Drum Tone", 0.5f);
    amount ("sd_snappy", "Snare Drum Snappy", 0.5f);
    tuning ("sd_tuning", "Snare Drum Tuning");
    tuning ("bd_tuning", "Bass Drum Tuning");
    tuning ("cb_tuning", "Cowbell Tuning");
    toggle ("bd_boom", "Bass Drum Boom", false, "Boom", "Normal");
    tuning ("lt_tuning", "Low Tom/Conga Tuning");
    tuning ("mt_tuning", "Mid Tom/Conga Tuning");
    tuning ("ht_tuning", "Hi Tom/Conga Tuning");
    amount ("cy_tone", "Cymbal Tone", 0.5f);
    decay ("cy_decay", "Cymbal Decay", 0.5f, vx::Cymbal::lowDecayTime);
    decay ("oh_decay", "Open Hi-Hat Decay", 0.4f, openHatDecayTime);
    toggle ("sw_LT", "Low Tom / Low Conga", false, "Low Conga", "Low Tom");
    toggle ("sw_MT", "Mid Tom / Mid Conga", false, "Mid Conga", "Mid Tom");
    toggle ("sw_HT", "Hi Tom / Hi Conga", false, "Hi Conga", "Hi Tom");
    toggle ("sw_RS", "Rim Shot / Claves", false, "Claves", "Rim Shot");
    toggle ("sw_CP", "Hand Clap / Maracas", false, "Maracas", "Hand Clap");
    choice ("mode", "Pattern Write", { "Play", "1st", "2nd" }, 1);
    choice ("instr", "Instrument Select",
            { "Accent", "Bass Drum", "Snare Drum", "Low Tom", "Mid Tom", "Hi Tom", "Rim Shot", "Hand Clap",
              "Cowbell", "Cymbal", "Open Hi-Hat", "Closed Hi-Hat" }, 1);
    choice ("autofill", "Auto Fill In", { "Manual", "16", "12", "8", "4", "2" }, 0);

    floatParameter ("tempo", "Tempo", NormalisableRange<float> (20.0f, 200.0f, 0.1f), 120.0f,
                    [] (float v, int) { return String (finiteIn (v, 20.0f, 200.0f), 1) + " BPM"; }, tempoValue, "BPM");

    // Read by nothing; kept so that saved songs and presets keep their layout.
    amount ("fine", "(unused)", 0.5f, false);

    amount ("master", "Master Volume", 0.7f);
    choice ("basicVar", "Basic Variation", { "A", "B" }, 0);
    choice ("ifVar", "Intro/Fill Variation", { "A", "B" }, 0);
    choice ("prescale", "Pre-Scale", { "1 (1/16 triplet)", "2 (1/32)", "3 (1/16)", "4 (1/8 triplet)" }, 2);
    toggle ("power", "Power", true, "On", "Off");
    tuning ("global_tune", "Global Tune");

    for (int g = 0; g < kNumGroups; ++g)
    {
        // Not offered for automation: a change of routing is a change of the song's set-up.
        choice (outParamId (g), "Output " + auxName (g), { "Main", "Own output" }, 0, false);
        toggle (muteParamId (g), "Mute " + auxName (g), false, "On", "Off");
    }

    // Added after the rest, so every earlier index and saved song stays as it was.
    choice ("shuffle", "Shuffle", { "0", "1", "2", "3", "4", "5", "6" }, 0);

    // Where a VST3 host delivers Bank Select and program change (the plug-in's
    // MIDI mapping points them here); read only while MIDI control is on.
    auto midiTarget = [&] (const String& id, const String& name) {
        auto owner = std::make_shared<const RangedAudioParameter*>();
        add (owner, std::make_unique<AudioParameterInt> (
                        ParameterID { id, 1 }, name, 0, 127, 0,
                        AudioParameterIntAttributes()
                            .withStringFromValueFunction ([] (int v, int) { return String (jlimit (0, 127, v)); })
                            .withValueFromStringFunction ([owner] (const String& t)
                                { return roundToInt (wholeValue (t, 0, 127).value_or (currentValue (owner))); })
                            .withAutomatable (false)));
    };
    midiTarget ("midi_bank_msb", "MIDI Bank Select (CC 0)");
    midiTarget ("midi_bank_lsb", "MIDI Bank Select (CC 32)");
    midiTarget ("midi_program", "MIDI Program Change");
    return layout;
}
