// SPDX-License-Identifier: AGPL-3.0-or-later
// Saved state, factory preset loading, derived versions and user preset files.
#include <random>
#include "ProcessorFixture.h"
#include "presets/KitPresets.h"
#include "presets/MakeVersion.h"

#include <cstdlib>

namespace
{
// Calls the same getStateInformation a host calls, so the tests compare and edit the bytes a host
// would store, not internal fields.
juce::MemoryBlock saveState (TessaronAudioProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation (m);
    return m;
}

// Unwraps the saved bytes with JUCE's own decoder. The result is a detached copy: editing it
// changes nothing in the processor until restoreXml sends it back. It is null when the bytes are
// not JUCE's binary XML.
std::unique_ptr<juce::XmlElement> stateXml (TessaronAudioProcessor& p)
{
    const auto m = saveState (p);
    return juce::AudioProcessor::getXmlFromBinary (m.getData(), (int) m.getSize());
}

// The reverse of stateXml. The XML is wrapped with JUCE's magic number and length again, so an
// edited state passes through the whole setStateInformation path.
void restoreXml (TessaronAudioProcessor& p, const juce::XmlElement& xml)
{
    juce::MemoryBlock m;
    juce::AudioProcessor::copyXmlToBinary (xml, m);
    p.setStateInformation (m.getData(), (int) m.getSize());
}

// Returns the value in the parameter's own units (tempo 130, not a 0 to 1 position). The id must
// exist, because JUCE returns a null pointer for an unknown one.
float rawValue (TessaronAudioProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

// The version generator as documented: a 48-bit LCG, independent of the framework's.
struct Lcg
{
    // The seed becomes the state as it is, with no scrambling step. The expected numbers in the
    // version tests depend on that.
    explicit Lcg (std::int64_t seed) : state ((std::uint64_t) seed) {}
    // The product may wrap at 64 bits without harm, since the mask keeps only the low 48. The
    // result is the upper 32 of those: from seed 0 the state becomes 11 and the first number is 0.
    std::uint32_t next() { state = (state * 0x5DEECE66DULL + 11) & ((1ULL << 48) - 1); return (std::uint32_t) (state >> 16); }
    // Scales the 32-bit number to 0..n-1 by multiplying and keeping the high word, not by a
    // remainder. With n = 4 the top two bits choose, so 0xC0000000 gives 3.
    int nextInt (int n) { return (int) (((std::uint64_t) next() * (std::uint64_t) n) >> 32); }
    bool nextBool() { return (next() & 0x40000000u) != 0; }
    std::uint64_t state;
};

} // namespace

// Nothing here is prepared or rendered: the tests work on parameters, patterns and files alone, so
// state and presets must work before a host calls prepare.
class StatePresets : public ProcessorFixture
{
protected:
    // These tests start from the instance exactly as a host creates it.
    void SetUp() override { proc = std::make_unique<TessaronAudioProcessor>(); }
};

TEST_F (StatePresets, FreshInstanceHoldsRhythmOneAndRoundTrips)
{
    EXPECT_EQ (proc->currentPreset.load(), 1);
    EXPECT_EQ (proc->presetName (1), "Berlin Warehouse");
    // Bit 0 is step 1, so 0x1111 sets bits 0, 4, 8 and 12: steps 1, 5, 9 and 13.
    EXPECT_EQ (proc->sequencer.patterns[0][0].row (1), 0x1111u);
    EXPECT_NEAR (rawValue (*proc, "tempo"), 130.0f, 1e-3f);
    EXPECT_NEAR (rawValue (*proc, "bd_decay"), 0.62f, 1e-4f);
    EXPECT_EQ (rawValue (*proc, "mode"), 0.0f);

    const auto state = saveState (*proc);
    ASSERT_EQ (juce::String (static_cast<const char*> (state.getData()), 4), "VC2!");
    TessaronAudioProcessor other;
    // Moves the second instance away from rhythm 1 first. A fresh one already holds it, and the
    // comparisons below would pass even if the restore did nothing.
    other.loadPreset (0);
    other.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (other.currentPreset.load(), 1);
    EXPECT_EQ (other.sequencer.selectedBasic.load(), 0);
    EXPECT_EQ (other.sequencer.selectedFill.load(), 12);
    EXPECT_FALSE (other.dawSync.load());
    EXPECT_EQ (other.editorScale.load(), 75);
    // Sixteen slots with two variations each. Comparing whole records covers the lengths as well
    // as the rows.
    for (int slot = 0; slot < 16; ++slot)
        for (int v = 0; v < 2; ++v)
            EXPECT_EQ (other.sequencer.patterns[slot][v].toRecord(), proc->sequencer.patterns[slot][v].toRecord());
    for (int v = 0; v < 2; ++v)
        EXPECT_EQ (other.sequencer.versions[v].toRecord(), proc->sequencer.versions[v].toRecord());
    EXPECT_NEAR (rawValue (other, "bd_decay"), 0.62f, 1e-4f);
}

TEST_F (StatePresets, StateAttributesAreClampedAndOptionsRestored)
{
    auto xml = stateXml (*proc);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Tessaron");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Berlin Warehouse");
    xml->setTagName ("TESSARON"); // letter case does not matter
    // Basic rhythms end at slot 11 and fills begin at slot 12, so a fill of 3 is raised to 12 and
    // a basic of 40 lowered to 11. The editor scale of 500 stops at 150.
    xml->setAttribute ("selectedFill", 3);
    xml->setAttribute ("selectedBasic", 40);
    xml->setAttribute ("editorScale", 500);
    xml->setAttribute ("dawSync", "1");
    xml->setAttribute ("presetsRecallOutputs", "1");
    xml->setAttribute ("presetTempo", 97.5);
    // A name that matches no preset leaves the number at 0, while the rest of the state, such as
    // presetTempo, is still taken over.
    xml->setAttribute ("presetName", "No Such Rhythm");
    restoreXml (*proc, *xml);
    EXPECT_EQ (proc->sequencer.selectedFill.load(), 12);
    EXPECT_EQ (proc->sequencer.selectedBasic.load(), 11);
    EXPECT_EQ (proc->editorScale.load(), 150);
    EXPECT_TRUE (proc->dawSync.load());
    EXPECT_TRUE (proc->presetsRecallOutputs.load());
    EXPECT_FLOAT_EQ (proc->presetTempo, 97.5f);
    EXPECT_EQ (proc->currentPreset.load(), 0);
    EXPECT_EQ (stateXml (*proc)->getTagName(), "Tessaron");
}

TEST_F (StatePresets, DamagedStatesChangeNothingTheyCannotRead)
{
    // Moved off its default of 0.5, so that a rejected state which reset the parameters would
    // show.
    setParam ("bd_tone", 0.2f);
    const auto before = proc->sequencer.patterns[0][0].toRecord();

    const char noMagic[] = "XXXX\x10\x00\x00\x00<Tessaron/>";
    proc->setStateInformation (noMagic, sizeof (noMagic));
    proc->setStateInformation (nullptr, 0);
    // Correctly wrapped and well-formed XML, but with a foreign root tag. Its selectedBasic must
    // be ignored although the attribute name is a known one.
    juce::XmlElement other ("SomethingElse");
    other.setAttribute ("selectedBasic", 5);
    restoreXml (*proc, other);
    EXPECT_NEAR (rawValue (*proc, "bd_tone"), 0.2f, 1e-5f);
    EXPECT_EQ (proc->sequencer.selectedBasic.load(), 0);

    // Bad blobs leave the patterns alone but the other attributes still apply.
    for (const char* blob : { "!!!not base64!!!", "AAAA", "" })
    {
        auto xml = stateXml (*proc);
        xml->setAttribute ("patterns", blob);
        xml->setAttribute ("editorScale", 60);
        proc->sequencer.patterns[0][0].rows[1].store (0x1111u);
        restoreXml (*proc, *xml);
        EXPECT_EQ (proc->sequencer.patterns[0][0].toRecord(), before) << blob;
        EXPECT_EQ (proc->editorScale.load(), 60);
    }
}

TEST_F (StatePresets, OlderLayoutAndShortBlobs)
{
    // Layout 1: 32 patterns, no versions.
    std::vector<std::uint8_t> blob { 0x01, 0x00, 0x78, 0x56 };
    // Each record has 51 bytes: twelve rows of four bytes, low byte first, then three bytes
    // starting with last1. Record p belongs to slot p / 2, variation p % 2, so p = 31 writes 32
    // into row 1 of patterns[15][1].
    for (int p = 0; p < 32; ++p)
    {
        std::uint8_t rec[51] {};
        rec[4] = (std::uint8_t) (p + 1); // row 1, low byte
        rec[48] = 12; rec[49] = 16; rec[50] = 0;
        blob.insert (blob.end(), rec, rec + 51);
    }
    // Set beforehand so that the restore has to clear it. A blob without versions must not leave
    // an earlier "written" mark behind, or later preset loads would keep that version.
    proc->sequencer.versionWritten[0] = true;
    auto xml = stateXml (*proc);
    xml->setAttribute ("patterns", juce::MemoryBlock (blob.data(), blob.size()).toBase64Encoding());
    restoreXml (*proc, *xml);
    EXPECT_EQ (proc->sequencer.patterns[0][0].row (1), 1u);
    EXPECT_EQ (proc->sequencer.patterns[15][1].row (1), 32u);
    EXPECT_EQ (proc->sequencer.patterns[15][1].last1.load(), 12);
    for (int v = 0; v < 2; ++v)
    {
        EXPECT_TRUE (proc->sequencer.versions[v].isEmpty());
        EXPECT_FALSE (proc->sequencer.versionWritten[v].load());
    }

    // A layout-2 blob cut after the first record: the rest reads as zero rows, length 1.
    std::vector<std::uint8_t> cut (blob.begin(), blob.begin() + 4 + 51);
    // Only the layout number changes. The blob is now 55 bytes, the 4-byte head and one record, so
    // patterns[0][1] is the first to be read past the end.
    cut[0] = 0x02;
    xml->setAttribute ("patterns", juce::MemoryBlock (cut.data(), cut.size()).toBase64Encoding());
    restoreXml (*proc, *xml);
    EXPECT_EQ (proc->sequencer.patterns[0][0].row (1), 1u);
    EXPECT_EQ (proc->sequencer.patterns[0][1].row (1), 0u);
    EXPECT_EQ (proc->sequencer.patterns[0][1].last1.load(), 1);
    EXPECT_FALSE (proc->sequencer.versionWritten[1].load());
}

TEST_F (StatePresets, FactoryLoadSetsRhythmTempoAndOverridesOnly)
{
    // Output routing and mutes belong to the user's setup and must survive a factory load, while
    // the level set below is a sound setting and goes back to its default.
    setParam ("out_3", 1.0f);
    setParam ("mute_5", 1.0f);
    setParam ("level_SD", 0.1f);
    proc->loadPreset (243); // "Salsa Clave"
    EXPECT_EQ (proc->presetName (243), "Salsa Clave");
    EXPECT_EQ (proc->currentPreset.load(), 243);
    EXPECT_NEAR (rawValue (*proc, "tempo"), 180.0f, 1e-3f);
    EXPECT_FLOAT_EQ (proc->presetTempo, 180.0f);
    EXPECT_EQ (rawValue (*proc, "sw_LT"), 1.0f);
    EXPECT_EQ (rawValue (*proc, "sw_RS"), 1.0f);
    EXPECT_NEAR (rawValue (*proc, "level_SD"), 0.75f, 1e-5f); // reset to default
    EXPECT_EQ (rawValue (*proc, "out_3"), 1.0f);              // routing untouched
    EXPECT_EQ (rawValue (*proc, "mute_5"), 1.0f);
    // Slot 12 holds the fill, and both of its variations receive the same rows. 0x5444 is steps 3,
    // 7, 11, 13 and 15.
    const auto& fill = proc->sequencer.patterns[12];
    EXPECT_EQ (fill[0].row (3), 0x5444u);
    EXPECT_EQ (fill[1].row (3), 0x5444u);
    EXPECT_EQ (proc->sequencer.patterns[0][1].row (6), 0x4914u);

    // Jazz: twelve steps and the 1/8-triplet pre-scale; versions are 16 steps.
    proc->loadPreset (321);
    EXPECT_EQ (proc->sequencer.patterns[0][0].last1.load(), 12);
    EXPECT_EQ (proc->sequencer.patterns[12][0].last1.load(), 12);
    EXPECT_EQ (rawValue (*proc, "prescale"), 3.0f);
    EXPECT_EQ (proc->sequencer.versions[0].last1.load(), 16);
    // Step 16 lies beyond the twelve steps of the rhythm, so this accent shows that the version is
    // built on its own 16-step bar.
    EXPECT_EQ (proc->sequencer.versions[1].row (0) & 0x8000u, 0x8000u);

    // Other slots keep what they hold.
    proc->sequencer.patterns[5][0].rows[2].store (0xF0F0u);
    proc->loadPreset (2);
    EXPECT_EQ (proc->sequencer.patterns[5][0].row (2), 0xF0F0u);
}

TEST_F (StatePresets, InitAndPresetNumbers)
{
    // Row and flag go together: the flag is what makes loadPreset keep the version. Version 0 has
    // no flag and is emptied.
    proc->sequencer.versions[1].rows[3].store (0x0101u);
    proc->sequencer.versionWritten[1] = true;
    proc->loadPreset (0);
    EXPECT_EQ (proc->currentPreset.load(), 0);
    EXPECT_TRUE (proc->sequencer.patterns[0][0].isEmpty());
    EXPECT_TRUE (proc->sequencer.patterns[12][1].isEmpty());
    EXPECT_TRUE (proc->sequencer.versions[0].isEmpty());
    EXPECT_EQ (proc->sequencer.versions[1].row (3), 0x0101u); // written by the user: kept
    EXPECT_EQ (rawValue (*proc, "mode"), 1.0f);
    EXPECT_EQ (rawValue (*proc, "instr"), 1.0f);
    EXPECT_NEAR (rawValue (*proc, "tempo"), 120.0f, 1e-3f);
    EXPECT_NEAR (rawValue (*proc, "bd_decay"), 0.5f, 1e-5f);

    // Numbers run from 0 for INIT through 1 to 400 for the factory rhythms, with user presets from
    // 401. This test uses whatever user presets are present, so the limits are worked out from n.
    const int n = proc->numUserPresets();
    for (int number : { 0, -5, 401 + n, 100000 })
        EXPECT_EQ (proc->presetName (number), "INIT") << number;
    // Loading clamps where naming does not: -3 loads INIT, and a number past the end loads the
    // last preset, which is 400 when there are no user presets.
    proc->loadPreset (-3);
    EXPECT_EQ (proc->currentPreset.load(), 0);
    proc->loadPreset (401 + n + 7);
    EXPECT_EQ (proc->currentPreset.load(), 400 + n);
}

TEST_F (StatePresets, VersionsAreSeededByPresetNumber)
{
    proc->loadPreset (1);
    const auto v0 = proc->sequencer.versions[0].toRecord();
    const auto v1 = proc->sequencer.versions[1].toRecord();
    proc->loadPreset (1);
    EXPECT_EQ (proc->sequencer.versions[0].toRecord(), v0);
    EXPECT_EQ (proc->sequencer.versions[1].toRecord(), v1);

    // Version 0 of "Berlin Warehouse", worked out with an independent generator:
    // it starts from B, adds one bass drum and one closed hi-hat step.
    const auto& k = vx::kitPresets[0];
    // The seed comes from the preset number alone: 1 * 7919 + 17 = 7936.
    Lcg rng (1 * 7919 + 17);
    std::uint32_t bd = k.rowsB[1], ch = k.rowsB[11];
    int freeBd[4], nb = 0;
    // Collects the candidate steps that are still free, in ascending order. The draw is an index
    // into this list, so another order would pick another step. At least one candidate must be
    // free, or there is nothing to index.
    for (int b : { 3, 7, 10, 14 }) if (! (bd >> b & 1)) freeBd[nb++] = b;
    bd |= 1u << freeBd[rng.nextInt (nb)];
    int freeCh[4], nc = 0;
    for (int b : { 1, 7, 11, 15 }) if (! (ch >> b & 1)) freeCh[nc++] = b;
    // The hat uses the second number of the same generator. Drawing it before the bass drum would
    // swap the two numbers and change both rows.
    ch |= 1u << freeCh[rng.nextInt (nc)];
    EXPECT_EQ (proc->sequencer.versions[0].row (1), bd);
    EXPECT_EQ (proc->sequencer.versions[0].row (11), ch);
    EXPECT_EQ (proc->sequencer.versions[0].row (6), k.rowsB[6]);
}

TEST_F (StatePresets, MakeVersionEdgeCases)
{
    vx::Variation v;
    // Only row 0 is set; the other eleven are zero. Accents with no instrument under them give an
    // empty version, for both version indexes.
    std::uint32_t onlyAccent[12] = { 0xFFFF };
    tessaron::makeVersion (v, onlyAccent, onlyAccent, 7, 0);
    EXPECT_TRUE (v.isEmpty());
    tessaron::makeVersion (v, onlyAccent, onlyAccent, 7, 1);
    EXPECT_TRUE (v.isEmpty());

    // No snare, clap, rim shot or low tom: the cowbell ends the bar, even from nothing.
    std::uint32_t hatsOnly[12] = {};
    // 0x5555 puts a closed hat on every odd step. Bit 14, step 15, is the one that moves from row
    // 11 to row 10, and the cowbell lands on bits 13 and 15, steps 14 and 16.
    hatsOnly[11] = 0x5555u;
    tessaron::makeVersion (v, hatsOnly, hatsOnly, 9, 1);
    EXPECT_EQ (v.row (8) & 0xA000u, 0xA000u);
    EXPECT_EQ (v.row (10), 0x4000u); // the hat on step 15 opens
    EXPECT_EQ (v.row (11) & 0x4000u, 0u);
    EXPECT_EQ (v.row (0), 0x8000u);

    // Bass drum already on every candidate step: no draw for it, so the hat
    // takes the generator's first number.
    std::uint32_t full[12] = {};
    full[1] = (1u << 3) | (1u << 7) | (1u << 10) | (1u << 14);
    full[11] = 0x0001u;
    full[2] = 0x00010000u; // a 2nd-part step is dropped
    tessaron::makeVersion (v, full, full, 5, 0);
    Lcg rng (5 * 7919 + 17);
    const int hatBits[] = { 1, 7, 11, 15 };
    EXPECT_EQ (v.row (1), full[1]);
    // Row 11 holds only step 1, so all four candidates are free and nextInt (4) indexes the full
    // list. Had the bass drum used up a number, the hat would follow the second one and this would
    // normally differ.
    EXPECT_EQ (v.row (11), 0x0001u | (1u << hatBits[rng.nextInt (4)]));
    EXPECT_EQ (v.row (2), 0u);
    EXPECT_FALSE (v.part2.load());
}

TEST_F (StatePresets, UserPresetsSaveListLoadAndRecallRouting)
{
    // Must exist before the first scan, since the counts below start from a presets folder that is
    // not there yet.
    UserHome home;
    proc->refreshUserPresets();
    EXPECT_EQ (proc->numUserPresets(), 0);
    EXPECT_FALSE (TessaronAudioProcessor::presetsFolder().exists()); // a scan never creates it

    // Nothing is left of this name once spaces, slash and colon are removed, so the save is
    // refused before any folder is made.
    EXPECT_FALSE (proc->saveUserPreset ("  /:  "));
    EXPECT_FALSE (TessaronAudioProcessor::presetsFolder().exists());

    setParam ("bd_tone", 0.3f);
    setParam ("out_2", 1.0f);
    ASSERT_TRUE (proc->saveUserPreset ("  my/groove:  "));
    ASSERT_TRUE (proc->saveUserPreset ("Berlin Warehouse"));
    ASSERT_TRUE (proc->saveUserPreset ("another"));
    ASSERT_TRUE (proc->saveUserPreset (juce::String::repeatedString ("x", 70)));
    ASSERT_TRUE (proc->saveUserPreset ("another")); // replaces, one entry

    const auto folder = TessaronAudioProcessor::presetsFolder();
    EXPECT_TRUE (folder.getChildFile ("mygroove.vxpreset").existsAsFile());
    EXPECT_TRUE (folder.getChildFile (juce::String::repeatedString ("x", 60) + ".vxpreset").existsAsFile());
    // Five saves, one of them a replacement, leave four entries.
    ASSERT_EQ (proc->numUserPresets(), 4);
    EXPECT_EQ (proc->userPresets[0].name, "another"); // case ignored: a before B
    EXPECT_EQ (proc->userPresets[1].name, "Berlin Warehouse");
    // The last save was "another", which sorts first, so the current number is 401 + 0.
    EXPECT_EQ (proc->currentPreset.load(), 401);

    const auto doc = juce::parseXML (folder.getChildFile ("mygroove.vxpreset"));
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (doc->getStringAttribute ("name"), "mygroove");
    EXPECT_EQ (doc->getChildElement (0)->getTagName(), "ROUTING");
    // The file order is fixed: ROUTING is child 0, the sound parameters are children 1 to 33, and
    // the six patterns follow from 34.
    EXPECT_EQ (doc->getChildElement (0)->getNumChildElements(), 20);
    EXPECT_EQ (doc->getChildElement (1)->getStringAttribute ("id"), "level_AC");
    EXPECT_EQ (doc->getChildElement (33)->getStringAttribute ("id"), "prescale");
    const char* tags[] = { "A", "B", "FILL_A", "FILL_B", "VER1", "VER2" };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (doc->getChildElement (34 + i)->getTagName(), tags[i]);
    EXPECT_TRUE (folder.getChildFile ("mygroove.vxpreset").loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    // Load it back: sound settings yes, routing only when asked for.
    const int groove = 401 + 2; // another, Berlin Warehouse, mygroove, xxx...
    ASSERT_EQ (proc->presetName (groove), "mygroove");
    // Replaces the sound and rhythm so that the load has something to bring back. The output is
    // reset by hand, because a preset load does not touch it.
    proc->loadPreset (3);
    setParam ("out_2", 0.0f);
    proc->loadPreset (groove);
    EXPECT_NEAR (rawValue (*proc, "bd_tone"), 0.3f, 1e-5f);
    EXPECT_EQ (rawValue (*proc, "out_2"), 0.0f);
    EXPECT_EQ (proc->currentPreset.load(), groove);
    EXPECT_EQ (proc->sequencer.patterns[0][0].row (1), 0x1111u);
    proc->presetsRecallOutputs = true;
    proc->loadPreset (groove);
    EXPECT_EQ (rawValue (*proc, "out_2"), 1.0f);

    // A restore by name takes the factory rhythm first.
    auto xml = stateXml (*proc);
    // A user preset of this name was saved above and sits at 402, so the result 1 shows which list
    // is searched first.
    xml->setAttribute ("presetName", "Berlin Warehouse");
    restoreXml (*proc, *xml);
    EXPECT_EQ (proc->currentPreset.load(), 1);
}

TEST_F (StatePresets, DamagedOrForeignUserFilesLoadAsFarAsTheyGo)
{
    UserHome home;
    const auto folder = TessaronAudioProcessor::presetsFolder();
    folder.createDirectory();
    folder.getChildFile ("broken.vxpreset").replaceWithText ("<TessaronPreset><PARAM id=\"bd_tone\" value=");
    // Each element tests one rule: an unknown id is skipped, a PARAM without a value reads as 0,
    // rows are hexadecimal and start at row 0, and a version's last1 of 99 is limited to 16 with
    // its second part switched off.
    folder.getChildFile ("foreign.vxpreset").replaceWithText (
        "<?xml version=\"1.0\"?><Other><param id=\"sd_tone\" value=\"0.9\"/><PARAM id=\"nope\" value=\"3\"/>"
        "<PARAM id=\"level_CY\"/><a rows=\"5,1\" last1=\"8\"/><ver1 rows=\"0,f\" last1=\"99\" last2=\"4\" part2=\"1\"/></Other>");
    const auto brokenBefore = folder.getChildFile ("broken.vxpreset").loadFileAsString();
    proc->refreshUserPresets();
    ASSERT_EQ (proc->numUserPresets(), 2);

    // The names sort as broken, foreign, which makes them 401 and 402.
    proc->loadPreset (401); // broken
    EXPECT_TRUE (proc->sequencer.patterns[0][0].isEmpty());
    EXPECT_TRUE (proc->sequencer.versions[0].isEmpty());
    EXPECT_NEAR (rawValue (*proc, "bd_tone"), 0.5f, 1e-5f);
    EXPECT_EQ (folder.getChildFile ("broken.vxpreset").loadFileAsString(), brokenBefore); // never modified

    proc->loadPreset (402); // foreign: tags match ignoring case, attributes exactly
    EXPECT_NEAR (rawValue (*proc, "sd_tone"), 0.9f, 1e-5f);
    EXPECT_EQ (rawValue (*proc, "level_CY"), 0.0f);
    EXPECT_EQ (proc->sequencer.patterns[0][0].row (0), 5u);
    EXPECT_EQ (proc->sequencer.patterns[0][0].last1.load(), 8);
    EXPECT_EQ (proc->sequencer.versions[0].row (1), 0xFu);
    EXPECT_EQ (proc->sequencer.versions[0].last1.load(), 16);
    EXPECT_FALSE (proc->sequencer.versions[0].part2.load());
    EXPECT_FALSE (proc->sequencer.versions[1].isEmpty()); // no VER2: derived from A and B

    // The file vanished since the scan: loads like an unreadable one.
    folder.getChildFile ("foreign.vxpreset").deleteFile();
    // No rescan has run, so 402 is still in the list although its file is gone.
    proc->loadPreset (402);
    EXPECT_TRUE (proc->sequencer.patterns[0][0].isEmpty());
}

TEST_F (StatePresets, ShuffleIsAMachineSettingKeptInTheSongOnly)
{
    UserHome home;
    auto setShuffle = [] (TessaronAudioProcessor& p, int n) {
        // setValueNotifyingHost expects a position from 0 to 1, so the shuffle number is converted
        // through the parameter's range first.
        auto* param = p.apvts.getParameter ("shuffle");
        param->setValueNotifyingHost (param->convertTo0to1 ((float) n));
    };
    setShuffle (*proc, 4);

    // Kept in the song's state and restored from it.
    const auto xml = stateXml (*proc);
    TessaronAudioProcessor other;
    restoreXml (other, *xml);
    EXPECT_EQ (rawValue (other, "shuffle"), 4.0f);

    // A song saved before shuffle existed restores it straight, whatever the instance held.
    auto old = std::make_unique<juce::XmlElement> (*xml);
    for (auto* c = old->getFirstChildElement(); c != nullptr; c = c->getNextElement())
        if (c->getStringAttribute ("id") == "shuffle")
        {
            // The element is deleted here, so the loop has to stop at once: its next step would
            // read from c.
            old->removeChildElement (c, true);
            break;
        }
    // This instance still holds 4 from the restore above, so 0 proves that a missing parameter is
    // reset, not skipped.
    restoreXml (other, *old);
    EXPECT_EQ (rawValue (other, "shuffle"), 0.0f);

    // A preset load leaves it alone, and a user preset file does not carry it.
    proc->loadPreset (8);
    EXPECT_EQ (rawValue (*proc, "shuffle"), 4.0f);
    ASSERT_TRUE (proc->saveUserPreset ("swung"));
    const auto text = TessaronAudioProcessor::presetsFolder().getChildFile ("swung.vxpreset").loadFileAsString();
    EXPECT_FALSE (text.contains ("shuffle"));
    // 1 differs from both the 4 in force when the file was saved and the default 0, so either
    // value leaking in from the load would show.
    setShuffle (*proc, 1);
    proc->refreshUserPresets();
    proc->loadPreset (401);
    EXPECT_EQ (rawValue (*proc, "shuffle"), 1.0f);
}
