// SPDX-License-Identifier: AGPL-3.0-or-later
// What hosts show for each parameter's value, and what they set when the user
// types a value: the host asks the parameter for the text of a value
// (getText) and for the value of typed text (getValueForText), then sets that
// value with setValueNotifyingHost.
#include "ProcessorFixture.h"
#include "engine/BassDrum.h"
#include "engine/MetalVoices.h"

#include <cmath>
#include <vector>

namespace
{
class ParameterTexts : public ProcessorFixture
{
protected:
    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = proc->apvts.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    std::vector<juce::RangedAudioParameter*> allParameters()
    {
        std::vector<juce::RangedAudioParameter*> all;
        for (auto* p : proc->getParameters())
            all.push_back (dynamic_cast<juce::RangedAudioParameter*> (p));
        return all;
    }

    // What a host does with text the user typed into the value field.
    void typeInto (juce::RangedAudioParameter& p, const juce::String& text)
    {
        p.setValueNotifyingHost (p.getValueForText (text));
    }

    float raw (const char* id) { return proc->apvts.getRawParameterValue (id)->load(); }

    static juce::String idOf (const juce::RangedAudioParameter& p) { return p.getParameterID(); }
};

// Positions a host may hold (its automation, a slider's travel), and every
// step of the parameters that have few.
std::vector<float> positionsOf (const juce::RangedAudioParameter& p)
{
    std::vector<float> v { 0.0f, 0.001f, 0.1f, 0.25f, 1.0f / 3.0f, 0.5f, 0.6180339f, 0.75f, 0.999f, 1.0f };
    const int steps = p.getNumSteps();
    if (steps >= 2 && steps <= 200)
        for (int i = 0; i < steps; ++i)
            v.push_back ((float) i / (float) (steps - 1));
    return v;
}
} // namespace

TEST_F (ParameterTexts, EachKindShowsItsValueAsAProducerReadsIt)
{
    struct Case { const char* id; float plain; const char* text; };
    const Case cases[] = {
        // amounts as a percentage
        { "level_BD", 0.75f, "75 %" }, { "level_AC", 0.0f, "0 %" }, { "level_CH", 0.333f, "33 %" },
        { "master", 1.0f, "100 %" }, { "bd_tone", 0.506f, "51 %" }, { "sd_snappy", 0.5f, "50 %" },
        { "cy_tone", 0.004f, "0 %" }, { "fine", 0.5f, "50 %" },
        // decays as the voice's 60 dB time
        { "bd_decay", 0.0f, "70 ms" }, { "bd_decay", 0.5f, "443 ms" }, { "bd_decay", 0.75f, "1.11 s" },
        { "bd_decay", 1.0f, "5.20 s" }, { "cy_decay", 0.0f, "450 ms" }, { "cy_decay", 0.5f, "1.01 s" },
        { "cy_decay", 1.0f, "2.25 s" }, { "oh_decay", 0.0f, "90 ms" }, { "oh_decay", 0.4f, "217 ms" },
        { "oh_decay", 1.0f, "810 ms" },
        // tunings in semitones, the tempo in BPM
        { "bd_tuning", 3.0f, "+3 st" }, { "sd_tuning", 0.0f, "0 st" }, { "global_tune", -5.0f, "-5 st" },
        { "ht_tuning", 24.0f, "+24 st" }, { "tempo", 120.0f, "120.0 BPM" }, { "tempo", 20.0f, "20.0 BPM" },
        // switches and choices by name
        { "bd_boom", 1.0f, "Boom" }, { "bd_boom", 0.0f, "Normal" }, { "sw_RS", 1.0f, "Claves" },
        { "power", 0.0f, "Off" }, { "power", 1.0f, "On" }, { "mute_4", 1.0f, "On" }, { "mute_9", 0.0f, "Off" },
        { "mode", 0.0f, "Play" }, { "instr", 11.0f, "Closed Hi-Hat" }, { "autofill", 5.0f, "2" },
        { "prescale", 1.0f, "2 (1/32)" }, { "basicVar", 1.0f, "B" }, { "out_3", 1.0f, "Own output" },
        { "shuffle", 4.0f, "4" }, { "midi_program", 42.0f, "42" }, { "midi_bank_msb", 127.0f, "127" },
    };
    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.plain), 128), c.text) << c.id << " at " << c.plain;
    }

    // The panel's tooltips and the accessibility texts show the same.
    setParam ("level_SD", 0.6f);
    EXPECT_EQ (param ("level_SD").getCurrentValueAsText(), "60 %");
}

TEST_F (ParameterTexts, EveryParameterReadsItsOwnTextBackToTheSameText)
{
    const auto all = allParameters();
    ASSERT_EQ (all.size(), (size_t) tessaron::kNumParameters);
    for (auto* p : all)
    {
        ASSERT_NE (p, nullptr);
        for (float position : positionsOf (*p))
        {
            SCOPED_TRACE (idOf (*p) + " at " + juce::String (position));
            const auto text = p->getText (position, 128);
            ASSERT_TRUE (text.isNotEmpty());
            const float read = p->getValueForText (text);
            ASSERT_TRUE (std::isfinite (read));
            EXPECT_GE (read, 0.0f);
            EXPECT_LE (read, 1.0f);
            EXPECT_EQ (p->getText (read, 128), text);

            // Set as a host sets it, the parameter then shows that text.
            p->setValueNotifyingHost (read);
            EXPECT_EQ (p->getCurrentValueAsText(), text);
        }
    }
}

TEST_F (ParameterTexts, TypedTextSetsTheValueItNames)
{
    struct Case { const char* id; const char* text; float plain; };
    const Case cases[] = {
        // amounts: a percentage, with or without its sign; a bare number up to 1 is the amount itself
        { "level_BD", "75 %", 0.75f }, { "level_BD", "40%", 0.4f }, { "level_BD", "12.5", 0.125f },
        { "level_BD", "0.3", 0.3f }, { "level_BD", "0,25", 0.25f }, { "level_BD", "1", 1.0f },
        { "level_BD", "  66 %  ", 0.66f }, { "master", "250 %", 1.0f }, { "master", "-20", 0.0f },
        { "master", "1e300", 1.0f }, { "master", "-1e300", 0.0f }, { "cy_tone", "+80 %", 0.8f },
        { "bd_decay", "40 %", 0.4f }, { "oh_decay", "100 %", 1.0f },
        // tunings: the nearest whole semitone, limited to +-24
        { "bd_tuning", "+3 st", 3.0f }, { "bd_tuning", "3", 3.0f }, { "bd_tuning", "-2.7", -3.0f },
        { "bd_tuning", "2.4 st", 2.0f }, { "cb_tuning", "-100", -24.0f }, { "global_tune", "+7 semitones", 7.0f },
        { "lt_tuning", "\xe2\x88\x92" "5 st", -5.0f }, // typographic minus
        // the tempo, limited to 20 .. 200
        { "tempo", "133.4 BPM", 133.4f }, { "tempo", "133,4", 133.4f }, { "tempo", "90 bpm", 90.0f },
        { "tempo", "999", 200.0f }, { "tempo", "-1e300", 20.0f },
        // switches: their own texts in any case, on/off words, numbers
        { "bd_boom", "Boom", 1.0f }, { "bd_boom", "boom", 1.0f }, { "bd_boom", "NORMAL", 0.0f },
        { "sw_LT", "Low Conga", 1.0f }, { "sw_LT", "low tom", 0.0f }, { "power", "off", 0.0f },
        { "mute_2", "On", 1.0f }, { "mute_2", "yes", 1.0f }, { "mute_2", "1", 1.0f }, { "mute_2", "0.2", 0.0f },
        { "sw_CP", "true", 1.0f },
        // choices: a name in any case, the start of one name, an index where names are not numbers
        { "mode", "Play", 0.0f }, { "mode", "2nd", 2.0f }, { "mode", "1", 1.0f }, { "mode", "pl", 0.0f },
        { "instr", "open hi-hat", 10.0f }, { "instr", "Closed", 11.0f }, { "instr", "2", 2.0f },
        { "instr", "99", 11.0f }, { "autofill", "2", 5.0f }, { "autofill", "16", 1.0f },
        { "autofill", "man", 0.0f }, { "prescale", "3", 2.0f }, { "prescale", "4 (1/8 triplet)", 3.0f },
        { "basicVar", "b", 1.0f }, { "ifVar", "1", 1.0f }, { "out_7", "own", 1.0f }, { "out_7", "Main", 0.0f },
        { "out_7", "1", 1.0f }, { "shuffle", "5", 5.0f }, { "shuffle", "9", 6.0f },
        // the MIDI targets: whole numbers 0 .. 127
        { "midi_program", "42", 42.0f }, { "midi_program", "12.6", 13.0f }, { "midi_bank_lsb", "300", 127.0f },
    };
    for (const auto& c : cases)
    {
        fresh();
        auto& p = param (c.id);
        typeInto (p, juce::String::fromUTF8 (c.text));
        EXPECT_NEAR (raw (c.id), c.plain, 1e-4f) << c.id << " typed \"" << c.text << "\"";
    }
}

TEST_F (ParameterTexts, TypedTimesSetTheDecayThatRingsThatLong)
{
    using Curve = double (*) (double);
    const Curve bass = vx::BassDrum::decayTime, cymbal = vx::Cymbal::lowDecayTime;
    const Curve openHat = [] (double d) { return vx::HiHat::decayTime (true, d); };
    struct Case { const char* id; Curve curve; const char* text; double seconds; };
    const Case cases[] = {
        { "oh_decay", openHat, "300 ms", 0.3 }, { "oh_decay", openHat, "0.3 s", 0.3 },
        { "oh_decay", openHat, "0,3 s", 0.3 }, { "oh_decay", openHat, "300", 0.3 }, { "oh_decay", openHat, "0.3", 0.3 },
        { "oh_decay", openHat, "0.15s", 0.15 }, { "oh_decay", openHat, "2 s", 0.81 }, { "oh_decay", openHat, "1 ms", 0.09 },
        { "bd_decay", bass, "1.5", 1.5 }, { "bd_decay", bass, "1500 ms", 1.5 }, { "bd_decay", bass, "1500", 1.5 },
        { "bd_decay", bass, "4 s", 4.0 }, { "bd_decay", bass, "1.113379 s", 1.113379 }, { "bd_decay", bass, "9", 5.2 },
        { "bd_decay", bass, "0 s", 0.07 }, { "bd_decay", bass, "-3 s", 0.07 },
        { "cy_decay", cymbal, "2 sec", 2.0 }, { "cy_decay", cymbal, "600 ms", 0.6 }, { "cy_decay", cymbal, "1e300", 2.25 },
    };
    for (const auto& c : cases)
    {
        fresh();
        typeInto (param (c.id), c.text);
        EXPECT_NEAR (c.curve (raw (c.id)), c.seconds, 1e-4 * c.seconds) << c.id << " typed \"" << c.text << "\"";
    }
}

TEST_F (ParameterTexts, TextThatNamesNoValueLeavesEveryParameterWhereItIs)
{
    const char* const nothing[] = { "", "   ", "garbage", "nan", "NaN", "-nan", "inf", "-inf", "infinity",
                                    "1e999", "-1e999", "1e-999", "%", "st", "BPM", "75 apples", "--3", ".",
                                    "\xef\xbf\xbd", "0x1F" };
    for (auto* p : allParameters())
    {
        // Away from the default, so that "where it is" differs from the default.
        p->setValueNotifyingHost (p->getDefaultValue() < 0.5f ? 0.83f : 0.17f);
        const float before = p->convertTo0to1 (p->convertFrom0to1 (p->getValue())); // a switch holds 0.83 as on
        const auto shown = p->getCurrentValueAsText();
        for (const char* text : nothing)
        {
            SCOPED_TRACE (idOf (*p) + " typed \"" + juce::String::fromUTF8 (text) + "\"");
            const float read = p->getValueForText (juce::String::fromUTF8 (text));
            ASSERT_TRUE (std::isfinite (read));
            EXPECT_NEAR (read, before, 1e-6f);
            EXPECT_EQ (p->getText (read, 128), shown);
        }
    }

    // Text that could mean more than one value, or none of this parameter's.
    struct Case { const char* id; const char* text; float plain; };
    const Case unclear[] = {
        { "autofill", "1", 3.0f },       // "16" or "12"
        { "prescale", "5", 1.0f },       // no such position; the names are not indices
        { "mode", "3rd", 2.0f },          { "instr", "Tom", 4.0f },      { "instr", "C", 4.0f }, // Cowbell, Cymbal or Closed Hi-Hat
        { "sw_LT", "Conga", 1.0f },       { "power", "maybe", 0.0f },    { "bd_tuning", "3 dB", -7.0f },
        { "level_BD", "75 dB", 0.2f },    { "oh_decay", "2 Hz", 0.6f },  { "tempo", "fast", 95.5f },
        { "midi_program", "12 st", 9.0f },
    };
    for (const auto& c : unclear)
    {
        setParam (c.id, c.plain);
        typeInto (param (c.id), c.text);
        EXPECT_NEAR (raw (c.id), c.plain, 1e-4f) << c.id << " typed \"" << c.text << "\"";
    }
}
