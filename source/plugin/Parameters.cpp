// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PluginProcessor.h"
#include "SafeXml.h"

#include <cmath>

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
// Semitone values read as whole numbers: "+3 st", "0 st", "-5 st".
juce::String semitoneText (float v, int)
{
    const int n = juce::roundToInt (v);
    return (n >= 1 ? "+" : "") + juce::String (n) + " st";
}

// Host text entry: read with our own parser (the framework's overflows on
// huge exponents) and limited before it becomes a float.
float semitoneValue (const juce::String& text)
{
    const double v = tessaron::SafeXml::parseNumber (text.upToFirstOccurrenceOf ("st", false, true).trim()).value_or (0.0);
    return (float) std::trunc (juce::jlimit (-24.0, 24.0, v));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout TessaronAudioProcessor::createLayout()
{
    using namespace juce;
    AudioProcessorValueTreeState::ParameterLayout layout;

    auto amount = [&] (const String& id, const String& name, float def)
    {
        layout.add (std::make_unique<AudioParameterFloat> (ParameterID { id, 1 }, name,
                                                           NormalisableRange<float> (0.0f, 1.0f), def));
    };
    auto choice = [&] (const String& id, const String& name, const StringArray& items, int def)
    {
        layout.add (std::make_unique<AudioParameterChoice> (ParameterID { id, 1 }, name, items, def));
    };
    auto toggle = [&] (const String& id, const String& name, bool def, const String& onText, const String& offText)
    {
        layout.add (std::make_unique<AudioParameterBool> (
            ParameterID { id, 1 }, name, def,
            AudioParameterBoolAttributes().withStringFromValueFunction (
                [onText, offText] (bool v, int) { return v ? onText : offText; })
                .withValueFromStringFunction ([onText] (const String& t) { return t == onText; })));
    };
    auto semitones = [] (const String& id, const String& name, bool automatable = true)
    {
        return std::make_unique<AudioParameterFloat> (
            ParameterID { id, 1 }, name, NormalisableRange<float> (-24.0f, 24.0f, 1.0f), 0.0f,
            AudioParameterFloatAttributes().withLabel ("st")
                .withStringFromValueFunction (semitoneText)
                .withValueFromStringFunction (semitoneValue)
                .withAutomatable (automatable));
    };
    auto tuning = [&] (const String& id, const String& name) { layout.add (semitones (id, name)); };

    static const char* const levelNames[12] = {
        "Accent", "Bass Drum Level", "Snare Drum Level", "Low Tom/Conga Level", "Mid Tom/Conga Level",
        "Hi Tom/Conga Level", "Rim Shot/Claves Level", "Hand Clap/Maracas Level", "Cowbell Level",
        "Cymbal Level", "Open Hi-Hat Level", "Closed Hi-Hat Level"
    };
    for (int i = 0; i < 12; ++i)
        amount (String ("level_") + VxInst::code[i], levelNames[i], i == 0 ? 0.5f : 0.75f);

    amount ("bd_tone", "Bass Drum Tone", 0.5f);
    amount ("bd_decay", "Bass Drum Decay (to 4 s)", 0.5f);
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
    amount ("cy_decay", "Cymbal Decay", 0.5f);
    amount ("oh_decay", "Open Hi-Hat Decay", 0.4f);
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

    layout.add (std::make_unique<AudioParameterFloat> (
        ParameterID { "tempo", 1 }, "Tempo", NormalisableRange<float> (20.0f, 200.0f, 0.1f), 120.0f,
        AudioParameterFloatAttributes().withLabel ("BPM")
            .withStringFromValueFunction ([] (float v, int) { return String (v, 1) + " BPM"; })
            .withValueFromStringFunction ([] (const String& t)
                { return (float) jlimit (20.0, 200.0, tessaron::SafeXml::parseNumber (t).value_or (120.0)); })));

    // Read by nothing; kept so that saved songs and presets keep their layout.
    layout.add (std::make_unique<AudioParameterFloat> (
        ParameterID { "fine", 1 }, "(unused)", NormalisableRange<float> (0.0f, 1.0f), 0.5f,
        AudioParameterFloatAttributes().withAutomatable (false)));

    amount ("master", "Master Volume", 0.7f);
    choice ("basicVar", "Basic Variation", { "A", "B" }, 0);
    choice ("ifVar", "Intro/Fill Variation", { "A", "B" }, 0);
    choice ("prescale", "Pre-Scale", { "1 (1/16 triplet)", "2 (1/32)", "3 (1/16)", "4 (1/8 triplet)" }, 2);
    toggle ("power", "Power", true, "On", "Off");
    layout.add (semitones ("global_tune", "Global Tune"));

    for (int g = 0; g < kNumGroups; ++g)
    {
        layout.add (std::make_unique<AudioParameterChoice> (
            ParameterID { outParamId (g), 1 }, "Output " + auxName (g), StringArray { "Main", "Own output" }, 0,
            AudioParameterChoiceAttributes().withAutomatable (false)));
        layout.add (std::make_unique<AudioParameterBool> (ParameterID { muteParamId (g), 1 },
                                                          "Mute " + auxName (g), false));
    }

    // Added after the rest, so every earlier index and saved song stays as it was.
    choice ("shuffle", "Shuffle", { "0", "1", "2", "3", "4", "5", "6" }, 0);

    // Where a VST3 host delivers Bank Select and program change (the plug-in's
    // MIDI mapping points them here); read only while MIDI control is on.
    auto midiTarget = [&] (const String& id, const String& name) {
        layout.add (std::make_unique<AudioParameterInt> (ParameterID { id, 1 }, name, 0, 127, 0,
                                                         AudioParameterIntAttributes().withAutomatable (false)));
    };
    midiTarget ("midi_bank_msb", "MIDI Bank Select (CC 0)");
    midiTarget ("midi_bank_lsb", "MIDI Bank Select (CC 32)");
    midiTarget ("midi_program", "MIDI Program Change");
    return layout;
}
