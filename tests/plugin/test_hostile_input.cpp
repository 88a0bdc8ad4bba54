// SPDX-License-Identifier: AGPL-3.0-or-later
// Damaged and hostile input: saved states from shared songs and preset files
// from anywhere. Each case holds the smallest input that once crashed, hung
// or poisoned the instance; each must now be refused or read into legal values.
#include "ProcessorFixture.h"
#include "plugin/SafeXml.h"
#include "presets/UserPresetFile.h"

#include <cmath>
#include <cstdlib>
#include <string>

using namespace tessaron;

namespace
{
// The framework's binary frame around raw bytes: "VC2!", length, text, zero.
juce::MemoryBlock frame (const std::string& text)
{
    juce::MemoryBlock m;
    juce::MemoryOutputStream out (m, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return m;
}

juce::MemoryBlock saved (TessaronAudioProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation (m);
    return m;
}

void restore (TessaronAudioProcessor& p, const juce::MemoryBlock& m) { p.setStateInformation (m.getData(), (int) m.getSize()); }

std::string nested (int depth)
{
    std::string s = "<Tessaron>";
    for (int i = 0; i < depth; ++i)
        s += "<a>";
    return s;
}

std::string manyAttributes (int n)
{
    std::string s = "<Tessaron ";
    for (int i = 0; i < n; ++i)
        s += "a" + std::to_string (i) + "=\"1\" ";
    return s + "/>";
}

// Documents the framework's reader cannot take safely, each as small as it gets.
struct Hostile { const char* what; std::string text; };
std::vector<Hostile> hostileDocuments (const char* root)
{
    const std::string r = root;
    return {
        { "truncated UTF-8 at the end (read past the buffer)", "<" + r + " presetName=\"\xC3" },
        { "processing instruction inside the root (endless loop)", "<" + r + "> <?x?>b</" + r + ">" },
        { "DTD after the declaration", "<?xml version=\"1.0\"?><!DOCTYPE " + r + " [<!ENTITY e \"x\">]><" + r + "/>" },
        { "50,000 nested elements (stack overflow)", nested (50000) },
        { "overlong UTF-8", "<" + r + " presetName=\"\xC0\xAF\"/>" },
        { "UTF-16 surrogate in UTF-8", "<" + r + " presetName=\"\xED\xA0\x80\"/>" },
        { "unterminated comment", "<" + r + "><!-- " },
        { "broken character reference at the end (read past the buffer)", "<" + r + ">&#x" },
        { "processing instruction inside a damaged tag (endless loop)",
          "<" + r + "><PARAM id=\"\"0t ou_va<?xml version=\"1.0\"?>\r\n<PARAM id=\"x\"/></" + r + ">" },
        { "an attribute twice (the reader and the tree disagree)",
          "<" + r + "><PARAM id=\"tempo\" value=\"120\"value=\"0.5\"/></" + r + ">" },
    };
}

float raw (TessaronAudioProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

// Every parameter finite and inside its range, as the tree and the raw values hold it.
void expectLegalParameters (TessaronAudioProcessor& p)
{
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
        {
            const float v = p.apvts.getRawParameterValue (ranged->paramID)->load();
            const auto& range = ranged->getNormalisableRange();
            EXPECT_TRUE (std::isfinite (v)) << ranged->paramID;
            EXPECT_GE (v, range.start) << ranged->paramID;
            EXPECT_LE (v, range.end) << ranged->paramID;
        }
}

} // namespace

class HostileInput : public ProcessorFixture
{
};

TEST (SafeXml, Utf8AndMarkupChecks)
{
    struct Case { const char* text; bool utf8; bool acceptable; };
    const Case cases[] = {
        { "<a b=\"\xC3\xA9\"/>", true, true },                 // é
        { "<a b=\"\xF0\x9F\x8E\xB5\"/>", true, true },         // four-byte sequence
        { "<a b=\"\xC3\"/>", false, false },                   // lead byte without its continuation
        { "<a b=\"\x80\"/>", false, false },                   // continuation byte alone
        { "<a b=\"\xF4\x90\x80\x80\"/>", false, false },       // above U+10FFFF
        { "<a b=\"\xE0\x80\xAF\"/>", false, false },           // overlong
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<a>\r\n  <b/>\r\n</a>\r\n", true, true },
        { "\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>", true, true },
        { "<a><!-- <?x?> <!DOCTYPE --><![CDATA[<?y?>]]></a>", true, true },
        { "<a b=\"&lt;?x?&gt;\"/>", true, true },             // as a value writes it
        { "<a b=\"<?x?>\"/>", true, false },                   // a raw '<' in a value
        { "<a><?x?></a>", true, false },
        { "<?x?><a/>", true, false },
        { "<a/><?xml version=\"1.0\"?>", true, false },
        { "<a></a></a>", true, false },
        { "<a b=\"1", true, false },                           // ends inside a quoted value
        { "<a", true, false },
        { "<a b=\"\"0 c<?x?>><b/></a>", true, false },      // markup inside a tag
        { "<a></a <?x?>>", true, false },
        { "<?xml version=\"<?1.0\"?><a/>", true, false },      // markup inside the declaration
        { "<a b=\"&lt;&amp;&#60;&#x3C;&quot;\">&gt;&apos;</a>", true, true },
        { "<a>&#x", true, false },                             // a reference that ends the text
        { "<a>&#x;</a>", true, false },
        { "<a>&#0;</a>", true, false },
        { "<a>&#x110000;</a>", true, false },
        { "<a>&nbsp;</a>", true, false },
        { "<a b=\"&\"/>", true, false },
    };
    for (const auto& c : cases)
    {
        const auto n = std::strlen (c.text);
        EXPECT_EQ (SafeXml::isValidUtf8 (c.text, n), c.utf8) << c.text;
        EXPECT_EQ (SafeXml::isAcceptable (c.text, n, { 1024 }), c.acceptable) << c.text;
    }
    const std::string withZero ("<a/>\0", 5);
    EXPECT_FALSE (SafeXml::isValidUtf8 (withZero.data(), withZero.size()));

    SafeXml::Limits small { 1024 };
    small.maxDepth = 3;
    EXPECT_TRUE (SafeXml::isAcceptable ("<a><b><c/></b></a>", 18, small));
    EXPECT_FALSE (SafeXml::isAcceptable ("<a><b><c><d></d></c></b></a>", 28, small));
    EXPECT_FALSE (SafeXml::isAcceptable ("<a/>", 4, { 3 })); // over the size bound
}

TEST (SafeXml, NumbersAndBase64Sizes)
{
    struct Case { const char* text; std::optional<double> value; };
    const Case cases[] = {
        { "0.5", 0.5 }, { "120.0", 120.0 }, { " -3.25", -3.25 }, { "+2", 2.0 }, { "1e-05", 1e-05 },
        { "12abc", 12.0 }, { "abc", 0.0 }, { "", 0.0 },
        { "nan", std::nullopt }, { "-nan", std::nullopt }, { "inf", std::nullopt }, { "-Infinity", std::nullopt },
        { "1e9999999999", std::nullopt }, { "-1e400", std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto v = SafeXml::parseNumber (c.text);
        ASSERT_EQ (v.has_value(), c.value.has_value()) << c.text;
        if (v)
            EXPECT_DOUBLE_EQ (*v, *c.value) << c.text;
    }

    EXPECT_EQ (SafeXml::base64Size ("1740.AAAA", 4096), std::optional<std::size_t> (1740));
    for (const char* bad : { "-1.AAAA", "2000000000.AAAA", "4097.", ".AAAA", "17x0.AAAA", "AAAA", "+12.AAAA" })
        EXPECT_FALSE (SafeXml::base64Size (bad, 4096).has_value()) << bad;
}

TEST_F (HostileInput, DamagedStatesAreIgnoredWhole)
{
    proc->loadPreset (5);
    proc->editorScale.store (90);
    const auto before = saved (*proc);
    auto cases = hostileDocuments ("Tessaron");
    cases.push_back ({ "800,000 attributes (seconds to load)", manyAttributes (800000) });
    for (const auto& c : cases)
    {
        restore (*proc, frame (c.text));
        EXPECT_EQ (saved (*proc), before) << c.what;
    }

    // A frame whose length claims more than the bound, and a text past it.
    auto huge = frame ("<Tessaron editorScale=\"100\"/>");
    static_cast<std::uint32_t*> (huge.getData())[1] = (std::uint32_t) SafeXml::kMaxStateBytes + 1;
    restore (*proc, huge);
    EXPECT_EQ (saved (*proc), before);
    restore (*proc, frame ("<Tessaron editorScale=\"100\" x=\"" + std::string (SafeXml::kMaxStateBytes, 'x') + "\"/>"));
    EXPECT_EQ (saved (*proc), before);

    // The frame still reads as before: a zero byte ends the text.
    restore (*proc, frame (std::string ("<Tessaron editorScale=\"100\"/>\0<?x?>", 35)));
    EXPECT_EQ (proc->editorScale.load(), 100);
}

TEST_F (HostileInput, PatternSizePrefixesThatAskForTheHeap)
{
    const auto rowBefore = proc->sequencer.patterns[0][0].row (1);
    for (const char* prefix : { "-1.AAAA", "2000000000.AAAA", "99999999999999999999.AAAA" })
    {
        proc->editorScale.store (75);
        restore (*proc, frame (std::string ("<Tessaron patterns=\"") + prefix + "\" editorScale=\"120\"/>"));
        EXPECT_EQ (proc->sequencer.patterns[0][0].row (1), rowBefore) << prefix;
        EXPECT_EQ (proc->editorScale.load(), 120) << prefix; // the other attributes still restore
    }
}

TEST_F (HostileInput, ParameterValuesAreFiniteAndInRangeAndRestoreIsAFixedPoint)
{
    // value text -> what level_BD (0..1, default 0.75) and tempo (20..200, default 120) hold
    struct Case { const char* value; float level; float tempo; };
    const Case cases[] = {
        { "nan", 0.75f, 120.0f }, { "-inf", 0.75f, 120.0f }, { "1e9999999999", 0.75f, 120.0f },
        { "89.0", 1.0f, 89.0f }, { "-5", 0.0f, 20.0f }, { "1e300", 1.0f, 200.0f }, { "97.53", 1.0f, 97.5f },
    };
    prepare();
    for (const auto& c : cases)
    {
        const std::string v = c.value;
        restore (*proc, frame ("<Tessaron presetTempo=\"" + v + "\"><PARAM id=\"level_BD\" value=\"" + v
                               + "\"/><PARAM id=\"tempo\" value=\"" + v + "\"/><PARAM id=\"mode\" value=\"" + v
                               + "\"/></Tessaron>"));
        EXPECT_FLOAT_EQ (raw (*proc, "level_BD"), c.level) << c.value;
        EXPECT_NEAR (raw (*proc, "tempo"), c.tempo, 1e-4f) << c.value;
        EXPECT_TRUE (std::isfinite (proc->presetTempo.load())) << c.value;
        expectLegalParameters (*proc);

        const auto first = saved (*proc);
        restore (*proc, first);
        EXPECT_EQ (saved (*proc), first) << c.value;

        // No NaN reaches the output, and none stays behind in the voices.
        const auto out = render (4800, 64, notes ({ { 36, 0 }, { 38, 10 }, { 42, 20 }, { 49, 30 } }, 127));
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << c.value << " channel " << ch << " sample " << i;
    }
}

TEST_F (HostileInput, NonFiniteAutomationPlaysTheDefaultAndTheParameterReturnsToIt)
{
    // Through the host's path: the frame stores a NaN as given, in the raw
    // value the block reads as well. The next block plays the default, the
    // timer puts the parameter itself back, and nothing stays broken.
    prepare();
    const char* ids[] = { "level_AC", "level_BD", "level_SD", "level_LT", "level_MT", "level_HT", "level_RS",
                          "level_CP", "level_CB", "level_CY", "level_OH", "level_CH", "bd_tone", "bd_tuning",
                          "sd_tone", "sd_snappy", "sd_tuning", "cb_tuning", "cy_tone", "cy_decay", "oh_decay",
                          "master", "tempo", "mode", "bd_decay", "prescale", "global_tune" };
    const float bad[] = { std::nanf (""), INFINITY, -INFINITY };
    const auto hits = notes ({ { 36, 0 }, { 38, 10 }, { 42, 20 }, { 49, 30 } }, 127);
    for (const char* id : ids)
        for (float b : bad)
        {
            auto* p = proc->apvts.getParameter (id);
            ASSERT_NE (p, nullptr) << id;
            p->setValueNotifyingHost (b);
            const bool kept = ! std::isfinite (p->getValue()); // float parameters keep a NaN, choices round it
            const auto out = render (2400, 64, hits);
            float peak = 0.0f;
            for (int ch = 0; ch < out.getNumChannels(); ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                {
                    ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << id << " " << b << " channel " << ch;
                    peak = std::max (peak, std::abs (out.getSample (0, i)));
                }
            if (std::isnan (b)) // infinities are clamped to the range's ends, NaN plays the default
                EXPECT_GT (peak, 1.0e-3f) << id << ": the hits must still sound";

            proc->timerCallback();
            EXPECT_TRUE (std::isfinite (p->getValue())) << id << " " << b;
            EXPECT_TRUE (std::isfinite (proc->apvts.getRawParameterValue (id)->load())) << id << " " << b;
            if (kept)
                EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue()) << id;
            expectLegalParameters (*proc);
            p->setValueNotifyingHost (p->getDefaultValue());
        }
}

TEST_F (HostileInput, HostilePresetFilesLoadAsEmptyAndAreLeftAlone)
{
    UserHome home;
    const auto folder = TessaronAudioProcessor::presetsFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    auto cases = hostileDocuments ("TessaronPreset");
    cases.push_back ({ "over the 1 MB bound",
                       "<TessaronPreset><PARAM id=\"tempo\" value=\"77\"/>" + std::string (SafeXml::kMaxPresetFileBytes, ' ')
                           + "</TessaronPreset>" });
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile ("Hostile.vxpreset");
        ASSERT_TRUE (file.replaceWithData (c.text.data(), c.text.size()));
        proc->refreshUserPresets();
        ASSERT_EQ (proc->numUserPresets(), 1);
        proc->loadPreset (401);
        EXPECT_EQ (proc->currentPreset.load(), 401) << c.what;
        EXPECT_TRUE (proc->sequencer.patterns[0][0].isEmpty()) << c.what;
        EXPECT_FLOAT_EQ (raw (*proc, "level_BD"), 0.75f) << c.what;
        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_EQ (after, juce::MemoryBlock (c.text.data(), c.text.size())) << c.what;
    }

    // Values in a preset file: finite and clamped, the default for what is not a number.
    const auto file = folder.getChildFile ("Values.vxpreset");
    file.replaceWithText ("<TessaronPreset><PARAM id=\"level_BD\" value=\"nan\"/><PARAM id=\"level_SD\" value=\"89.0\"/>"
                          "<PARAM id=\"tempo\" value=\"1e9999999999\"/><PARAM id=\"sd_tuning\" value=\"-1e300\"/>"
                          "<PARAM id=\"prescale\" value=\"2.6\"/></TessaronPreset>");
    folder.getChildFile ("Hostile.vxpreset").deleteFile();
    proc->refreshUserPresets();
    proc->loadPreset (401);
    EXPECT_FLOAT_EQ (raw (*proc, "level_BD"), 0.75f);
    EXPECT_FLOAT_EQ (raw (*proc, "level_SD"), 1.0f);
    EXPECT_FLOAT_EQ (raw (*proc, "tempo"), 120.0f);
    EXPECT_FLOAT_EQ (raw (*proc, "sd_tuning"), -24.0f);
    EXPECT_FLOAT_EQ (raw (*proc, "prescale"), 3.0f);
    expectLegalParameters (*proc);
}

TEST_F (HostileInput, SavingLeavesNothingAScanTakesForAPreset)
{
    UserHome home;
    const auto folder = TessaronAudioProcessor::presetsFolder();
    ASSERT_TRUE (proc->saveUserPreset ("Kept"));
    const auto target = folder.getChildFile ("Kept.vxpreset");

    // The temporary a save writes beside its target, as another instance
    // saving into this folder would leave it while a scan runs here.
    const auto temp = UserPresetFile::temporaryFor (target);
    EXPECT_EQ (temp.getParentDirectory(), folder);
    ASSERT_TRUE (temp.replaceWithText ("<TessaronPreset/>"));
    proc->refreshUserPresets();
    ASSERT_EQ (proc->numUserPresets(), 1);
    EXPECT_EQ (proc->presetName (401), "Kept");
    temp.deleteFile();

    // A save replaces the file in one step and leaves no other file behind.
    ASSERT_TRUE (proc->saveUserPreset ("Kept"));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1);
    EXPECT_NE (target.loadFileAsString().indexOf ("<TessaronPreset"), -1);
}

TEST_F (HostileInput, HostTextEntryIsReadSafely)
{
    // text a host's value field sends -> the plain value it sets
    struct Case { const char* id; const char* text; float value; };
    const Case cases[] = {
        { "tempo", "133.4 BPM", 133.4f }, { "tempo", "1e9999999999", 120.0f }, { "tempo", "nan", 120.0f },
        { "tempo", "-1e300", 20.0f },     { "tempo", "999", 200.0f },
        { "bd_tuning", "+3 st", 3.0f },   { "bd_tuning", "1e9999999999 st", 0.0f }, { "bd_tuning", "-100", -24.0f },
        { "bd_tuning", "2.7", 3.0f }, // the nearest semitone, as its text "+3 st" shows 2.7
    };
    for (const auto& c : cases)
    {
        auto* p = proc->apvts.getParameter (c.id);
        const float normalised = p->getValueForText (c.text);
        ASSERT_TRUE (std::isfinite (normalised)) << c.text;
        EXPECT_NEAR (p->convertFrom0to1 (normalised), c.value, 1e-3f) << c.id << " " << c.text;
    }
}
