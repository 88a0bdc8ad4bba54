// SPDX-License-Identifier: AGPL-3.0-or-later
// Loads the built Tessaron.lv2 through lilv, found on LV2_PATH as a Linux DAW
// finds it, and checks what an LV2 host sees and hears: identity, ports and
// their names, the parameters, the notes on their outputs, and the state,
// which must be the VST3's bytes and play the same rhythm bit for bit as the
// VST3 module (through the VST3 test host) and the headless renderer.
#include "Lv2Host.h"
#include "TestHost.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <lv2/units/units.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

namespace
{
// The build hands the three paths in as preprocessor macros. The renderer path ends up in a shell
// command, the VST3 path goes to the test host, and the LV2 path is compared with the bundle lilv
// found by itself, so the tests prove that LV2_PATH leads to this very build.
const juce::File vst3Bundle { TESSARON_VST3_BUNDLE };
const juce::File lv2Bundle { TESSARON_LV2_BUNDLE };
const juce::File renderExe { TESSARON_RENDER_EXE };

// Keeps JUCE initialised for the whole test run. GoogleTest calls SetUp before the first test and
// TearDown after the last, so a plug-in hosted inside a test finds JUCE's message manager in
// place.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { init = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { init.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
};
// The variable exists to run the registration during static initialisation, before the tests
// start. GoogleTest takes ownership of the environment and deletes it, so nothing here may delete
// it.
const auto* const env = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

lv2host::World& world()
{
    // Built on first use and then shared by all tests in the process, so the search for bundles
    // happens once and LV2_PATH must be set before the first call. It outlives the instances,
    // which are locals of the tests and of the render helper.
    static lv2host::World w;
    return w;
}

// Null gives an empty string, so a missing node shows up as a failed comparison and not as a
// crash. The text is copied and the node is not freed: nodes from calls such as lilv_world_get
// stay the caller's to free, even after their text has been taken.
std::string str (const LilvNode* n) { return n != nullptr ? lilv_node_as_string (n) : ""; }
// A number or a boolean (0 or 1) as a host reads it by its type.
float number (const LilvNode* n)
{
    // The boolean has to be asked for first, because lilv_node_as_float gives NaN for a node that
    // is neither an integer nor a float. A literal true becomes 1 and false becomes 0.
    if (n != nullptr && lilv_node_is_bool (n))
        return lilv_node_as_bool (n) ? 1.0f : 0.0f;
    // NaN equals nothing, itself included, so a missing or non-numeric bound fails the comparison
    // and cannot pass for a 0.
    return n != nullptr && (lilv_node_is_int (n) || lilv_node_is_float (n)) ? lilv_node_as_float (n) : std::nanf ("");
}

// The order is that of the audio ports: name k belongs to ports 2k and 2k + 1. Drum group g in the
// out_ and mute_ parameters is name g + 1, because Main comes first; group 9 is "Hi-Hat", on ports
// 20 and 21.
const char* const outputNames[] = { "Main", "Bass Drum", "Snare Drum", "Low Tom-Conga", "Mid Tom-Conga", "Hi Tom-Conga",
                                    "Rim Shot-Claves", "Hand Clap-Maracas", "Cowbell", "Cymbal", "Hi-Hat" };

float peak (const std::vector<float>& v)
{
    float p = 0.0f;
    for (float x : v)
        p = std::max (p, std::abs (x));
    return p;
}

// Plays n samples in blocks, keeping the peak of every audio output.
std::vector<float> playPeaks (lv2host::Instance& inst, int numSamples, int block)
{
    std::vector<float> peaks (inst.audio.size(), 0.0f);
    for (int pos = 0; pos < numSamples; pos += block)
    {
        // The last block is cut to what is left: 9600 samples in blocks of 512 are 18 full blocks
        // and one of 384. The loop below reads just the first n samples of each buffer, since the
        // rest does not belong to this block.
        const int n = std::min (block, numSamples - pos);
        inst.run (n);
        for (size_t c = 0; c < inst.audio.size(); ++c)
            for (int i = 0; i < n; ++i)
                peaks[c] = std::max (peaks[c], std::abs (inst.audio[c][(size_t) i]));
    }
    return peaks;
}

// All files go into one folder under the system's temporary directory and are left there
// afterwards. Two uses of the same name mean the same file, so each purpose needs a name of its
// own.
juce::File scratch (const juce::String& name)
{
    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tessaron-lv2-tests");
    dir.createDirectory();
    return dir.getChildFile (name);
}

int runRenderer (const juce::String& args)
{
    // The command goes through a shell, so the program path is put in single quotes; callers must
    // quote the paths inside args in the same way. The result is what std::system returns, and
    // callers take 0 as success.
    const auto cmd = "'" + renderExe.getFullPathName() + "' " + args + " --quiet";
    return std::system (cmd.toRawUTF8());
}

juce::AudioBuffer<float> readWav (const juce::File& f)
{
    juce::WavAudioFormat wav;
    // The reader takes over the input stream, hence the release; the final true makes the format
    // delete the stream itself if it cannot read it.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (f.createInputStream().release(), true));
    juce::AudioBuffer<float> b;
    // An unreadable file gives a buffer without channels or samples. Callers must check the length
    // before they touch a channel.
    if (reader == nullptr)
        return b;
    b.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, (int) reader->lengthInSamples, 0, true, true);
    return b;
}

// Through the same 24-bit WAV writer as the renderer's, so the two can be
// compared sample for sample.
bool writeWav24 (const juce::File& f, const juce::AudioBuffer<float>& audio, double rate)
{
    // A JUCE FileOutputStream opens an existing file at its end and appends, so a file left by an
    // earlier run has to go first or the new audio would land behind the old.
    f.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (f);
    juce::WavAudioFormat wav;
    // The writer owns the stream only if it was created. Until then the unique_ptr keeps it, so
    // the early return below frees it; after success the release further down prevents a second
    // delete.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    // Only the first two channels, the Main pair, are written, whatever the buffer holds, so the
    // buffer needs at least two. The WAV header gets its final length when the writer is destroyed
    // on return, so the file is ready to be read once this function is back.
    const float* chans[] = { audio.getReadPointer (0), audio.getReadPointer (1) };
    return writer->writeFromFloatArrays (chans, 2, audio.getNumSamples());
}

// The state property of the LV2 plug-in: the VST3's bytes, as text.
const std::string stateKey = std::string (TESSARON_LV2_URI) + ":StateString";

juce::MemoryBlock lv2StateBytes (const std::vector<lv2host::Instance::Property>& props)
{
    // Stays empty if the property is missing, has no value or does not decode, which the size and
    // equality checks in the tests then catch. The text is JUCE's own encoding with the byte count
    // in front, not standard Base64, so only MemoryBlock's functions fit it.
    juce::MemoryBlock bytes;
    for (const auto& p : props)
        if (p.key == stateKey && ! p.value.empty())
            bytes.fromBase64Encoding (juce::String::fromUTF8 (p.value.data(), (int) std::strlen (p.value.data())));
    return bytes;
}

// The inverse of lv2StateBytes: wraps raw state bytes as the one property a host would have
// stored, ready for restoreState.
std::vector<lv2host::Instance::Property> lv2StateOf (const juce::MemoryBlock& bytes)
{
    const auto text = bytes.toBase64Encoding().toStdString();
    std::vector<char> value (text.begin(), text.end());
    // The size of an LV2 string atom counts its terminating null, so the null has to be part of
    // the value. lv2StateBytes relies on it too when it measures the text with strlen.
    value.push_back (0);
    return { { stateKey, LV2_ATOM__String, value, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE } };
}

// The module's own chunk of what JUCE's VST3 hosting keeps for the project.
juce::MemoryBlock vst3ComponentState (juce::AudioPluginInstance& plugin)
{
    // JUCE's host wraps the state in XML packed as binary, with the module's own bytes as encoded
    // text in the IComponent element. If the XML or the element is missing, the returned chunk is
    // empty.
    juce::MemoryBlock hostState, chunk;
    plugin.getStateInformation (hostState);
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* c = xml->getChildByName ("IComponent"))
            chunk.fromBase64Encoding (c->getAllSubText());
    return chunk;
}

// The way back from vst3ComponentState: builds the same XML wrapper around the chunk, with the
// IComponent element alone, and hands it to JUCE's host as a saved project would be.
void setVst3ComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk)
{
    juce::XmlElement project ("VST3PluginState");
    project.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (project, hostState);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

// A play head that does not move by itself. The render loops set playing and advance ppq between
// blocks, and the plug-in reads the values while it processes, so within one block the position is
// that of the block's first sample.
struct PlayingTransport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        info.setTimeSignature (TimeSignature { 4, 4 });
        return info;
    }
    // The position counts quarter notes. At 120 BPM one second is 2 quarter notes, so 4 seconds
    // are two bars of 4/4.
    double bpm = 120.0, ppq = 0.0;
    bool playing = true;
};

// One block of 480 samples at this rate is 10 ms, or 0.02 quarter notes at 120 BPM. The totals and
// stop positions used below, 192000 and 96000, are whole multiples of the block; a stop position
// that is not would never match a block start in renderLv2.
constexpr double rate = 48000.0;
constexpr int block = 480;

// A saved song: factory rhythm 243 with DAW sync on, saved by the renderer
// exactly as a host saves the plug-in.
const juce::MemoryBlock& syncedSong()
{
    // The renderer runs once, on the first call, and later calls return the same bytes. If it
    // fails, the block stays empty for the rest of the run, which is why the tests check the size
    // of the song before they use it.
    static const juce::MemoryBlock song = []
    {
        const auto saved = scratch ("song.state");
        juce::MemoryBlock data;
        if (runRenderer ("-o '" + scratch ("unused.wav").getFullPathName() + "' --seconds 0 --preset 243 --sync --host 120"
                         " --save-state '" + saved.getFullPathName() + "'") == 0)
            saved.loadFileAsData (data);
        return data;
    }();
    return song;
}

// The song through the VST3 module, with the host's transport at 120 BPM
// from the song's start, rolling until `stopAt` (a sample) and then stopped.
juce::AudioBuffer<float> renderVst3 (const juce::MemoryBlock& song, int total, int stopAt)
{
    // 22 channels are the eleven stereo outputs, in the order of outputNames. The result is
    // cleared first, so a module that does not load yields silence of the full length; callers
    // need to check for sound, as two silent renders would compare as equal.
    juce::AudioBuffer<float> out (22, total), buffer (22, block);
    out.clear();
    juce::String error;
    auto vst3 = testhost::load (vst3Bundle, rate, block, error);
    if (vst3 == nullptr)
        return out;
    setVst3ComponentState (*vst3, song);
    PlayingTransport head;
    vst3->setPlayHead (&head);
    testhost::prepareAllOutputs (*vst3, rate, block);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < total; pos += block)
    {
        const int n = std::min (block, total - pos);
        // The transport is decided once per block, at its first sample, just as renderLv2 does it.
        // Both modules therefore stop at the same block boundary.
        head.playing = pos < stopAt;
        buffer.setSize (22, n, false, false, true);
        buffer.clear();
        vst3->processBlock (buffer, midi);
        for (int c = 0; c < 22; ++c)
            out.copyFrom (c, pos, buffer, c, 0, n);
        // The position moves on after the block has been played and stands still once the
        // transport has stopped. One block adds 480 * 120 / 60 / 48000 = 0.02 quarter notes.
        if (head.playing)
            head.ppq += n * head.bpm / 60.0 / rate;
    }
    vst3->releaseResources();
    // The head is declared after the plug-in and so is destroyed before it. Without this line the
    // plug-in would be left with a pointer to a dead object.
    vst3->setPlayHead (nullptr);
    return out;
}

// The same through the LV2 module. The host sends the transport with every
// block, or (as most LV2 hosts do) only when it starts and stops, leaving the
// plug-in to carry it on in between.
juce::AudioBuffer<float> renderLv2 (const juce::MemoryBlock& song, int total, int stopAt, bool everyBlock,
                                    lv2host::Transport t = {})
{
    // Takes the transport by value, so the caller's start beat, tempo, meter and key style are
    // kept while the loop moves its own copy. As in renderVst3, a failure returns silence of the
    // full length.
    juce::AudioBuffer<float> out (22, total);
    out.clear();
    lv2host::Instance lv2 (world(), rate, block);
    if (! lv2.ok() || lv2.restoreState (lv2StateOf (song)) != LV2_STATE_SUCCESS)
        return out;
    for (int pos = 0; pos < total; pos += block)
    {
        const int n = std::min (block, total - pos);
        const bool rolling = pos < stopAt;
        t.frame = pos;
        t.speed = rolling ? 1.0f : 0.0f;
        // With everyBlock off, the plug-in hears of the transport at sample 0 and at stopAt, and
        // nothing in between. If stopAt equals total, no stop is sent at all; if it is 0, the one
        // message sent says that the transport stands still.
        if (everyBlock || pos == 0 || pos == stopAt)
            lv2.setTransport (t);
        lv2.run (n);
        for (int c = 0; c < 22; ++c)
            out.copyFrom (c, pos, lv2.audio[(size_t) c].data(), n);
        // The same formula as in renderVst3, so that both hosts report the same positions. In the
        // blocks where nothing is sent the beat still moves on here, so that the message at stopAt
        // carries the right place.
        if (rolling)
            t.beat += n * (double) t.bpm / 60.0 / rate;
    }
    return out;
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
{
    // Compares bits, not values: 0.0 and -0.0 count as different, and no tolerance is applied. The
    // lengths are compared first, so memcmp cannot run past the shorter buffer; the channel must
    // exist in both.
    return a.getNumSamples() == b.getNumSamples()
        && std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) == 0;
}
// A host's patch:Set of one parameter, its value sent as `type` (atom:Bool,
// atom:Int, or else a float).
void sendTypedSet (lv2host::Instance& inst, const std::string& id, const std::string& type, float value)
{
    // The strings are captured by value, so the event does not depend on the caller's strings
    // still being alive when it is written. The type sent is the one asked for, even if the
    // parameter declares another; the tests use that to play an older host that sends floats.
    inst.forged (0, [id, type, value] (LV2_Atom_Forge& forge, lv2host::UridMap& urids)
    {
        LV2_Atom_Forge_Frame obj;
        lv2_atom_forge_object (&forge, &obj, 0, urids.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, urids.map (std::string (lv2host::kUri) + ":" + id));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
        if (type == LV2_ATOM__Bool)
            lv2_atom_forge_bool (&forge, value != 0.0f);
        else if (type == LV2_ATOM__Int)
            lv2_atom_forge_int (&forge, (std::int32_t) value);
        else
            lv2_atom_forge_float (&forge, value);
        // Closes the object opened above. Each value has to follow its key directly, and nothing
        // more can be added to this object afterwards.
        lv2_atom_forge_pop (&forge, &obj);
    });
}
} // namespace

TEST (Lv2Bundle, FoundThroughLv2PathWithItsIdentity)
{
    const char* path = std::getenv ("LV2_PATH");
    // Fatal, because the messages below stream path, and a null pointer must not get that far.
    ASSERT_NE (path, nullptr);
    const auto* plugin = world().plugin();
    ASSERT_NE (plugin, nullptr) << "no " << TESSARON_LV2_URI << " on LV2_PATH=" << path;

    EXPECT_EQ (str (lilv_plugin_get_uri (plugin)), TESSARON_LV2_URI);
    // lilv allocates the parsed path, so it is released with lilv_free. The nodes for the name and
    // author are new as well and are freed here, while those for the URIs belong to the plug-in
    // and must not be.
    char* bundlePath = lilv_file_uri_parse (str (lilv_plugin_get_bundle_uri (plugin)).c_str(), nullptr);
    EXPECT_EQ (juce::File (bundlePath), lv2Bundle);
    lilv_free (bundlePath);
    LilvNode* name = lilv_plugin_get_name (plugin);
    EXPECT_EQ (str (name), "Tessaron");
    lilv_node_free (name);
    LilvNode* author = lilv_plugin_get_author_name (plugin);
    EXPECT_EQ (str (author), "Quillfield");
    lilv_node_free (author);
    EXPECT_EQ (str (lilv_plugin_class_get_uri (lilv_plugin_get_class (plugin))), LV2_CORE__InstrumentPlugin);

    EXPECT_EQ (lilv_plugin_get_num_ports (plugin), 27u); // 22 audio, atom in and out, latency, free-wheeling, enabled
    EXPECT_TRUE (lilv_plugin_has_latency (plugin));
    EXPECT_TRUE (lilv_plugin_has_extension_data (plugin, world().uri (LV2_STATE__interface)));

    // Compared as a complete set, so one more required feature fails the test as well. That
    // matters because a host that lacks a required feature may not load the plug-in.
    std::set<std::string> required;
    LilvNodes* req = lilv_plugin_get_required_features (plugin);
    LILV_FOREACH (nodes, i, req)
        required.insert (str (lilv_nodes_get (req, i)));
    lilv_nodes_free (req);
    EXPECT_EQ (required, (std::set<std::string> { LV2_URID__map, LV2_OPTIONS__options, LV2_BUF_SIZE__boundedBlockLength }));

    // The editor, as an X11 UI in the same module.
    LilvUIs* uis = lilv_plugin_get_uis (plugin);
    // Fatal, because the next line takes the first UI of the list and reads it without a check.
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    EXPECT_EQ (str (lilv_ui_get_uri (ui)), std::string (TESSARON_LV2_URI) + ":UI");
    EXPECT_TRUE (lilv_ui_is_a (ui, world().uri (LV2_UI__X11UI)));
    EXPECT_EQ (str (lilv_ui_get_binary_uri (ui)), str (lilv_plugin_get_library_uri (plugin)));
    lilv_uis_free (uis);

    // As with the VST3, the single program is not offered as a preset.
    LilvNodes* presets = lilv_plugin_get_related (plugin, world().uri (LV2_PRESETS__Preset));
    EXPECT_EQ (lilv_nodes_size (presets), 0u);
    lilv_nodes_free (presets);
}

TEST (Lv2Bundle, PortsAreTheElevenStereoOutputsNamedAfterThemAndMidiIn)
{
    auto& w = world();
    const auto* plugin = w.plugin();
    ASSERT_NE (plugin, nullptr);
    auto* audio = w.uri (LV2_CORE__AudioPort);
    auto* input = w.uri (LV2_CORE__InputPort);
    auto* output = w.uri (LV2_CORE__OutputPort);
    auto* atom = w.uri (LV2_ATOM__AtomPort);
    auto* midiEvent = w.uri (LV2_MIDI__MidiEvent);
    auto* group = w.uri (LV2_PORT_GROUPS__group);
    auto* left = w.uri (LV2_PORT_GROUPS__left);
    auto* right = w.uri (LV2_PORT_GROUPS__right);
    auto* lv2Name = w.uri (LV2_CORE__name);

    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin, audio, input, nullptr), 0u);
    // Fatal, because the loop below addresses ports 0 to 21 by index and takes them for the audio
    // outputs. The audio ports must therefore come before all others.
    ASSERT_EQ (lilv_plugin_get_num_ports_of_class (plugin, audio, output, nullptr), 22u);
    for (std::uint32_t i = 0; i < 22; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        ASSERT_TRUE (lilv_port_is_a (plugin, port, audio) && lilv_port_is_a (plugin, port, output)) << i;
        // Two ports share a name: port 0 is "Main L", port 1 "Main R" and port 21 "Hi-Hat R". The
        // symbols count from 1, so port 21 is audio_out_22.
        const std::string bus = outputNames[i / 2];
        LilvNode* name = lilv_port_get_name (plugin, port);
        EXPECT_EQ (str (name), bus + (i % 2 == 0 ? " L" : " R"));
        lilv_node_free (name);
        EXPECT_EQ (str (lilv_port_get_symbol (plugin, port)), "audio_out_" + std::to_string (i + 1));
        LilvNodes* designation = lilv_port_get_value (plugin, port, w.uri (LV2_CORE__designation));
        EXPECT_TRUE (lilv_nodes_contains (designation, i % 2 == 0 ? left : right)) << i;
        lilv_nodes_free (designation);
        // Each pair is one port group carrying the output's name.
        LilvNodes* g = lilv_port_get_value (plugin, port, group);
        ASSERT_EQ (lilv_nodes_size (g), 1u);
        // This node is borrowed from the list g, so g may be freed only at the end of the loop
        // body, after the last use of the group.
        const auto* groupNode = lilv_nodes_get_first (g);
        LilvNode* groupName = lilv_world_get (w.world, groupNode, lv2Name, nullptr);
        EXPECT_EQ (str (groupName), bus);
        lilv_node_free (groupName);
        // ... as a stereo output group with its label (which Ardour shows) and
        // two elements whose designations give each port's channel.
        for (const auto* kind : { LV2_PORT_GROUPS__StereoGroup, LV2_PORT_GROUPS__OutputGroup })
            EXPECT_TRUE (lilv_world_ask (w.world, groupNode, w.uri (LILV_NS_RDF "type"), w.uri (kind))) << bus << " is no " << kind;
        LilvNode* label = lilv_world_get (w.world, groupNode, w.uri (LILV_NS_RDFS "label"), nullptr);
        EXPECT_EQ (str (label), bus);
        lilv_node_free (label);
        LilvNodes* elements = lilv_world_find_nodes (w.world, groupNode, w.uri (LV2_PORT_GROUPS__element), nullptr);
        EXPECT_EQ (lilv_nodes_size (elements), 2u) << bus;
        // RDF gives the elements in no fixed order, so they are gathered by their lv2:index before
        // the comparison. An element without an integer index is left out, which makes the map
        // differ from the expected one.
        std::map<int, std::string> channels;
        LILV_FOREACH (nodes, e, elements)
        {
            const auto* element = lilv_nodes_get (elements, e);
            LilvNode* index = lilv_world_get (w.world, element, w.uri (LV2_CORE__index), nullptr);
            LilvNode* channel = lilv_world_get (w.world, element, w.uri (LV2_CORE__designation), nullptr);
            if (index != nullptr && lilv_node_is_int (index))
                channels[lilv_node_as_int (index)] = str (channel);
            lilv_node_free (index);
            lilv_node_free (channel);
        }
        lilv_nodes_free (elements);
        EXPECT_EQ (channels, (std::map<int, std::string> { { 0, LV2_PORT_GROUPS__left }, { 1, LV2_PORT_GROUPS__right } })) << bus;
        if (i == 0)
        {
            LilvNodes* main = lilv_plugin_get_value (plugin, w.uri (LV2_PORT_GROUPS__mainOutput));
            EXPECT_TRUE (lilv_nodes_contains (main, groupNode));
            lilv_nodes_free (main);
        }
        lilv_nodes_free (g);
    }

    // These ports are looked up by symbol and not by index, since the symbol is what identifies a
    // port to a host.
    auto* in = lilv_plugin_get_port_by_symbol (plugin, w.string ("in"));
    auto* out = lilv_plugin_get_port_by_symbol (plugin, w.string ("out"));
    ASSERT_NE (in, nullptr);
    ASSERT_NE (out, nullptr);
    EXPECT_TRUE (lilv_port_is_a (plugin, in, atom) && lilv_port_is_a (plugin, in, input));
    EXPECT_TRUE (lilv_port_supports_event (plugin, in, midiEvent));
    EXPECT_TRUE (lilv_port_supports_event (plugin, in, w.uri (LV2_TIME__Position)));
    EXPECT_FALSE (lilv_port_supports_event (plugin, out, midiEvent));
    // The port that lilv finds by its latency role has to be the same as the one with the symbol
    // "latency", so a host that goes by either reads the same value.
    EXPECT_EQ (lilv_plugin_get_latency_port_index (plugin),
               lilv_port_get_index (plugin, lilv_plugin_get_port_by_symbol (plugin, w.string ("latency"))));
}

TEST (Lv2Bundle, SixtySixParametersWithTheVst3sNamesRangesAndDefaults)
{
    auto& w = world();
    const auto* plugin = w.plugin();
    ASSERT_NE (plugin, nullptr);
    auto* label = w.uri (LILV_NS_RDFS "label");
    auto* minimum = w.uri (LV2_CORE__minimum);
    auto* maximum = w.uri (LV2_CORE__maximum);
    auto* deflt = w.uri (LV2_CORE__default);
    auto* scalePoint = w.uri (LV2_CORE__scalePoint);

    struct Param { std::string label; float min, max, def; std::vector<std::string> choices; };
    std::map<std::string, Param> params;
    LilvNodes* writable = lilv_plugin_get_value (plugin, w.uri (LV2_PATCH__writable));
    LILV_FOREACH (nodes, i, writable)
    {
        const auto* p = lilv_nodes_get (writable, i);
        // Each call returns a new node or null, and the four fetched here are freed together at
        // the end of the loop body.
        auto get = [&] (LilvNode* pred) { return lilv_world_get (w.world, p, pred, nullptr); };
        LilvNode *l = get (label), *lo = get (minimum), *hi = get (maximum), *d = get (deflt);
        Param param { str (l), number (lo), number (hi), number (d), {} };
        // The map sorts the scale points by value, as RDF lists them in no fixed order. The texts
        // pushed into choices afterwards thus stand in the order of the values 0, 1, 2 and so on,
        // which is the order the case table expects.
        std::map<float, std::string> points;
        LilvNodes* sp = lilv_world_find_nodes (w.world, p, scalePoint, nullptr);
        LILV_FOREACH (nodes, j, sp)
        {
            LilvNode* v = lilv_world_get (w.world, lilv_nodes_get (sp, j), w.uri (LILV_NS_RDF "value"), nullptr);
            LilvNode* t = lilv_world_get (w.world, lilv_nodes_get (sp, j), label, nullptr);
            points[lilv_node_as_float (v)] = str (t);
            lilv_node_free (v);
            lilv_node_free (t);
        }
        lilv_nodes_free (sp);
        for (auto& [v, t] : points)
            param.choices.push_back (t);
        // Cuts the plug-in's URI and the one character that separates it from the name, so the URI
        // followed by ":tempo" becomes "tempo". The maps in this test are keyed by these short
        // ids.
        params[str (p).substr (std::strlen (TESSARON_LV2_URI) + 1)] = param;
        for (auto* n : { l, lo, hi, d })
            lilv_node_free (n);
    }
    lilv_nodes_free (writable);
    ASSERT_EQ (params.size(), 66u);

    // The same parameters as the VST3 shows (without the bypass switch that
    // the framework adds for VST3 hosts only).
    juce::String error;
    auto vst3 = testhost::load (vst3Bundle, 48000.0, 512, error);
    ASSERT_NE (vst3, nullptr) << error;
    // Multisets, so that a name used twice on one side and once on the other is noticed, which
    // plain sets would hide.
    std::multiset<std::string> vst3Names, lv2Names;
    for (auto* p : vst3->getParameters())
        if (p->getName (100) != "Bypass")
            vst3Names.insert (p->getName (100).toStdString());
    for (auto& [id, p] : params)
        lv2Names.insert (p.label);
    EXPECT_EQ (lv2Names, vst3Names);

    struct Case { const char* id; const char* label; float min, max, def; std::vector<std::string> choices; };
    // A sample of the 66 parameters, not all of them, with the values in the parameter's own units
    // and not normalised. A list of choices has one text for each whole value: "autofill" goes
    // from 0 to 5 and so has six.
    const Case cases[] = {
        { "level_AC", "Accent", 0, 1, 0.5f, {} },
        { "level_CH", "Closed Hi-Hat Level", 0, 1, 0.75f, {} },
        { "bd_decay", "Bass Drum Decay (to 4 s)", 0, 1, 0.5f, {} },
        { "oh_decay", "Open Hi-Hat Decay", 0, 1, 0.4f, {} },
        { "sd_tuning", "Snare Drum Tuning", -24, 24, 0, {} },
        { "bd_boom", "Bass Drum Boom", 0, 1, 0, { "Normal", "Boom" } },
        { "sw_HT", "Hi Tom / Hi Conga", 0, 1, 0, { "Hi Tom", "Hi Conga" } },
        { "mode", "Pattern Write", 0, 2, 1, { "Play", "1st", "2nd" } },
        { "instr", "Instrument Select", 0, 11, 1, { "Accent", "Bass Drum", "Snare Drum", "Low Tom", "Mid Tom", "Hi Tom", "Rim Shot",
                                                    "Hand Clap", "Cowbell", "Cymbal", "Open Hi-Hat", "Closed Hi-Hat" } },
        { "autofill", "Auto Fill In", 0, 5, 0, { "Manual", "16", "12", "8", "4", "2" } },
        { "tempo", "Tempo", 20, 200, 120, {} },
        { "fine", "(unused)", 0, 1, 0.5f, {} },
        { "master", "Master Volume", 0, 1, 0.7f, {} },
        { "prescale", "Pre-Scale", 0, 3, 2, { "1 (1/16 triplet)", "2 (1/32)", "3 (1/16)", "4 (1/8 triplet)" } },
        { "power", "Power", 0, 1, 1, { "Off", "On" } },
        { "global_tune", "Global Tune", -24, 24, 0, {} },
        { "out_0", "Output Bass Drum", 0, 1, 0, { "Main", "Own output" } },
        { "mute_9", "Mute Hi-Hat", 0, 1, 0, { "Off", "On" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // Has to come before the lookup, because the map's index operator would quietly add an
        // empty entry for an unknown id.
        ASSERT_EQ (params.count (c.id), 1u);
        const auto& p = params[c.id];
        EXPECT_EQ (p.label, c.label);
        EXPECT_FLOAT_EQ (p.min, c.min);
        EXPECT_FLOAT_EQ (p.max, c.max);
        EXPECT_FLOAT_EQ (p.def, c.def);
        EXPECT_EQ (p.choices, c.choices);
    }
}

TEST (Lv2Instance, EveryMappedNoteSoundsOnMainAndOnItsOwnOutput)
{
    lv2host::Instance inst (world(), 48000.0, 512);
    ASSERT_TRUE (inst.ok());
    ASSERT_EQ (inst.audio.size(), 22u);

    struct Case { int note; int group; };
    // Pairs each MIDI note with the drum group it sounds in. Several notes may share a group: 35
    // and 36 both belong to group 0, and 42, 44 and 46 to group 9.
    const Case cases[] = { { 35, 0 }, { 36, 0 }, { 37, 5 }, { 38, 1 }, { 39, 6 }, { 40, 1 }, { 41, 2 }, { 42, 9 },
                           { 43, 2 }, { 44, 9 }, { 45, 3 }, { 46, 9 }, { 47, 3 }, { 48, 4 }, { 49, 8 }, { 50, 4 },
                           { 56, 7 }, { 57, 8 }, { 62, 4 }, { 63, 3 }, { 64, 2 }, { 70, 6 }, { 75, 5 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("note " + std::to_string (c.note));
        const auto route = "out_" + std::to_string (c.group);
        // The first two channels are Main and the groups follow in pairs, so group 0 plays on
        // channels 2 and 3 and group 9 on 20 and 21.
        const size_t own = 2 + 2 * (size_t) c.group;

        inst.setParameter (route, 0.0f); // "Main"
        inst.noteOn (0, c.note, 100);
        // 9600 samples are 0.2 seconds, enough to catch the attack of the note.
        auto peaks = playPeaks (inst, 9600, 512);
        EXPECT_GT (peaks[0], 0.01f);
        EXPECT_GT (peaks[1], 0.01f);
        // The outputs other than Main must be exactly zero and not merely quiet, so even a trace
        // of the drum on its own output fails while it is routed to Main.
        for (size_t ch = 2; ch < 22; ++ch)
            EXPECT_EQ (peaks[ch], 0.0f) << ch;
        // Three seconds without a note. What still rang on Main would otherwise be counted in the
        // next peaks, where Main has to stay below 0.001 although the same drum has just sounded
        // there.
        playPeaks (inst, 48000 * 3, 512); // let it die away

        inst.setParameter (route, 1.0f); // "Own output"
        inst.noteOn (0, c.note, 100);
        peaks = playPeaks (inst, 9600, 512);
        EXPECT_LT (peaks[0], 1e-3f);
        EXPECT_GT (peaks[own], 0.01f);
        EXPECT_GT (peaks[own + 1], 0.01f);
        // Puts the route back before the next note, because the same instance serves all cases and
        // a group left on its own output would break the cases that share it.
        inst.setParameter (route, 0.0f);
        playPeaks (inst, 48000 * 3, 512);
    }
    EXPECT_EQ (inst.control ("latency", world()), 0.0f);
}

TEST (Lv2State, SameBytesAsTheVst3BothWays)
{
    const auto& song = syncedSong();
    // Guards against an empty song: if the renderer had failed, the comparisons further down could
    // compare nothing with nothing.
    ASSERT_GT (song.getSize(), 1740u);

    // A fresh instance saves what a fresh VST3 saves.
    juce::String error;
    auto vst3 = testhost::load (vst3Bundle, 48000.0, 512, error);
    ASSERT_NE (vst3, nullptr) << error;
    lv2host::Instance fresh (world(), 48000.0, 512);
    ASSERT_TRUE (fresh.ok());
    const auto freshProps = fresh.saveState();
    ASSERT_EQ (freshProps.size(), 1u);
    EXPECT_EQ (freshProps[0].key, stateKey);
    EXPECT_EQ (freshProps[0].type, LV2_ATOM__String);
    EXPECT_TRUE (freshProps[0].flags & LV2_STATE_IS_PORTABLE);
    const auto freshVst3 = vst3ComponentState (*vst3);
    const auto freshLv2 = lv2StateBytes (freshProps);
    ASSERT_GT (freshLv2.getSize(), 1740u);
    // The VST3 framework appends its own bypass record to the plug-in's bytes.
    ASSERT_GT (freshVst3.getSize(), freshLv2.getSize());
    // Compares as many bytes as the LV2 state has, so the VST3 state has to begin with it. The
    // size check above makes sure that the read stays inside the longer block.
    EXPECT_EQ (std::memcmp (freshVst3.getData(), freshLv2.getData(), freshLv2.getSize()), 0);
    // The bytes before the end, as many as the marker has letters, must be the marker. This shows
    // that the extra length really is the framework's record and not further plug-in data.
    const juce::String marker ("JUCEPrivateData");
    EXPECT_EQ (std::memcmp (static_cast<const char*> (freshVst3.getData()) + freshVst3.getSize() - (size_t) marker.length(),
                            marker.toRawUTF8(), (size_t) marker.length()), 0);

    // The song restored in the LV2 saves as the song, byte for byte, as the VST3 does.
    lv2host::Instance lv2 (world(), 48000.0, 512);
    ASSERT_EQ (lv2.restoreState (lv2StateOf (song)), LV2_STATE_SUCCESS);
    EXPECT_EQ (lv2StateBytes (lv2.saveState()), song);

    // The next block tells the host of the parameters the song changed
    // (patch:Set objects) and sends no MIDI back, however many notes came in.
    for (int i = 0; i < 40; ++i)
        lv2.noteOn (i * 10, 36 + i % 20, 100);
    lv2.run (512);
    const auto sent = lv2.outputAtomTypes();
    EXPECT_GE (std::count (sent.begin(), sent.end(), std::string (LV2_ATOM__Object)), 5);
    EXPECT_EQ (std::count (sent.begin(), sent.end(), std::string (LV2_MIDI__MidiEvent)), 0);
    // The VST3 instance that was fresh above is now given the song and saved again. Its state is
    // longer than the song by the framework's record, so only the song's length is compared.
    setVst3ComponentState (*vst3, song);
    const auto vst3Song = vst3ComponentState (*vst3);
    ASSERT_GT (vst3Song.getSize(), song.getSize());
    EXPECT_EQ (std::memcmp (vst3Song.getData(), song.getData(), song.getSize()), 0);

    // A song moved from the VST3 (with the framework's record) into the LV2.
    lv2host::Instance moved (world(), 48000.0, 512);
    // The bytes restored here are longer than the song, yet the state saved afterwards has to
    // equal the song exactly. The LV2 must therefore not keep the record it was given.
    ASSERT_EQ (moved.restoreState (lv2StateOf (vst3Song)), LV2_STATE_SUCCESS);
    EXPECT_EQ (lv2StateBytes (moved.saveState()), song);

    // No state property at all: the host is told, and nothing changes.
    EXPECT_EQ (moved.restoreState ({}), LV2_STATE_ERR_NO_PROPERTY);
    EXPECT_EQ (lv2StateBytes (moved.saveState()), song);
}

TEST (Lv2State, RestoredSongPlaysTheRhythmBitIdenticallyToTheVst3AndTheRenderer)
{
    const auto& song = syncedSong();
    ASSERT_GT (song.getSize(), 1740u);
    const auto songFile = scratch ("rhythm.state");
    // The renderer is a separate program and can take the state only from a file, so the bytes
    // used for both modules are written out for it as well.
    ASSERT_TRUE (songFile.replaceWithData (song.getData(), song.getSize()));
    // Two bars (4 seconds) of the host transport at 120 BPM from the song's start.
    const auto rendered = scratch ("rhythm-renderer.wav");
    ASSERT_EQ (runRenderer ("-o '" + rendered.getFullPathName() + "' --state '" + songFile.getFullPathName()
                            + "' --host 120:0 --seconds 4 --block " + juce::String (block)), 0);
    const int total = (int) std::llround (4.0 * rate);

    const auto lv2Out = renderLv2 (song, total, total, true);
    // Checked before any comparison, because both render helpers return silence on failure and two
    // silences are bit for bit the same.
    ASSERT_GT (lv2Out.getMagnitude (0, 0, total), 0.05f) << "the restored song does not play";
    const auto vst3Out = renderVst3 (song, total, total);
    for (int c = 0; c < 22; ++c)
        EXPECT_TRUE (sameSamples (lv2Out, vst3Out, c)) << "output channel " << c << " differs from the VST3";

    const auto fromLv2 = scratch ("rhythm-lv2.wav");
    // The renderer's file has 24 bits per sample and the module's output is floating point.
    // Writing the LV2 output through the same format and reading it back gives both the same
    // rounding, so an exact comparison makes sense.
    ASSERT_TRUE (writeWav24 (fromLv2, lv2Out, rate));
    const auto a = readWav (fromLv2), b = readWav (rendered);
    // Fatal, since readWav returns an empty buffer for a file it cannot read, and the loop below
    // takes channel pointers.
    ASSERT_EQ (b.getNumSamples(), total);
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (sameSamples (a, b, c)) << "main channel " << c << " differs from the renderer";
}

TEST (Lv2State, SyncedRhythmFollowsATransportSentOnlyWhenItStartsAndStops)
{
    const auto& song = syncedSong();
    ASSERT_GT (song.getSize(), 1740u);
    // 96000 is 200 blocks of 480, so a block starts exactly at stopAt and renderLv2 sends its
    // second and last transport message there. The 199 blocks in between play on without news from
    // the host.
    const int total = (int) std::llround (4.0 * rate), stopAt = 96000; // stopped after 2 seconds
    const auto once = renderLv2 (song, total, stopAt, false);
    const auto vst3Out = renderVst3 (song, total, stopAt);
    for (int c = 0; c < 22; ++c)
        EXPECT_TRUE (sameSamples (once, vst3Out, c)) << "output channel " << c << " differs from the VST3";
    // It played, and stopped: the second half holds only what dies away.
    EXPECT_GT (once.getMagnitude (0, 0, stopAt), 0.05f);
    // With stopAt at 0 the transport never rolls, and the output must be exactly zero. This shows
    // that the song starts with the transport and not by itself when it is restored.
    EXPECT_EQ (renderLv2 (song, total, 0, false).getMagnitude (0, 0, total), 0.0f);
    // The last 4800 samples are 0.1 seconds, nearly two seconds after the stop. They must stay
    // below a tenth of the loudest sample heard while it played.
    EXPECT_LT (once.getMagnitude (0, total - 4800, 4800), once.getMagnitude (0, 0, stopAt) * 0.1f);
}

TEST (Lv2State, SyncedRhythmPlaysOnTheGridWhicheverPositionKeysTheHostSends)
{
    const auto& song = syncedSong();
    ASSERT_GT (song.getSize(), 1740u);
    const int total = (int) std::llround (4.0 * rate), stopAt = 96000;
    // Rendered once and used as the reference for every case: the hosts describe the same movement
    // in different terms, so the samples must be the same however it is put.
    const auto vst3Out = renderVst3 (song, total, stopAt);
    ASSERT_GT (vst3Out.getMagnitude (0, 0, stopAt), 0.05f);

    using Keys = lv2host::Transport::Keys;
    // One way for a host to state its position: which keys it sends, the meter it counts in,
    // whether it repeats itself every block, and how finely it divides a beat. With ticksPerBeat
    // left at 0, the case asks for no division into ticks.
    struct Case
    {
        const char* host;
        Keys keys;
        std::int32_t beatUnit;
        float beatsPerBar;
        bool everyBlock;
        int ticksPerBeat = 0;
    };
    // The cases in whole ticks are the hard ones. A block is 0.02 quarter notes, or 38.4 ticks at
    // 1920 to the beat, so most block positions fall between two ticks and cannot be stated
    // exactly. The plug-in still has to match the VST3 sample for sample.
    const Case cases[] = {
        { "jalv, every block", Keys::beat, 4, 4.0f, true },
        { "Ardour 4/4, on changes", Keys::barAndBarBeat, 4, 4.0f, false },
        { "Ardour 4/4, every block", Keys::barAndBarBeat, 4, 4.0f, true },
        { "Ardour 4/4, every block, beats in whole ticks (as it exports)", Keys::barAndBarBeat, 4, 4.0f, true, 1920 },
        { "Ardour 8/8, every block, beats in whole ticks", Keys::barAndBarBeat, 8, 8.0f, true, 1920 },
        { "Ardour 8/8 (tempo in eighths), on changes", Keys::barAndBarBeat, 8, 8.0f, false },
        { "Ardour 3/4, on changes", Keys::barAndBarBeat, 4, 3.0f, false },
        { "frame and tempo only, on changes", Keys::frameAndTempo, 4, 4.0f, false },
        { "frame and tempo only, every block", Keys::frameAndTempo, 4, 4.0f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.host);
        lv2host::Transport t;
        t.keys = c.keys;
        t.beatUnit = c.beatUnit;
        t.beatsPerBar = c.beatsPerBar;
        t.ticksPerBeat = c.ticksPerBeat;
        const auto out = renderLv2 (song, total, stopAt, c.everyBlock, t);
        EXPECT_GT (out.getMagnitude (0, 0, stopAt), 0.05f) << "the synced rhythm is silent";
        for (int ch = 0; ch < 22; ++ch)
            EXPECT_TRUE (sameSamples (out, vst3Out, ch)) << "output channel " << ch << " differs from the VST3";
    }
}

TEST (Lv2State, AnArdourRelocationMovesTheRhythmToTheNewPosition)
{
    // Started at bar 1 (counted from 0), beat 2.5 of a 4/4 song: the rhythm
    // plays as the VST3 does from quarter note 6.5, not from the song's start.
    const auto& song = syncedSong();
    ASSERT_GT (song.getSize(), 1740u);
    const int total = 48000 * 2;
    lv2host::Transport t;
    t.keys = lv2host::Transport::Keys::barAndBarBeat;
    // The beat is counted in quarter notes from the song's start: one full bar of 4 and 2.5 beats
    // more make 6.5. renderLv2 counts on from here, whatever keys the message carries.
    t.beat = 6.5;
    const auto fromBar = renderLv2 (song, total, total, false, t);
    const auto fromStart = renderLv2 (song, total, total, false);
    ASSERT_GT (fromBar.getMagnitude (0, 0, total), 0.05f);

    juce::AudioBuffer<float> vst3 (22, total);
    {
        juce::String error;
        // Hosted by hand, because renderVst3 starts its play head at 0. The steps are the same and
        // in the same order: state, play head, preparation, blocks.
        auto plugin = testhost::load (vst3Bundle, rate, block, error);
        ASSERT_NE (plugin, nullptr) << error;
        setVst3ComponentState (*plugin, song);
        PlayingTransport head;
        head.ppq = 6.5;
        plugin->setPlayHead (&head);
        testhost::prepareAllOutputs (*plugin, rate, block);
        juce::AudioBuffer<float> buffer (22, block);
        juce::MidiBuffer midi;
        // 96000 samples are exactly 200 blocks, so every block is full and needs no shortening, as
        // the copy below takes a whole block each time.
        for (int pos = 0; pos < total; pos += block)
        {
            buffer.clear();
            plugin->processBlock (buffer, midi);
            for (int c = 0; c < 22; ++c)
                vst3.copyFrom (c, pos, buffer, c, 0, block);
            head.ppq += block * head.bpm / 60.0 / rate;
        }
        plugin->releaseResources();
        plugin->setPlayHead (nullptr);
    }
    EXPECT_TRUE (sameSamples (fromBar, vst3, 0));
    EXPECT_TRUE (sameSamples (fromBar, vst3, 1));
    EXPECT_FALSE (sameSamples (fromBar, fromStart, 0)) << "the rhythm plays from the song's start; the relocation was not taken";
}

// A host's patch:Get, as Qtractor sends one for the plug-in when it loads it
// (no property: every parameter) or for one parameter.
void sendPatchGet (lv2host::Instance& inst, const char* parameterId, const char* subject = nullptr)
{
    // A parameter's URI is the plug-in's URI, a colon and the id. A null id gives an empty text,
    // which below means that the property key is left out and the question is for all parameters.
    const std::string property = parameterId != nullptr ? std::string (lv2host::kUri) + ":" + parameterId : "";
    const std::string about = subject != nullptr ? subject : "";
    inst.forged (0, [property, about] (LV2_Atom_Forge& forge, lv2host::UridMap& urids)
    {
        LV2_Atom_Forge_Frame obj;
        lv2_atom_forge_object (&forge, &obj, 0, urids.map (LV2_PATCH__Get));
        if (! about.empty())
        {
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__subject));
            lv2_atom_forge_urid (&forge, urids.map (about));
        }
        if (! property.empty())
        {
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, urids.map (property));
        }
        lv2_atom_forge_pop (&forge, &obj);
    });
}

TEST (Lv2Instance, AnswersAHostsPatchGetWithTheParametersValues)
{
    auto& w = world();
    const auto* plugin = w.plugin();
    ASSERT_NE (plugin, nullptr);
    // Keyed by the full property URI, because the answers carry that form and can then be looked
    // up without conversion.
    std::map<std::string, float> defaults;
    LilvNodes* writable = lilv_plugin_get_value (plugin, w.uri (LV2_PATCH__writable));
    LILV_FOREACH (nodes, i, writable)
    {
        const auto* p = lilv_nodes_get (writable, i);
        LilvNode* d = lilv_world_get (w.world, p, w.uri (LV2_CORE__default), nullptr);
        defaults[str (p)] = lilv_node_as_float (d);
        lilv_node_free (d);
    }
    lilv_nodes_free (writable);
    ASSERT_EQ (defaults.size(), 66u);
    const std::string cymbal = std::string (lv2host::kUri) + ":level_CY";
    ASSERT_EQ (defaults.count (cymbal), 1u);
    EXPECT_FLOAT_EQ (defaults[cymbal], 0.75f);

    lv2host::Instance inst (w, 48000.0, 512);
    ASSERT_TRUE (inst.ok());
    // Two blocks without a question, with nothing reported in the second. Whatever comes out after
    // the patch:Get can then be taken as its answer.
    inst.run (512);
    inst.run (512);
    ASSERT_TRUE (inst.outputParameterChanges().empty()) << "a fresh instance reports changes by itself";

    // No property: every parameter once. A fresh instance starts on a rhythm,
    // not on the declared defaults, so the answers are what the host would
    // otherwise get wrong; a host that writes them all back changes nothing.
    const auto before = inst.saveState();
    sendPatchGet (inst, nullptr);
    inst.run (512);
    std::map<std::string, float> answered;
    // emplace does not replace an existing entry, so its false result reveals a parameter answered
    // twice, which the count afterwards would not show.
    for (const auto& [uri, value] : inst.outputParameterChanges())
        EXPECT_TRUE (answered.emplace (uri, value).second) << uri << " answered twice";
    ASSERT_EQ (answered.size(), defaults.size());
    EXPECT_TRUE (std::any_of (answered.begin(), answered.end(), [&] (const auto& a) { return a.second != defaults[a.first]; }))
        << "every answer is the declared default";
    const auto prefix = std::string (lv2host::kUri) + ":";
    for (const auto& [uri, value] : answered)
    {
        // rfind with position 0 tests whether the text starts with the prefix. It is fatal because
        // the next line cuts off that many characters to get the id for setParameter.
        ASSERT_EQ (uri.rfind (prefix, 0), 0u) << uri;
        inst.setParameter (uri.substr (prefix.size()), value);
    }
    inst.run (512);
    inst.run (512);
    const auto after = inst.saveState();
    ASSERT_EQ (after.size(), before.size());
    EXPECT_TRUE (lv2StateBytes (after) == lv2StateBytes (before)) << "the answered values are not the ones the instance held";
    // ... and the same written back as the declared defaults does change it.
    for (const auto& [uri, def] : defaults)
        inst.setParameter (uri.substr (prefix.size()), def);
    inst.run (512);
    EXPECT_FALSE (lv2StateBytes (inst.saveState()) == lv2StateBytes (before));

    // One property, after the host moved it: that one, with its new value.
    inst.setParameter ("level_CY", 0.25f);
    inst.run (512);
    inst.run (512);
    sendPatchGet (inst, "level_CY", lv2host::kUri);
    inst.run (512);
    const auto one = inst.outputParameterChanges();
    ASSERT_EQ (one.size(), 1u);
    EXPECT_EQ (one[0].first, cymbal);
    EXPECT_FLOAT_EQ (one[0].second, 0.25f);

    // Asked about another plug-in, or a property it does not have: no answer.
    const struct { const char* property; const char* subject; } unanswered[] = {
        { "level_CY", "urn:another:plugin" },
        { nullptr, "urn:another:plugin" },
        { "no_such_parameter", nullptr },
    };
    for (const auto& u : unanswered)
    {
        sendPatchGet (inst, u.property, u.subject);
        inst.run (512);
        EXPECT_TRUE (inst.outputParameterChanges().empty()) << (u.property != nullptr ? u.property : "(all)") << " of " << (u.subject != nullptr ? u.subject : "(no subject)");
    }
}

// Ardour's note-name interface, as the host calls it.
struct MidnamInterface
{
    // The struct is laid over a pointer that the plug-in returns without a type, so the order and
    // signatures of the three members must match the plug-in's exactly. A swap would compile and
    // then call the wrong function.
    char* (*midnam) (LV2_Handle);
    char* (*model) (LV2_Handle);
    void (*free) (char*);
};

TEST (Lv2Instance, NamesEveryNoteItPlaysThroughTheMidnamInterfaceAsTheVst3Does)
{
    constexpr const char* midnamUri = "http://ardour.org/lv2/midnam#interface";
    auto& w = world();
    const auto* plugin = w.plugin();
    ASSERT_NE (plugin, nullptr);
    LilvNodes* declared = lilv_plugin_get_extension_data (plugin);
    EXPECT_TRUE (lilv_nodes_contains (declared, w.uri (midnamUri)));
    lilv_nodes_free (declared);

    lv2host::Instance a (w, 48000.0, 512), b (w, 48000.0, 512);
    ASSERT_TRUE (a.ok() && b.ok());
    const auto* iface = static_cast<const MidnamInterface*> (lilv_instance_get_extension_data (a.instance, midnamUri));
    ASSERT_NE (iface, nullptr);
    ASSERT_TRUE (iface->midnam != nullptr && iface->model != nullptr && iface->free != nullptr);
    // Copies the text and hands the original back to the plug-in's own free function. The plug-in
    // allocated it, so releasing it any other way could use the wrong allocator.
    const auto take = [iface] (char* text)
    {
        const std::string s = text != nullptr ? text : "";
        iface->free (text);
        return s;
    };
    // The model is asked of two living instances of the same plug-in. The names must differ,
    // because the host tells the documents apart by model, and one name for both would mix them
    // up.
    const auto modelA = take (iface->model (lilv_instance_get_handle (a.instance)));
    const auto modelB = take (iface->model (lilv_instance_get_handle (b.instance)));
    EXPECT_FALSE (modelA.empty());
    EXPECT_NE (modelA, modelB) << "two instances share one model name";

    const auto doc = juce::parseXML (juce::String (take (iface->midnam (lilv_instance_get_handle (a.instance)))));
    ASSERT_NE (doc, nullptr);
    EXPECT_TRUE (doc->hasTagName ("MIDINameDocument"));
    const auto* device = doc->getChildByName ("MasterDeviceNames");
    ASSERT_NE (device, nullptr);
    ASSERT_NE (device->getChildByName ("Model"), nullptr);
    // The model inside the document has to be the one the instance gave when asked directly, as
    // that is how the host connects the two.
    EXPECT_EQ (device->getChildByName ("Model")->getAllSubText().toStdString(), modelA);
    const auto* list = device->getChildByName ("NoteNameList");
    ASSERT_NE (list, nullptr);
    const auto listName = list->getStringAttribute ("Name");
    const auto* nameSet = device->getChildByName ("ChannelNameSet");
    ASSERT_NE (nameSet, nullptr);
    ASSERT_NE (nameSet->getChildByName ("UsesNoteNameList"), nullptr);
    // The channel's name set does not hold the notes itself but refers to a list by name. If the
    // two names differed, the notes would be in the document and still not be found from the
    // channel.
    EXPECT_EQ (nameSet->getChildByName ("UsesNoteNameList")->getStringAttribute ("Name"), listName);
    std::map<int, std::string> named;
    // A note without a number is filed under -1, which the VST3's map cannot contain, so it fails
    // the comparison below. A number listed twice fails here.
    for (const auto* note : list->getChildWithTagNameIterator ("Note"))
        EXPECT_TRUE (named.emplace (note->getIntAttribute ("Number", -1), note->getStringAttribute ("Name").toStdString()).second);

    // The same names the VST3 gives its pitches, for every note.
    juce::String error;
    auto vst3 = testhost::load (vst3Bundle, 48000.0, 512, error);
    ASSERT_NE (vst3, nullptr) << error;
    std::map<int, std::string> vst3Names;
    // Notes without a name are left out, so the comparison also checks that the LV2 names no note
    // that the VST3 leaves unnamed.
    for (int note = 0; note < 128; ++note)
        if (const auto name = vst3->getNameForMidiNoteNumber (note, 10))
            vst3Names[note] = name->toStdString();
    // Keeps the comparison after it from succeeding on two empty or nearly empty maps.
    EXPECT_GE (vst3Names.size(), 20u);
    EXPECT_EQ (named, vst3Names);
    EXPECT_EQ (named[36], "Bass Drum");
}

TEST (Lv2Instance, SwitchesAreBooleansAndChoicesIntegersAndTakeWhatHostsSendForThem)
{
    auto& w = world();
    lv2host::Instance inst (w, 48000.0, 512);
    ASSERT_TRUE (inst.ok());
    const struct { const char* id; const char* type; } declared[] = {
        { "power", LV2_ATOM__Bool }, { "sw_CP", LV2_ATOM__Bool }, { "mute_0", LV2_ATOM__Bool }, { "mute_9", LV2_ATOM__Bool },
        { "out_0", LV2_ATOM__Int }, { "mode", LV2_ATOM__Int }, { "prescale", LV2_ATOM__Int }, { "shuffle", LV2_ATOM__Int },
        { "level_CY", LV2_ATOM__Float }, { "tempo", LV2_ATOM__Float },
    };
    for (const auto& d : declared)
        EXPECT_EQ (inst.parameterTypes[d.id], d.type) << d.id;
    EXPECT_EQ (inst.parameterTypes.size(), 66u);

    // A host sends a switch or a choice as its type, or (an older host) as a
    // float; either way it is taken, and read back as the declared type.
    const auto send = [&inst] (const std::string& id, const std::string& type, float value)
    {
        sendTypedSet (inst, id, type, value);
    };
    // The rows run in order on one instance, so each starts from what the row before left. mute_3
    // goes on, off and on again, the last time as a float; since the value changes each time, a
    // message that was dropped would be answered with the old value.
    const struct { const char* id; const char* sentAs; float value; } sent[] = {
        { "mute_3", LV2_ATOM__Bool, 1.0f }, { "mute_3", LV2_ATOM__Bool, 0.0f }, { "mute_3", LV2_ATOM__Float, 1.0f },
        { "sw_CP", LV2_ATOM__Bool, 1.0f }, { "power", LV2_ATOM__Bool, 0.0f }, { "power", LV2_ATOM__Int, 1.0f },
        { "prescale", LV2_ATOM__Int, 0.0f }, { "prescale", LV2_ATOM__Int, 3.0f }, { "prescale", LV2_ATOM__Float, 1.0f },
        { "out_5", LV2_ATOM__Int, 1.0f }, { "shuffle", LV2_ATOM__Int, 6.0f }, { "mode", LV2_ATOM__Int, 0.0f },
    };
    inst.run (512);
    for (const auto& c : sent)
    {
        SCOPED_TRACE (std::string (c.id) + " sent as " + c.sentAs + " " + std::to_string (c.value));
        send (c.id, c.sentAs, c.value);
        // The value is set in one block and asked for in the next. The output read afterwards is
        // that of the second block, so the single entry expected there is the answer to the
        // question and not a report of the change.
        inst.run (512);
        sendPatchGet (inst, c.id);
        inst.run (512);
        const auto answer = inst.outputTypedParameterChanges();
        ASSERT_EQ (answer.size(), 1u);
        EXPECT_EQ (answer[0].property, std::string (lv2host::kUri) + ":" + c.id);
        EXPECT_EQ (answer[0].type, inst.parameterTypes[c.id]);
        EXPECT_EQ (answer[0].value, c.value);
    }
}

TEST (Lv2State, ParameterChangesAStateBringsAreReportedInTheirDeclaredTypes)
{
    const auto& song = syncedSong();
    ASSERT_GT (song.getSize(), 1740u);
    lv2host::Instance inst (world(), 48000.0, 512);
    ASSERT_TRUE (inst.ok());
    // One block before the restore, so that the instance is already running when the state
    // arrives, as in a host that loads a song while it plays.
    inst.run (512);
    ASSERT_EQ (inst.restoreState (lv2StateOf (song)), LV2_STATE_SUCCESS);
    inst.run (512);
    const auto reported = inst.outputTypedParameterChanges();
    ASSERT_FALSE (reported.empty());
    const auto prefix = std::string (lv2host::kUri) + ":";
    std::set<std::string> types;
    for (const auto& r : reported)
    {
        // The ids in parameterTypes are short, so the plug-in's URI and the colon are cut off
        // first. An unknown id would give an empty type and fail.
        EXPECT_EQ (r.type, inst.parameterTypes[r.property.substr (prefix.size())]) << r.property;
        types.insert (r.type);
    }
    EXPECT_GE (types.size(), 2u) << "the song changes no switch or choice; the check shows nothing";
}

TEST (Lv2Instance, EverySwitchIsAToggleAndEveryChoiceAListOfTheVst3sTextsAndTakesWhatHostsSend)
{
    auto& w = world();
    const auto* plugin = w.plugin();
    ASSERT_NE (plugin, nullptr);
    auto* label = w.uri (LILV_NS_RDFS "label");
    auto* range = w.uri (LILV_NS_RDFS "range");

    // The description as a host reads it: type, range and the scale points (value -> label).
    // (The bounds and default are kept with their kind of literal, to check it.)
    struct Bound { float value = 0; bool boolean = false, number = false; };
    const auto bound = [] (const LilvNode* n)
    {
        return Bound { number (n), n != nullptr && lilv_node_is_bool (n),
                       n != nullptr && (lilv_node_is_int (n) || lilv_node_is_float (n)) };
    };
    struct Described { std::string label, type; float min = 0, max = 0; std::map<float, std::string> points; std::string unit; Bound lo, hi, def; };
    std::map<std::string, Described> described;
    LilvNodes* writable = lilv_plugin_get_value (plugin, w.uri (LV2_PATCH__writable));
    LILV_FOREACH (nodes, i, writable)
    {
        const auto* p = lilv_nodes_get (writable, i);
        auto get = [&] (const LilvNode* pred) { return lilv_world_get (w.world, p, pred, nullptr); };
        LilvNode *l = get (label), *t = get (range), *lo = get (w.uri (LV2_CORE__minimum)), *hi = get (w.uri (LV2_CORE__maximum));
        LilvNode *unit = get (w.uri (LV2_UNITS__unit)), *def = get (w.uri (LV2_CORE__default));
        // The values are copied out of the nodes here, so the nodes can be freed afterwards. The
        // scale points start empty and are filled in below.
        Described d { str (l), str (t), bound (lo).value, bound (hi).value, {}, str (unit), bound (lo), bound (hi), bound (def) };
        lilv_node_free (def);
        lilv_node_free (unit);
        LilvNodes* sp = lilv_world_find_nodes (w.world, p, w.uri (LV2_CORE__scalePoint), nullptr);
        LILV_FOREACH (nodes, j, sp)
        {
            LilvNode* v = lilv_world_get (w.world, lilv_nodes_get (sp, j), w.uri (LILV_NS_RDF "value"), nullptr);
            LilvNode* text = lilv_world_get (w.world, lilv_nodes_get (sp, j), label, nullptr);
            EXPECT_TRUE (d.points.emplace (lilv_node_as_float (v), str (text)).second) << str (p) << " has a value twice";
            lilv_node_free (v);
            lilv_node_free (text);
        }
        lilv_nodes_free (sp);
        described[str (p).substr (std::strlen (TESSARON_LV2_URI) + 1)] = d;
        for (auto* n : { l, t, lo, hi })
            lilv_node_free (n);
    }
    lilv_nodes_free (writable);
    ASSERT_EQ (described.size(), 66u);

    // With the ten mutes and ten outputs added below, these are 17 switches and 17 choices. The
    // other 32 of the 66 parameters must be plain floats without a list.
    std::set<std::string> switches { "bd_boom", "sw_LT", "sw_MT", "sw_HT", "sw_RS", "sw_CP", "power" };
    // (The MIDI targets are whole numbers from 0 to 127, not a list.)
    std::set<std::string> choices { "mode", "instr", "autofill", "basicVar", "ifVar", "prescale", "shuffle" };
    for (int g = 0; g < 10; ++g)
    {
        switches.insert ("mute_" + std::to_string (g));
        choices.insert ("out_" + std::to_string (g));
    }

    // Every switch a toggle with its two texts, every choice a list of all its
    // values with theirs, each text the one the VST3 shows; the numbers have no list.
    juce::String error;
    auto vst3 = testhost::load (vst3Bundle, 48000.0, 512, error);
    ASSERT_NE (vst3, nullptr) << error;
    // The LV2 ids mean nothing to the VST3 host, so the two descriptions are joined by the name
    // shown to the user, which is the label in the LV2.
    std::map<std::string, juce::AudioProcessorParameter*> byName;
    for (auto* p : vst3->getParameters())
        byName[p->getName (100).toStdString()] = p;
    for (const auto& [id, d] : described)
    {
        SCOPED_TRACE (id);
        const bool isSwitch = switches.count (id) == 1, isChoice = choices.count (id) == 1;
        EXPECT_EQ (d.type, isSwitch ? LV2_ATOM__Bool : isChoice ? LV2_ATOM__Int : LV2_ATOM__Float);
        if (! isSwitch && ! isChoice)
        {
            // Hosts show the tunings and the tempo with their unit, as the VST3 labels them.
            const bool semitones = id == "global_tune" || id.find ("_tuning") != std::string::npos;
            EXPECT_EQ (d.unit, semitones ? LV2_UNITS__semitone12TET : id == "tempo" ? LV2_UNITS__bpm : "");
            EXPECT_TRUE (d.points.empty());
            continue;
        }
        EXPECT_EQ (d.unit, "");
        auto* shown = byName[d.label];
        ASSERT_NE (shown, nullptr) << d.label;
        // A list has to be complete, with one text for each whole number in the range: 0 to 2
        // makes 3 for "mode", and 0 to 1 makes 2 for a switch.
        const int count = juce::roundToInt (d.max - d.min) + 1;
        ASSERT_EQ ((int) d.points.size(), count);
        if (isSwitch)
        {
            EXPECT_EQ (count, 2);
            // The range false to true as boolean literals: a host reading the
            // bounds of a boolean as booleans (Qtractor) takes 0 and 1 both
            // for false, shows the switch off and sends off for every click.
            EXPECT_TRUE (d.lo.boolean && d.lo.value == 0.0f) << "lv2:minimum is not false";
            EXPECT_TRUE (d.hi.boolean && d.hi.value == 1.0f) << "lv2:maximum is not true";
            // The default a number, as Ardour reads it (it reads no boolean
            // default, and would have Power off); the VST3's default.
            EXPECT_TRUE (d.def.number) << "lv2:default is not a number";
            EXPECT_EQ (d.def.value, shown->getDefaultValue());
        }
        for (int k = 0; k < count; ++k)
        {
            const auto point = d.points.find (d.min + (float) k);
            ASSERT_NE (point, d.points.end()) << "no scale point " << k;
            // The VST3 side wants a normalised value, so step k of the list is k / (count - 1).
            // For "mode" step 1 is 0.5, whose text must be the label at value 1, "1st". The map
            // lookup by float is exact here because the values are small whole numbers.
            EXPECT_EQ (point->second, shown->getText ((float) k / (float) (count - 1), 128).toStdString()) << k;
        }
    }

    // What hosts send for them (the declared type, or a float from an older
    // host) is taken, and a patch:Get reads it back in the declared type.
    lv2host::Instance inst (w, 48000.0, 512);
    ASSERT_TRUE (inst.ok());
    inst.run (512);
    const auto send = [&inst] (const std::string& id, const std::string& type, float value)
    {
        sendTypedSet (inst, id, type, value);
    };
    int sent = 0;
    for (const auto& [id, d] : described)
    {
        if (d.type == LV2_ATOM__Float)
            continue;
        // The ends and a value between them; each differs from the one before.
        const float values[] = { d.max, d.min, std::floor ((d.min + d.max) * 0.5f + 0.5f), d.min };
        for (const auto* sentAs : { d.type.c_str(), LV2_ATOM__Float })
            for (float value : values)
            {
                SCOPED_TRACE (id + " sent as " + sentAs + " " + std::to_string (value));
                send (id, sentAs, value);
                inst.run (512);
                sendPatchGet (inst, id.c_str());
                inst.run (512);
                const auto answer = inst.outputTypedParameterChanges();
                ASSERT_EQ (answer.size(), 1u);
                EXPECT_EQ (answer[0].type, d.type);
                EXPECT_EQ (answer[0].value, value);
                ++sent;
            }
    }
    // Each of the 34 switches and choices gets four values in two types, 272 in all. The count
    // would fall short if a parameter had been declared as a float and was therefore skipped
    // above.
    EXPECT_EQ (sent, (int) (switches.size() + choices.size()) * 8);
}
