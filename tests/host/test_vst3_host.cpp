// SPDX-License-Identifier: AGPL-3.0-or-later
// Loads the built Tessaron.vst3 through the framework's VST3 hosting and checks
// what a DAW sees and hears.
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Drives the plug-in purely from the host side: what it publishes about itself, how it saves its
// state, how it turns MIDI into sound and how it converts parameter text. One GUI initialiser
// spans the whole run, and inside it the fixture gives every test a newly loaded instance at 48
// kHz with blocks of 512, so no parameter change carries over to another test. Parameters are
// found by the name the host sees and set as normalised values from 0 to 1. Tests that render
// first switch on all output buses, because they address channels by bus position, and then
// measure the returned buffer.
const juce::File bundle { TESSARON_VST3_BUNDLE };

// Holds the framework's message manager and GUI set-up from before the first test until after the
// last, so that it outlives the plug-in instances that the tests load and destroy.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { init = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { init.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
};
// The variable exists only so that the registration runs during static initialisation, before the
// tests start. GoogleTest takes ownership of the environment, so nothing here may delete it.
const auto* const env = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

// A failed load in SetUp is fatal: GoogleTest then skips the test body but still calls TearDown,
// which is why TearDown has to cope with a null plugin.
class Vst3Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = testhost::load (bundle, 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
    }
    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
    }

    // Returns the first parameter whose name matches exactly, or null, so callers check the result
    // before using it. The pointer belongs to the plug-in and is valid only while this instance
    // lives.
    juce::AudioProcessorParameter* param (const juce::String& name)
    {
        for (auto* p : plugin->getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

// Largest absolute sample value of one channel in the half-open range from..to. A negative `to`
// stands for the end of the buffer, so the default arguments measure the whole channel.
float peak (const juce::AudioBuffer<float>& b, int channel, int from = 0, int to = -1)
{
    if (to < 0) to = b.getNumSamples();
    return b.getMagnitude (channel, from, to - from);
}
} // namespace

TEST_F (Vst3Host, IdentityAsTheHostSeesIt)
{
    auto found = testhost::scan (bundle);
    // Fatal on purpose, since the next line indexes the first entry. It also pins the bundle to a
    // single plug-in description.
    ASSERT_EQ (found.size(), 1);
    const auto& d = *found[0];
    EXPECT_EQ (d.name, "Tessaron");
    EXPECT_EQ (d.manufacturerName, "Quillfield");
    EXPECT_EQ (d.version, TESSARON_VERSION); // the project version, CMakeLists.txt
    EXPECT_TRUE (d.isInstrument);
    EXPECT_TRUE (d.category.contains ("Instrument")) << d.category;
    EXPECT_TRUE (d.category.contains ("Drum")) << d.category;
    EXPECT_EQ (d.numInputChannels, 0);

    EXPECT_EQ (plugin->getName(), "Tessaron");
    // A single program is not published as a VST3 program list, so a host
    // offers no program choice at all (the plug-in itself reports one).
    EXPECT_LE (plugin->getNumPrograms(), 1);
    if (plugin->getNumPrograms() == 1)
        EXPECT_EQ (plugin->getProgramName (0), "Tessaron");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_NEAR (plugin->getTailLengthSeconds(), 2.5, 1e-9);
}

TEST_F (Vst3Host, ElevenStereoOutputBusesAndNoInputs)
{
    EXPECT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), 11);
    // The order is part of what is checked: Main is bus 0 and the ten voices follow, so voice n,
    // counted from zero, sits on bus n + 1.
    const char* names[] = { "Main", "Bass Drum", "Snare Drum", "Low Tom-Conga", "Mid Tom-Conga", "Hi Tom-Conga",
                            "Rim Shot-Claves", "Hand Clap-Maracas", "Cowbell", "Cymbal", "Hi-Hat" };
    for (int i = 0; i < 11; ++i)
    {
        auto* bus = plugin->getBus (false, i);
        ASSERT_NE (bus, nullptr);
        EXPECT_EQ (bus->getName(), names[i]);
        EXPECT_EQ (bus->getDefaultLayout(), juce::AudioChannelSet::stereo()) << i;
    }
    EXPECT_TRUE (testhost::prepareAllOutputs (*plugin, 48000.0, 512));
    // Eleven stereo buses make 22 channels. The note tests below compute their channel numbers
    // from this layout.
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 22);
}

TEST_F (Vst3Host, SixtySixParametersWithNamesFlagsAndTexts)
{
    // Our 66, then the bypass switch that every VST3 instrument of this
    // framework carries for the host (flagged as the VST3 bypass).
    const auto& params = plugin->getParameters();
    // Must stop the test on a mismatch, because fixed indices up to 66 follow. The indices checked
    // here pin the order of the parameters, not just their names.
    ASSERT_EQ (params.size(), 67);
    EXPECT_EQ (params[66]->getName (100), "Bypass");
    EXPECT_EQ (params[62]->getName (100), "Shuffle");
    EXPECT_EQ (params[65]->getName (100), "MIDI Program Change");
    EXPECT_EQ (params[0]->getName (100), "Accent");
    EXPECT_EQ (params[61]->getName (100), "Mute Hi-Hat");

    struct Case { const char* name; bool automatable; float normalised; const char* text; };
    // The fractions are positions within each range. Tempo runs over 180 BPM from 20, so 100/180
    // reads 120. Tunings run over 48 semitones from -24, so 27/48 gives 27 - 24 = +3 and 19/48
    // gives -5.
    const Case cases[] = {
        { "Tempo", true, (120.0f - 20.0f) / 180.0f, "120.0 BPM" },
        { "Bass Drum Tuning", true, 27.0f / 48.0f, "+3 st" },
        { "Snare Drum Tuning", true, 0.5f, "0 st" },
        { "Global Tune", true, 19.0f / 48.0f, "-5 st" },
        { "Bass Drum Boom", true, 1.0f, "Boom" },
        { "Hi Tom / Hi Conga", true, 0.0f, "Hi Tom" },
        { "Pre-Scale", true, 1.0f, "4 (1/8 triplet)" },
        { "Output Bass Drum", false, 1.0f, "Own output" },
        { "Mute Hi-Hat", true, 0.0f, "Off" },
        { "(unused)", false, 0.5f, "50 %" },
    };
    for (const auto& c : cases)
    {
        auto* p = param (c.name);
        ASSERT_NE (p, nullptr) << c.name;
        EXPECT_EQ (p->isAutomatable(), c.automatable) << c.name;
        // getText converts the given position without setting the parameter, so the rows do not
        // affect one another.
        if (c.text != nullptr)
            EXPECT_EQ (p->getText (c.normalised, 64), c.text) << c.name;
    }
}

TEST_F (Vst3Host, StateSurvivesSaveAndRestoreThroughTheHost)
{
    auto* tone = param ("Bass Drum Tone");
    auto* mute = param ("Mute Cowbell");
    ASSERT_NE (tone, nullptr);
    ASSERT_NE (mute, nullptr);
    tone->setValueNotifyingHost (0.125f);
    mute->setValueNotifyingHost (1.0f);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    // The framework's binary XML frame starts with a four-byte tag and a four-byte length, so more
    // than 8 bytes means that there is content behind the header.
    ASSERT_GT (state.getSize(), 8u);

    juce::String error;
    // A second instance starts from its own defaults, so the values read below can only have come
    // through the saved bytes.
    auto other = testhost::load (bundle, 48000.0, 512, error);
    ASSERT_NE (other, nullptr) << error;
    other->setStateInformation (state.getData(), (int) state.getSize());
    juce::AudioProcessorParameter* otherTone = nullptr;
    juce::AudioProcessorParameter* otherMute = nullptr;
    // Searched by hand because param() looks only in the fixture's own plugin.
    for (auto* p : other->getParameters())
    {
        if (p->getName (100) == "Bass Drum Tone") otherTone = p;
        if (p->getName (100) == "Mute Cowbell") otherMute = p;
    }
    ASSERT_NE (otherTone, nullptr);
    EXPECT_NEAR (otherTone->getValue(), 0.125f, 1e-6f);
    EXPECT_GT (otherMute->getValue(), 0.5f);

    // A damaged state leaves the instance working and as it was.
    const char junk[] = "VC2!\x05\x00\x00\x00<bad";
    // sizeof counts the closing zero, so 13 bytes go in: the tag, a length of 5, and exactly 5
    // bytes of text. The frame is therefore consistent and only the XML inside it is broken.
    other->setStateInformation (junk, sizeof (junk));
    EXPECT_NEAR (otherTone->getValue(), 0.125f, 1e-6f);
}

TEST_F (Vst3Host, MidiNotesPlayWithoutCrashAndStaySane)
{
    ASSERT_TRUE (testhost::prepareAllOutputs (*plugin, 48000.0, 256));
    juce::MidiBuffer midi;
    const int notes[] = { 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 56, 57, 62, 63, 64, 70, 75 };
    int pos = 0;
    for (int n : notes)
    {
        midi.addEvent (juce::MidiMessage::noteOn (10, n, (juce::uint8) 110), pos);
        // Steps of 1000 samples put the 23rd note at 22000, well inside the 48000 rendered, and
        // make every note after the first fall inside a 256-sample block rather than on its edge.
        pos += 1000;
    }
    // These two go in after the later notes, yet play near the start: a MidiBuffer keeps its
    // events sorted by sample position.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 64), 10);
    midi.addEvent (juce::MidiMessage::noteOn (1, 127, (juce::uint8) 100), 20);
    const auto out = testhost::render (*plugin, 48000, 256, midi);
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << c << ":" << i;
    EXPECT_LT (peak (out, 0), 4.0f);
}

TEST_F (Vst3Host, EveryMappedNoteSoundsOnMainAndOnItsOwnOutput)
{
    // `group` counts the voices from zero and does two jobs: it picks the name for the routing
    // parameter and gives the output channels 2 + 2 * group and 3 + 2 * group. Note 42 has group
    // 9, hence "Output Hi-Hat" and channels 20 and 21.
    struct Case { int note; int group; };
    const Case cases[] = { { 35, 0 }, { 36, 0 }, { 37, 5 }, { 38, 1 }, { 39, 6 }, { 40, 1 }, { 41, 2 }, { 42, 9 },
                           { 43, 2 }, { 44, 9 }, { 45, 3 }, { 46, 9 }, { 47, 3 }, { 48, 4 }, { 49, 8 }, { 50, 4 },
                           { 56, 7 }, { 57, 8 }, { 62, 4 }, { 63, 3 }, { 64, 2 }, { 70, 6 }, { 75, 5 } };
    const char* groupNames[] = { "Bass Drum", "Snare Drum", "Low Tom-Conga", "Mid Tom-Conga", "Hi Tom-Conga",
                                 "Rim Shot-Claves", "Hand Clap-Maracas", "Cowbell", "Cymbal", "Hi-Hat" };
    ASSERT_TRUE (testhost::prepareAllOutputs (*plugin, 48000.0, 512));
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("note " + juce::String (c.note));
        auto* route = param (juce::String ("Output ") + groupNames[c.group]);
        ASSERT_NE (route, nullptr);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (10, c.note, (juce::uint8) 100), 0);

        route->setValueNotifyingHost (0.0f);
        auto out = testhost::render (*plugin, 9600, 512, midi);
        EXPECT_GT (peak (out, 0), 0.01f);
        EXPECT_GT (peak (out, 1), 0.01f);
        // Exact silence is demanded here, so nothing may be left on the voice's own output from an
        // earlier row. Rows that share a group, such as notes 35 and 36, depend on the clean-up at
        // the end of the loop.
        EXPECT_EQ (peak (out, 2 + 2 * c.group), 0.0f);

        route->setValueNotifyingHost (1.0f);
        // Three seconds is longer than the 2.5 s tail the plug-in reports. Without this wait, the
        // hit just played could still be heard on Main and spoil the check below.
        testhost::render (*plugin, 48000 * 3, 512, {}); // let the previous hit die away
        out = testhost::render (*plugin, 9600, 512, midi);
        EXPECT_LT (peak (out, 0), 1e-3f);
        EXPECT_GT (peak (out, 2 + 2 * c.group), 0.01f);
        EXPECT_GT (peak (out, 3 + 2 * c.group), 0.01f);
        // Puts the voice back on Main and lets it fade, so that the next row starts from the same
        // routing and from silence.
        route->setValueNotifyingHost (0.0f);
        testhost::render (*plugin, 48000 * 3, 512, {});
    }
}

TEST_F (Vst3Host, ProgramChangeAndBankSelectReachTheirParametersThroughTheMidiMapping)
{
    // A VST3 host turns controllers into parameter changes as the plug-in's
    // MIDI mapping tells: Bank Select reaches its two parameters. (This host
    // hands program change over as a MIDI event, which MIDI control reads as
    // such; other hosts map it onto "MIDI Program Change".)
    ASSERT_TRUE (testhost::prepareAllOutputs (*plugin, 48000.0, 512));
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 0, 2), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 32, 5), 1);
    midi.addEvent (juce::MidiMessage::programChange (1, 42), 2);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 99), 3);
    testhost::render (*plugin, 1024, 512, midi);
    auto* msb = param ("MIDI Bank Select (CC 0)");
    auto* lsb = param ("MIDI Bank Select (CC 32)");
    auto* program = param ("MIDI Program Change");
    ASSERT_TRUE (msb != nullptr && lsb != nullptr && program != nullptr);
    // The parameter holds the controller value divided by 127, so multiplying by 127 gives back
    // the 2 that was sent.
    EXPECT_NEAR (msb->getValue() * 127.0f, 2.0f, 1e-3f);
    EXPECT_NEAR (lsb->getValue() * 127.0f, 5.0f, 1e-3f);
    EXPECT_FALSE (program->isAutomatable());
}

TEST_F (Vst3Host, EveryParameterShowsAReadableTextAndReadsTypedTextBack)
{
    // What the host's value fields show, through the module's controller.
    struct Shown { const char* name; float normalised; const char* text; };
    const Shown shown[] = {
        { "Bass Drum Level", 0.75f, "75 %" }, { "Master Volume", 0.7f, "70 %" }, { "Snare Drum Snappy", 0.0f, "0 %" },
        { "Bass Drum Decay (to 4 s)", 1.0f, "5.20 s" }, { "Cymbal Decay", 0.0f, "450 ms" },
        { "Open Hi-Hat Decay", 0.4f, "217 ms" }, { "Low Tom/Conga Tuning", 0.0f, "-24 st" },
        { "Mute Hi-Hat", 1.0f, "On" }, { "Hand Clap / Maracas", 1.0f, "Maracas" }, { "Instrument Select", 1.0f, "Closed Hi-Hat" },
        { "Shuffle", 0.5f, "3" }, { "MIDI Program Change", 1.0f, "127" },
    };
    for (const auto& s : shown)
    {
        auto* p = param (s.name);
        ASSERT_NE (p, nullptr) << s.name;
        EXPECT_EQ (p->getText (s.normalised, 128), s.text) << s.name;
    }

    // Every parameter's text, typed back, is the same value and text.
    int checked = 0;
    for (auto* p : plugin->getParameters())
    {
        if (p->getName (100) == "Bypass")
            continue;
        std::vector<float> positions { 0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f };
        const int steps = p->getNumSteps();
        // Stepped parameters are also tried at every step: with 49 steps the positions are 0,
        // 1/48, 2/48 and so on up to 1. The lower bound avoids dividing by zero at one step, and
        // the upper one keeps parameters with huge step counts from flooding the loop.
        if (steps >= 2 && steps <= 200)
            for (int i = 0; i < steps; ++i)
                positions.push_back ((float) i / (float) (steps - 1));
        for (float v : positions)
        {
            SCOPED_TRACE (p->getName (100) + " at " + juce::String (v));
            const auto text = p->getText (v, 128);
            ASSERT_TRUE (text.isNotEmpty());
            const float read = p->getValueForText (text);
            ASSERT_TRUE (std::isfinite (read));
            // Texts are compared, not raw values, because a displayed text is rounded and may read
            // back as a slightly different position.
            EXPECT_EQ (p->getText (read, 128), text);
            ++checked;
        }
    }
    // 66 parameters at seven fixed positions are 462 checks at least. This catches a parameter
    // list that came back short, which the loop alone would pass.
    EXPECT_GE (checked, 66 * 7);

    // Typed text the host sends, then sets as the user's change.
    struct Typed { const char* name; const char* text; const char* shows; };
    // The order of the rows matters, since each one sets the parameter for good. "Accent" goes to
    // 60 % and then 25 %, and the later "1e999" row expects that 25 % to be still there.
    const Typed typed[] = {
        { "Open Hi-Hat Decay", "300 ms", "300 ms" }, { "Bass Drum Decay (to 4 s)", "1,5 s", "1.50 s" },
        { "Accent", "60", "60 %" }, { "Accent", "0.25", "25 %" }, { "Cowbell Tuning", "-2.7 st", "-3 st" },
        { "Tempo", "97.26", "97.3 BPM" }, { "Bass Drum Boom", "boom", "Boom" }, { "Pre-Scale", "1", "1 (1/16 triplet)" },
        { "Output Cymbal", "own", "Own output" }, { "Mute Cowbell", "on", "On" },
        // nothing usable: the parameter stays as the previous row left it
        { "Tempo", "nan", "97.3 BPM" }, { "Accent", "1e999", "25 %" }, { "Pre-Scale", "", "1 (1/16 triplet)" },
        { "Mute Cowbell", "perhaps", "On" },
    };
    for (const auto& t : typed)
    {
        SCOPED_TRACE (juce::String (t.name) + " typed \"" + t.text + "\"");
        auto* p = param (t.name);
        ASSERT_NE (p, nullptr);
        const float value = p->getValueForText (t.text);
        ASSERT_TRUE (std::isfinite (value));
        // The value is set even for unusable text, so those rows pass only if getValueForText
        // answers with the parameter's present value.
        p->setValueNotifyingHost (value);
        EXPECT_EQ (p->getCurrentValueAsText(), t.shows);
    }
}
