// SPDX-License-Identifier: AGPL-3.0-or-later
// The LV2 plug-in: the framework's LV2 client around the same processor as
// the VST3 module. Instantiation, ports, parameters, state and the editor are
// the framework's own; two things stand in front of its entry points:
// - When the build has the module write its Turtle description (through the
//   framework's manifest helper), the description is finished here: the audio
//   ports are named after the outputs they carry ("Main L", "Bass Drum R", ...)
//   instead of "Audio Out 1" to "Audio Out 22", and the few statements of the
//   framework's Turtle that the LV2 schemas reject are corrected.
// - While running, each instance carries the host's transport on between the
//   blocks that bring one (see `Instance`), so DAW sync follows LV2 hosts that
//   send the position only when it changes; and it sends no MIDI back to the
//   host, as the VST3 does not (the framework's client echoes the notes it was
//   given into the atom output, whose description says it carries no MIDI).

#undef JucePlugin_Build_LV2
#define JucePlugin_Build_LV2 1

// The framework's descriptor function is renamed here so that the module's
// exported one, below, can stand in front of it.
#define lv2_descriptor tessaronFrameworkLv2Descriptor
#define lv2ui_descriptor tessaronFrameworkLv2uiDescriptor
#include <juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp>
#undef lv2_descriptor
#undef lv2ui_descriptor

#include "plugin/SafeXml.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <optional>

namespace
{
using namespace juce;

// Ardour's interface through which a plug-in names its notes and programs
// (a MIDINameDocument), as extension data.
constexpr const char* kMidnamInterfaceUri = "http://ardour.org/lv2/midnam#interface";

struct MidnamInterface
{
    char* (*midnam) (LV2_Handle);
    char* (*model) (LV2_Handle);
    void (*free) (char*);
};

// The framework's port numbers: the audio outputs, then the atom input and output.
constexpr uint32_t kAtomInputPort = 22, kAtomOutputPort = 23;

// One name per audio output port, in port order: the bus name and the
// channel's short name, as hosts show a stereo pair.
StringArray outputPortNames (const AudioProcessor& processor)
{
    StringArray names;
    for (int b = 0; b < processor.getBusCount (false); ++b)
        if (const auto* bus = processor.getBus (false, b))
        {
            const auto layout = bus->getCurrentLayout();
            for (int c = 0; c < layout.size(); ++c)
                names.add (bus->getName() + " "
                           + AudioChannelSet::getAbbreviatedChannelTypeName (layout.getTypeOfChannel (c)));
        }
    return names;
}

String turtleString (const String& s)
{
    return "\"" + s.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

// One correction of the framework's Turtle: `from` must occur exactly `count`
// times in the file, so a framework that writes its Turtle differently stops
// the build instead of slipping through half-corrected.
struct TurtleEdit
{
    const char* file;
    String from, to;
    int count;
};

int occurrences (const String& text, const String& part)
{
    int n = 0;
    for (int at = text.indexOf (part); at >= 0; at = text.indexOf (at + part.length(), part))
        ++n;
    return n;
}

// A switch (two values, a toggle) or a choice (a few whole values, each with
// its text); anything else is a number.
enum class ValueKind { number, toggle, choice };

ValueKind valueKind (const AudioProcessorParameter& p)
{
    if (! (p.isDiscrete() && 2 <= p.getNumSteps() && p.getNumSteps() < 1000))
        return ValueKind::number;
    return p.isBoolean() ? ValueKind::toggle : ValueKind::choice;
}

int countDiscreteParameters (AudioProcessor& processor, bool toggles)
{
    int n = 0;
    for (auto* p : processor.getParameters())
        if (p->isDiscrete() && 2 <= p->getNumSteps() && p->getNumSteps() < 1000 && p->isBoolean() == toggles)
            ++n;
    return n;
}

// What the bundle's Turtle needs beyond the framework's: the names of the audio
// outputs, and the few statements the LV2 schemas reject (lv2_validate).
std::vector<TurtleEdit> turtleEdits (AudioProcessor& processor)
{
    std::vector<TurtleEdit> edits;

    // "Audio Out 1" ... "Audio Out 22" become "Main L" ... "Hi-Hat R".
    const auto names = outputPortNames (processor);
    for (int i = 0; i < names.size(); ++i)
        edits.push_back ({ "dsp", "lv2:name \"Audio Out " + String (i + 1) + "\" ;", "lv2:name " + turtleString (names[i]) + " ;", 1 });

    // Each output is a stereo port group that hosts show as one bus (Ardour
    // makes a bus of every group, and reads its name from the label and each
    // port's channel from the group's elements): the framework declares the
    // groups and their ports' designations, not the kind of group, its label
    // or its elements.
    for (int b = 0; b < processor.getBusCount (false); ++b)
    {
        const auto head = "plug:output_group_" + String (b + 1) + "\n\ta pg:OutputGroup ;\n";
        edits.push_back ({ "dsp", head,
                           "plug:output_group_" + String (b + 1) + "\n\ta pg:OutputGroup , pg:StereoGroup ;\n"
                           "\trdfs:label " + turtleString (processor.getBus (false, b)->getName()) + " ;\n"
                           "\tpg:element [\n\t\tlv2:index 0 ;\n\t\tlv2:designation pg:left ;\n\t] , [\n"
                           "\t\tlv2:index 1 ;\n\t\tlv2:designation pg:right ;\n\t] ;\n",
                           1 });
    }

    // The drum names for the host's piano roll (see `midnamInterface`).
    edits.push_back ({ "dsp", "\tlv2:extensionData\n\t\tstate:interface ;\n",
                       "\tlv2:extensionData\n\t\tstate:interface ,\n\t\t<" + String (kMidnamInterfaceUri) + "> ;\n", 1 });
    edits.push_back ({ "dsp", "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n\n",
                       "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n\n<" + String (kMidnamInterfaceUri) + ">\n\ta lv2:ExtensionData .\n\n", 1 });

    // The running instance below works on the atom ports by these numbers.
    for (const auto& [index, symbol] : { std::pair { kAtomInputPort, "in" }, std::pair { kAtomOutputPort, "out" } })
    {
        const auto port = "\t\tlv2:index " + String (index) + " ;\n\t\tlv2:symbol \"" + symbol + "\" ;\n";
        edits.push_back ({ "dsp", port, port, 1 });
    }
    // Switches are booleans and choices whole numbers, as the LV2 vocabulary
    // types a parameter (hosts show a toggle and a list of the scale points),
    // and are sent and reported as such.
    for (auto* p : processor.getParameters())
        if (const auto kind = valueKind (*p); kind != ValueKind::number)
        {
            const auto head = "plug:" + lv2_client::ParameterStorage::getIri (*p) + "\n\ta lv2:Parameter ;\n\trdfs:label \""
                            + p->getName (1024) + "\" ;\n\trdfs:range atom:";
            edits.push_back ({ "dsp", head + "Float ;\n", head + (kind == ValueKind::toggle ? "Bool" : "Int") + " ;\n", 1 });
            // A boolean's range is false to true: hosts that read it as a
            // boolean (Qtractor) take the numbers 0 and 1 both for false, and
            // then show the switch off and send off for every click. The
            // default stays a number, which is how Ardour reads it (a boolean
            // default would be off there).
            if (kind == ValueKind::toggle)
            {
                const auto def = head + "Bool ;\n\tlv2:default " + String (roundToInt (p->getDefaultValue())) + " ;\n";
                edits.push_back ({ "dsp", def + "\tlv2:minimum 0 ;\n\tlv2:maximum 1\t ;\n",
                                   def + "\tlv2:minimum false ;\n\tlv2:maximum true ;\n", 1 });
            }
        }
    // The numbers with a unit of their own say so, as the VST3 labels them:
    // LV2 hosts have no text of a value, but show a value with its unit.
    for (auto* p : processor.getParameters())
        if (const auto unit = p->getLabel() == "st" ? "semitone12TET" : p->getLabel() == "BPM" ? "bpm" : "";
            *unit != 0 && valueKind (*p) == ValueKind::number)
        {
            const auto head = "plug:" + lv2_client::ParameterStorage::getIri (*p) + "\n\ta lv2:Parameter ;\n\trdfs:label \""
                            + p->getName (1024) + "\" ;\n\trdfs:range atom:Float ;\n";
            edits.push_back ({ "dsp", head, head + "\tunits:unit units:" + unit + " ;\n", 1 });
        }
    // The maintainer and release belong to a doap:Project, as in the LV2 examples.
    edits.push_back ({ "dsp", "\ta lv2:InstrumentPlugin ;\n", "\ta lv2:InstrumentPlugin , doap:Project ;\n", 1 });
    // Without an e-mail address the framework writes an empty IRI, which would
    // name the description file itself as the maintainer's mailbox.
    edits.push_back ({ "dsp", "\t\tfoaf:mbox <> ;\n", "", 1 });
    // Port properties are for ports. Choices and switches keep their scale
    // points (every value with its text), which is how hosts offer them.
    edits.push_back ({ "dsp", "\n\tlv2:portProperty lv2:enumeration ;\n", "\n", countDiscreteParameters (processor, false) });
    edits.push_back ({ "dsp", "\n\tlv2:portProperty lv2:enumeration , lv2:toggled ;\n", "\n", countDiscreteParameters (processor, true) });
    // The single program does nothing when chosen, and its property is defined
    // nowhere; as with the VST3, hosts are offered no program list at all.
    edits.push_back ({ "manifest",
                       "<" JucePlugin_LV2URI ":preset1>\n"
                       "\ta pset:Preset ;\n"
                       "\tlv2:appliesTo <" JucePlugin_LV2URI "> ;\n"
                       "\trdfs:label \"" + processor.getProgramName (0) + "\" ;\n"
                       "\tstate:state [ <" JucePlugin_LV2URI ":Program> \"0\"^^xsd:int ; ] .\n\n",
                       "", processor.getNumPrograms() == 1 ? 1 : -1 });
    // noUserResize is a feature, not extension data; the options interface is
    // extension data, not a feature.
    edits.push_back ({ "ui", "\t\tui:noUserResize ,\n\t\tui:resize ;\n", "\t\tui:resize ;\n", 1 });
    edits.push_back ({ "ui", "\t\tui:resize ,\n\t\topts:interface ,\n\t\topts:options ;\n", "\t\tui:resize ,\n\t\topts:options ;\n", 1 });
    return edits;
}

Result applyTurtleEdits (const File& bundle, const std::vector<TurtleEdit>& edits)
{
    std::map<String, String> files;
    for (const auto& e : edits)
    {
        auto& text = files[e.file];
        if (text.isEmpty())
            text = bundle.getChildFile (String (e.file) + ".ttl").loadFileAsString();
        const int found = occurrences (text, e.from);
        if (found != e.count)
            return Result::fail (String (e.file) + ".ttl holds " + String (found) + " times, not " + String (e.count) + ": " + e.from.quoted());
        text = text.replace (e.from, e.to);
    }
    if (files["dsp"].contains ("\"Audio Out ") || files["dsp"].contains ("\"Audio In "))
        return Result::fail ("dsp.ttl has more audio ports than the processor has outputs");
    for (const auto& [name, text] : files)
        if (! bundle.getChildFile (name + ".ttl").replaceWithText (text))
            return Result::fail ("cannot write " + bundle.getChildFile (name + ".ttl").getFullPathName());
    return Result::ok();
}

int writeTurtle (const char* libraryPath)
{
    const auto* framework = tessaronFrameworkLv2Descriptor (0);
    const auto* recall = framework != nullptr
                           ? static_cast<const lv2_client::RecallFeature*> (framework->extension_data (JUCE_TURTLE_RECALL_URI))
                           : nullptr;
    if (recall == nullptr || recall->doRecall (libraryPath) != 0)
        return 1;

    const ScopedJuceInitialiser_GUI scope;
    const auto processor = lv2_client::LV2PluginInstance::createProcessorInstance();
    const String path { CharPointer_UTF8 { libraryPath } };
    const auto library = File::isAbsolutePath (path) ? File (path) : File::getCurrentWorkingDirectory().getChildFile (path);
    const auto result = applyTurtleEdits (library.getParentDirectory(), turtleEdits (*processor));
    if (! result.wasOk())
    {
        std::cerr << result.getErrorMessage() << '\n';
        return 1;
    }
    return 0;
}

// Members of the framework's instance that its interface keeps to itself: the
// processor (for the parameters and the state checks below) and the buffer it
// hands the processor (see `Instance::run`). Naming a private
// member in an explicit instantiation is allowed, and is the only way in
// without changing the framework.
template <typename Tag, typename Tag::type member>
struct FrameworkMember
{
    friend typename Tag::type get (Tag) { return member; }
};
struct ProcessorOfInstance
{
    using type = std::unique_ptr<AudioProcessor> lv2_client::LV2PluginInstance::*;
    friend type get (ProcessorOfInstance);
};
template struct FrameworkMember<ProcessorOfInstance, &lv2_client::LV2PluginInstance::processor>;
struct AudioOfInstance
{
    using type = AudioBuffer<float> lv2_client::LV2PluginInstance::*;
    friend type get (AudioOfInstance);
};
template struct FrameworkMember<AudioOfInstance, &lv2_client::LV2PluginInstance::audio>;

AudioProcessor& processorOf (LV2_Handle frameworkInstance)
{
    return *(static_cast<lv2_client::LV2PluginInstance*> (frameworkInstance)->*get (ProcessorOfInstance {}));
}

AudioBuffer<float>& audioOf (LV2_Handle frameworkInstance)
{
    return static_cast<lv2_client::LV2PluginInstance*> (frameworkInstance)->*get (AudioOfInstance {});
}

// What an instance works with; a host that offers more is refused at
// instantiation rather than failing later (a negative or huge block, a rate
// that is zero, not finite, or outside what audio hardware runs at).
constexpr int64_t kMaxBlockLength = 1 << 16;
constexpr double kMinSampleRate = 8000.0, kMaxSampleRate = 768000.0;

// The bounds of the transport the processor is handed. A host value outside
// them (or not finite, or of a type that is not a number) is not taken: the
// last good value stands.
constexpr double kMaxAbsBeat = 1.0e6;            // quarter notes, about six days at 120 BPM
constexpr double kMinBpm = 1.0, kMaxBpm = 1000.0;
constexpr double kMaxAbsSpeed = 100.0;
constexpr int64_t kMaxAbsFrame = int64_t (1) << 62;
constexpr double kMaxMeter = 128.0;                // beats per bar and beat unit: 1 to 128

// The framework's MIDI buffer holds this many bytes (4-byte time, 2-byte size
// and the message per event) without growing; more would allocate in the
// audio callback, so a block's MIDI is cut there.
constexpr size_t kMidiBufferBytes = 8192;

// The sequence the framework is handed holds one position and at most that
// many bytes' worth of MIDI. The shortest message the processor is given has
// two bytes, 8 in the MIDI buffer and 24 as an event of the sequence (16 of
// header, the body padded to 8); the position takes less than 256 bytes.
constexpr size_t kOwnInputBytes = kMidiBufferBytes / 8 * 24 + 512;

// A number from an atom of any of the LV2 number types; nullopt for another
// type, a missing atom, or a size that does not match its type.
struct Numbers
{
    explicit Numbers (const LV2_URID_Map& map)
    {
        const auto id = [&map] (const char* uri) { return map.map (map.handle, uri); };
        atomInt = id (LV2_ATOM__Int);
        atomLong = id (LV2_ATOM__Long);
        atomFloat = id (LV2_ATOM__Float);
        atomDouble = id (LV2_ATOM__Double);
        atomBool = id (LV2_ATOM__Bool);
    }

    std::optional<double> read (LV2_URID type, uint32_t size, const void* body) const
    {
        if (body == nullptr)
            return std::nullopt;
        if ((type == atomInt || type == atomBool) && size == sizeof (int32_t))
            return (double) readUnaligned<int32_t> (body);
        if (type == atomLong && size == sizeof (int64_t))
            return (double) readUnaligned<int64_t> (body);
        if (type == atomFloat && size == sizeof (float))
            return (double) readUnaligned<float> (body);
        if (type == atomDouble && size == sizeof (double))
            return readUnaligned<double> (body);
        return std::nullopt;
    }

    std::optional<double> read (const LV2_Atom* atom) const
    {
        return atom != nullptr ? read (atom->type, atom->size, atom + 1) : std::nullopt;
    }

    // An exact integer (time:frame): Int and Long as they are, Float and
    // Double when finite and inside the given bound.
    std::optional<int64_t> readInteger (const LV2_Atom* atom, int64_t bound) const
    {
        if (atom == nullptr)
            return std::nullopt;
        std::optional<int64_t> v;
        if (atom->type == atomLong && atom->size == sizeof (int64_t))
            v = readUnaligned<int64_t> (atom + 1);
        else if (atom->type == atomInt && atom->size == sizeof (int32_t))
            v = readUnaligned<int32_t> (atom + 1);
        else if (const auto d = read (atom); d && std::isfinite (*d) && std::abs (*d) <= (double) bound)
            v = (int64_t) std::llround (*d);
        if (v && (*v > bound || *v < -bound))
            return std::nullopt;
        return v;
    }

    LV2_URID atomInt = 0, atomLong = 0, atomFloat = 0, atomDouble = 0, atomBool = 0;
};

std::optional<double> within (std::optional<double> v, double low, double high)
{
    if (v && std::isfinite (*v) && low <= *v && *v <= high)
        return v;
    return std::nullopt;
}

// The sample rate and maximum block length an instance can work with, read
// from what the host offers; false when the host offers other values.
bool acceptableHost (double rate, const LV2_Feature* const* features)
{
    if (features == nullptr || ! std::isfinite (rate) || rate < kMinSampleRate || rate > kMaxSampleRate)
        return false;
    const auto* map = lv2_client::findMatchingFeatureData<const LV2_URID_Map*> (features, LV2_URID__map);
    const auto* options = lv2_client::findMatchingFeatureData<const LV2_Options_Option*> (features, LV2_OPTIONS__options);
    if (map == nullptr || options == nullptr)
        return false;
    const auto* option = lv2_client::findMatchingOption (options, map->map (map->handle, LV2_BUF_SIZE__maxBlockLength));
    if (option == nullptr)
        return false;
    const Numbers numbers (*map);
    const auto length = within (numbers.read (option->type, option->size, option->value), 1.0, (double) kMaxBlockLength);
    return length.has_value() && *length == std::floor (*length);
}

int64_t maxBlockLengthOf (const LV2_Feature* const* features)
{
    const auto* map = lv2_client::findMatchingFeatureData<const LV2_URID_Map*> (features, LV2_URID__map);
    const auto* options = lv2_client::findMatchingFeatureData<const LV2_Options_Option*> (features, LV2_OPTIONS__options);
    const auto* option = lv2_client::findMatchingOption (options, map->map (map->handle, LV2_BUF_SIZE__maxBlockLength));
    return (int64_t) *Numbers (*map).read (option->type, option->size, option->value);
}

// LV2 hosts send the transport (time:Position) when it changes, not in every
// block, and leave the plug-in to carry it on; the framework's client hands
// the processor a transport only in blocks that bring one, so DAW sync would
// stop one block after the host starts. Each instance therefore keeps the last
// position it was sent and, in a block without one while the transport rolls,
// carries it on to the block's start.
//
// The framework's client trusts the atom input: it reads numbers of any size
// or value into integers, grows its MIDI buffer in the audio callback, and
// reads fields a position leaves out through a null pointer. So the host's
// events are read here and the framework is handed a clean sequence of its
// own: one complete position (every field present and within bounds, at frame
// 0, as the framework applies it to the whole block anyway), and the channel
// messages the processor plays, in time order inside the block, as many as the
// framework's MIDI buffer holds. Everything else is dropped, except parameter
// changes (patch:Set), which are applied here (see `applyPatchSet`).
//
// After the block the MIDI the framework echoes into the atom output is
// removed, and so are its reports of the host's own parameter changes.
//
// The processor renders straight into the host's audio buffers. The framework
// would have it render into a 22-channel buffer of its own and then copy every
// channel out to the host, each block: twice the memory traffic, and a second
// set of buffers per instance for the caches to hold. So the framework's buffer
// is made to refer to the host's buffers before each block (the framework then
// keeps its size as it is), and the framework's audio ports stay unconnected,
// which leaves out its copy. The processor clears every channel itself, so the
// host receives exactly what the copy delivered.
class Instance
{
public:
    Instance (LV2_Handle frameworkInstance, double rate, int64_t maxBlock, const LV2_URID_Map& map)
        : framework (frameworkInstance), urids (map), sampleRate (rate), maxBlockLength (maxBlock), numbers (map)
    {
        const auto id = [&map] (const char* uri) { return map.map (map.handle, uri); };
        atomSequence = id (LV2_ATOM__Sequence);
        atomChunk = id (LV2_ATOM__Chunk);
        atomObject = id (LV2_ATOM__Object);
        atomBlank = id (LV2_ATOM__Blank);
        atomUrid = id (LV2_ATOM__URID);
        timePosition = id (LV2_TIME__Position);
        timeFrame = id (LV2_TIME__frame);
        timeSpeed = id (LV2_TIME__speed);
        timeBeat = id (LV2_TIME__beat);
        timeBarBeat = id (LV2_TIME__barBeat);
        timeBar = id (LV2_TIME__bar);
        timeBeatUnit = id (LV2_TIME__beatUnit);
        timeBeatsPerBar = id (LV2_TIME__beatsPerBar);
        timeBeatsPerMinute = id (LV2_TIME__beatsPerMinute);
        midiEvent = id (LV2_MIDI__MidiEvent);
        patchSet = id (LV2_PATCH__Set);
        patchGet = id (LV2_PATCH__Get);
        patchSubject = id (LV2_PATCH__subject);
        patchProperty = id (LV2_PATCH__property);
        patchValue = id (LV2_PATCH__value);
        pluginUrid = id (JucePlugin_LV2URI);
        lv2_atom_forge_init (&forge, const_cast<LV2_URID_Map*> (&map));

        // The parameters by the URIDs the framework gives them.
        for (auto* p : processorOf (framework).getParameters())
        {
            const auto uri = JucePlugin_LV2URI + String (lv2_client::uriSeparator) + lv2_client::ParameterStorage::getIri (*p);
            parameters.push_back ({ id (uri.toRawUTF8()), p, valueKind (*p) });
        }
        std::sort (parameters.begin(), parameters.end(), [] (const auto& a, const auto& b) { return a.urid < b.urid; });
        hostSet.reserve (parameters.size());
        gets.reserve (parameters.size());

        // The framework's own storage is let go of here rather than in the
        // first block (the buffer frees it when it is first made to refer to
        // other memory): the blocks only point it somewhere else.
        auto& buffer = audioOf (framework);
        direct = buffer.getNumChannels() == (int) audioOutputs.size();
        if (direct)
        {
            std::array<float*, kAtomInputPort> none {};
            none.fill (spare.get());
            buffer.setDataToReferTo (none.data(), (int) none.size(), 0);
        }
    }

    LV2_Handle framework;
    // The model name hosts tell instances apart by (a host keeps one name
    // document per model).
    const String model = "Tessaron " + String (nextModelNumber()++);

    LV2_URID urid (const char* uri) const { return urids.map (urids.handle, uri); }

    void connect (uint32_t port, void* data)
    {
        if (port == kAtomInputPort)
        {
            hostInput = static_cast<const LV2_Atom_Sequence*> (data);
            return;
        }
        if (port < kAtomInputPort)
        {
            audioOutputs[port] = static_cast<float*> (data);
            if (! direct)
                frameworkDescriptor()->connect_port (framework, port, data);
            return;
        }
        frameworkDescriptor()->connect_port (framework, port, data);
        if (port == kAtomOutputPort)
            hostOutput = static_cast<LV2_Atom_Sequence*> (data);
    }

    void run (uint32_t numSamples)
    {
        if (numSamples > (uint64_t) maxBlockLength)
        {
            // More than the host promised: the framework would grow its
            // buffers here. Silence, and nothing said.
            for (auto* out : audioOutputs)
                if (out != nullptr)
                    std::fill (out, out + numSamples, 0.0f);
            if (hostOutput != nullptr)
                hostOutput->atom.size = 0;
            return;
        }

        int64_t positionFrame = -1;
        const auto last = numSamples > 0 ? (int64_t) numSamples - 1 : 0;
        forEachHostEvent ([&] (const LV2_Atom_Event& ev)
        {
            if (readPosition (ev.body, std::clamp<int64_t> (ev.time.frames, 0, last)))
                positionFrame = std::clamp<int64_t> (ev.time.frames, 0, last);
            else if (! readPatchGet (ev.body))
                applyPatchSet (ev.body);
        });
        const bool sendPosition = positionFrame >= 0 || (known && speed != 0.0);
        if (positionFrame < 0)
            positionFrame = 0;

        frameworkDescriptor()->connect_port (framework, kAtomInputPort, const_cast<LV2_Atom_Sequence*> (buildInput (sendPosition, last)));
        if (hostOutput == nullptr)
        {
            // The framework writes its reports without asking whether the
            // host gave it somewhere to: a buffer of our own, then.
            auto* scratch = reinterpret_cast<LV2_Atom_Sequence*> (ownOutput.data());
            scratch->atom = { (uint32_t) (sizeof (uint64_t) * ownOutput.size() - sizeof (LV2_Atom)), atomChunk };
            frameworkDescriptor()->connect_port (framework, kAtomOutputPort, scratch);
        }
        const uint32_t outputCapacity = hostOutput != nullptr ? hostOutput->atom.size : 0;
        if (direct)
            referToHostOutputs (numSamples);
        frameworkDescriptor()->run (framework, numSamples);
        filterOutput (hostOutput);
        answerPatchGets (outputCapacity);
        hostSet.clear();

        // Carried on to the start of the next block.
        if (known)
        {
            const double samples = (double) numSamples - (double) positionFrame;
            beat = std::clamp (beat + speed * samples * bpm / 60.0 / sampleRate, -kMaxAbsBeat, kMaxAbsBeat);
            frame = std::clamp<int64_t> (frame + (int64_t) std::llround (speed * samples), -kMaxAbsFrame, kMaxAbsFrame);
        }
    }

private:
    static std::atomic<uint64_t>& nextModelNumber()
    {
        static std::atomic<uint64_t> n { 1 };
        return n;
    }

    static const LV2_Descriptor* frameworkDescriptor() { return tessaronFrameworkLv2Descriptor (0); }

    struct Parameter
    {
        LV2_URID urid;
        AudioProcessorParameter* parameter;
        ValueKind kind;
    };

    static size_t padded (size_t n) { return (n + 7) & ~(size_t) 7; }

    // The framework's buffer, for this block, is the host's output buffers
    // (a port the host left unconnected writes into `spare`). Pointing it
    // there allocates nothing: the channel list fits in the buffer itself.
    // (A Debug build of the framework asserts that the buffer holds no NaN
    // before the block; it now sees whatever the host left in its buffers,
    // which the processor then clears. Release builds check nothing.)
    void referToHostOutputs (uint32_t numSamples)
    {
        std::array<float*, kAtomInputPort> channels;
        for (size_t i = 0; i < channels.size(); ++i)
            channels[i] = audioOutputs[i] != nullptr ? audioOutputs[i] : spare.get();
        audioOf (framework).setDataToReferTo (channels.data(), (int) channels.size(), (int) numSamples);

        // A suspended processor is not called, and the framework silences its
        // output ports instead: then they must be the host's.
        const bool suspended = processorOf (framework).isSuspended();
        if (suspended != portsWithFramework)
        {
            for (uint32_t i = 0; i < kAtomInputPort; ++i)
                frameworkDescriptor()->connect_port (framework, i, suspended ? channels[i] : nullptr);
            portsWithFramework = suspended;
        }
    }

    // The host's events that lie inside its sequence, in order; reading stops
    // at the first event that would reach past the sequence's end.
    template <typename Fn>
    void forEachHostEvent (Fn&& fn) const
    {
        if (hostInput == nullptr || hostInput->atom.type != atomSequence || hostInput->atom.size < sizeof (LV2_Atom_Sequence_Body))
            return;
        // Offsets from the sequence's body, so that nothing points past it.
        const auto* base = reinterpret_cast<const uint8_t*> (&hostInput->body);
        const size_t size = hostInput->atom.size;
        for (size_t at = sizeof (LV2_Atom_Sequence_Body); at + sizeof (LV2_Atom_Event) <= size;)
        {
            const auto* ev = reinterpret_cast<const LV2_Atom_Event*> (base + at);
            if (ev->body.size > size - at - sizeof (LV2_Atom_Event))
                return;
            fn (*ev);
            at += padded (sizeof (LV2_Atom_Event) + ev->body.size);
        }
    }

    // The properties of an object that lie inside it.
    template <typename Fn>
    static void forEachProperty (const LV2_Atom& object, Fn&& fn)
    {
        if (object.size < sizeof (LV2_Atom_Object_Body))
            return;
        const auto* base = reinterpret_cast<const uint8_t*> (&object + 1);
        const size_t size = object.size;
        for (size_t at = sizeof (LV2_Atom_Object_Body); at + sizeof (LV2_Atom_Property_Body) <= size;)
        {
            const auto* p = reinterpret_cast<const LV2_Atom_Property_Body*> (base + at);
            if (p->value.size > size - at - sizeof (LV2_Atom_Property_Body))
                return;
            fn (*p);
            at += padded (sizeof (LV2_Atom_Property_Body) + p->value.size);
        }
    }

    bool isObject (const LV2_Atom& a, LV2_URID otype) const
    {
        return (a.type == atomObject || a.type == atomBlank) && a.size >= sizeof (LV2_Atom_Object_Body)
            && reinterpret_cast<const LV2_Atom_Object&> (a).body.otype == otype;
    }

    // Takes in what a time:Position brings that is a number within bounds;
    // false for any other atom. A host may leave out what did not change, and
    // hosts name the position differently: jalv and Carla send time:beat,
    // Ardour sends the bar (counted from 0) and the beats into it instead, in
    // the meter's beat unit, as is its tempo. The position and tempo are kept
    // in quarter notes: time:beat as it is, else bar and beat converted by the
    // beat unit, else the frame at the tempo. The position is carried on once
    // speed, position and tempo are known.
    //
    // Ardour 7 counts the beats into the bar in whole ticks (1920 a beat) and,
    // while it exports, sends the position with every block: taken as it
    // comes, each step would fall up to a tick early (15 samples at 100 BPM,
    // a different amount every beat). So when its frame is where this
    // instance carried the position to, at the same speed and tempo, and its
    // bar and beat agree within two ticks, the host has not moved and the
    // position carried on (which is exact) is kept.
    bool readPosition (const LV2_Atom& body, int64_t offset)
    {
        if (! isObject (body, timePosition))
            return false;
        const bool wasKnown = known;
        const double carriedSpeed = speed, carriedBpm = bpm;
        const double carriedBeat = beat + speed * (double) offset * bpm / 60.0 / sampleRate;
        const int64_t carriedFrame = frame + (int64_t) std::llround (speed * (double) offset);
        std::optional<double> hostBeat, bar, barBeat, hostBpm;
        std::optional<int64_t> hostFrame;
        forEachProperty (body, [&] (const LV2_Atom_Property_Body& p)
        {
            const auto* value = &p.value;
            if (p.key == timeSpeed)
                take (speed, haveSpeed, within (numbers.read (value), -kMaxAbsSpeed, kMaxAbsSpeed));
            else if (p.key == timeBeat)
                hostBeat = within (numbers.read (value), -kMaxAbsBeat, kMaxAbsBeat);
            else if (p.key == timeBar)
                bar = within (numbers.read (value), -kMaxAbsBeat, kMaxAbsBeat);
            else if (p.key == timeBarBeat)
                barBeat = within (numbers.read (value), 0.0, kMaxMeter);
            else if (p.key == timeBeatsPerMinute)
                hostBpm = numbers.read (value);
            else if (p.key == timeFrame)
                hostFrame = numbers.readInteger (value, kMaxAbsFrame);
            else if (p.key == timeBeatUnit)
            {
                if (const auto v = within (numbers.read (value), 1.0, kMaxMeter))
                    beatUnit = (int32_t) std::lround (*v);
            }
            else if (p.key == timeBeatsPerBar)
            {
                if (const auto v = within (numbers.read (value), 1.0, kMaxMeter))
                    beatsPerBar = (float) *v;
            }
        });
        const double quartersPerBeat = 4.0 / (double) beatUnit;
        if (hostBpm)
            take (bpm, haveBpm, within (*hostBpm * quartersPerBeat, kMinBpm, kMaxBpm));
        if (hostFrame)
            frame = *hostFrame;
        if (hostBeat)
            take (beat, haveBeat, hostBeat);
        else if (bar && barBeat)
        {
            const auto hostQuarters = within ((std::floor (*bar) * (double) beatsPerBar + *barBeat) * quartersPerBeat, -kMaxAbsBeat, kMaxAbsBeat);
            constexpr double ticksPerBeat = 1920.0;
            const bool unmoved = wasKnown && hostFrame && *hostFrame == carriedFrame && speed == carriedSpeed && bpm == carriedBpm
                              && hostQuarters && std::abs (*hostQuarters - carriedBeat) <= 2.0 / ticksPerBeat * quartersPerBeat;
            take (beat, haveBeat, unmoved ? std::optional<double> (carriedBeat) : hostQuarters);
        }
        else if (hostFrame && haveBpm)
            take (beat, haveBeat, within ((double) *hostFrame / sampleRate * bpm / 60.0, -kMaxAbsBeat, kMaxAbsBeat));
        known = haveSpeed && haveBeat && haveBpm;
        return true;
    }

    static void take (double& field, bool& seen, std::optional<double> v)
    {
        if (v)
        {
            field = *v;
            seen = true;
        }
    }

    const Parameter* findParameter (LV2_URID urid) const
    {
        const auto it = std::lower_bound (parameters.begin(), parameters.end(), urid, [] (const Parameter& p, LV2_URID u) { return p.urid < u; });
        return it != parameters.end() && it->urid == urid ? &*it : nullptr;
    }

    // A host's patch:Set of one of the parameters, applied here as the
    // framework would (to the plain value, through the path that notifies
    // the processor's listeners), except that a value that is not a finite
    // number is ignored. The framework marks its own report of a host's
    // change with a flag that its timer-driven reports (the tempo mirror, on
    // the message thread) read at the same time; instead, the report of the
    // value set here is taken out of the output after the block.
    void applyPatchSet (const LV2_Atom& body)
    {
        if (! isObject (body, patchSet))
            return;
        const LV2_Atom *subject = nullptr, *property = nullptr, *value = nullptr;
        forEachProperty (body, [&] (const LV2_Atom_Property_Body& p)
        {
            if (p.key == patchSubject)
                subject = &p.value;
            else if (p.key == patchProperty)
                property = &p.value;
            else if (p.key == patchValue)
                value = &p.value;
        });
        if (subject != nullptr && ! (subject->type == atomUrid && subject->size == sizeof (LV2_URID)
                                     && reinterpret_cast<const LV2_Atom_URID*> (subject)->body == pluginUrid))
            return;
        if (property == nullptr || property->type != atomUrid || property->size != sizeof (LV2_URID))
            return;
        const auto* target = findParameter (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
        const auto v = numbers.read (value);
        if (target == nullptr || ! v || ! std::isfinite (*v))
            return;

        auto* param = target->parameter;
        auto* ranged = dynamic_cast<RangedAudioParameter*> (param);
        const float plain = (float) std::clamp (*v, -3.0e38, 3.0e38);
        const float normalised = ranged != nullptr ? ranged->convertTo0to1 (plain) : std::clamp (plain, 0.0f, 1.0f);
        if (! approximatelyEqual (normalised, param->getValue()))
            param->setValueNotifyingHost (normalised);

        const float now = ranged != nullptr ? ranged->convertFrom0to1 (ranged->getValue()) : param->getValue();
        const auto index = (size_t) (target - parameters.data());
        for (auto& [i, reported] : hostSet)
            if (i == index)
            {
                reported = now;
                return;
            }
        if (hostSet.size() < hostSet.capacity())
            hostSet.push_back ({ index, now });
    }

    // A host's patch:Get of this plug-in (without a subject, or with this
    // plug-in as the subject): of one parameter (patch:property), or of all.
    // Hosts ask when they load the plug-in (Qtractor does) to show the values
    // that are still at their defaults, which no patch:Set has told them.
    bool readPatchGet (const LV2_Atom& body)
    {
        if (! isObject (body, patchGet))
            return false;
        const LV2_Atom *subject = nullptr, *property = nullptr;
        forEachProperty (body, [&] (const LV2_Atom_Property_Body& p)
        {
            if (p.key == patchSubject)
                subject = &p.value;
            else if (p.key == patchProperty)
                property = &p.value;
        });
        if (subject != nullptr && ! (subject->type == atomUrid && subject->size == sizeof (LV2_URID)
                                     && reinterpret_cast<const LV2_Atom_URID*> (subject)->body == pluginUrid))
            return true;
        if (property == nullptr)
        {
            getAll = true;
            return true;
        }
        if (property->type != atomUrid || property->size != sizeof (LV2_URID))
            return true;
        if (const auto* target = findParameter (reinterpret_cast<const LV2_Atom_URID*> (property)->body))
        {
            const auto index = (size_t) (target - parameters.data());
            if (std::find (gets.begin(), gets.end(), index) == gets.end() && gets.size() < gets.capacity())
                gets.push_back (index);
        }
        return true;
    }

    // The answers to this block's patch:Get requests, one patch:Set per
    // parameter asked for (as the framework reports a change), appended to
    // the output as far as the host's buffer holds them.
    void answerPatchGets (uint32_t capacity)
    {
        if (! getAll && gets.empty())
            return;
        const auto answer = [this, capacity] (const Parameter& target)
        {
            auto* seq = hostOutput;
            if (seq == nullptr || seq->atom.type != atomSequence || capacity < seq->atom.size)
                return;
            constexpr uint32_t eventBytes = 128; // a patch:Set event is 72 bytes
            if (capacity < padded (seq->atom.size) + eventBytes)
                return;
            int64_t time = 0;
            LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
                time = std::max<int64_t> (time, ev->time.frames);
            auto* end = reinterpret_cast<uint8_t*> (&seq->body) + padded (seq->atom.size);
            lv2_atom_forge_set_buffer (&forge, end, eventBytes);
            LV2_Atom_Forge_Frame obj;
            lv2_atom_forge_frame_time (&forge, time);
            lv2_atom_forge_object (&forge, &obj, 0, patchSet);
            lv2_atom_forge_key (&forge, patchProperty);
            lv2_atom_forge_urid (&forge, target.urid);
            lv2_atom_forge_key (&forge, patchValue);
            const auto* ranged = dynamic_cast<const RangedAudioParameter*> (target.parameter);
            const float value = ranged != nullptr ? ranged->convertFrom0to1 (ranged->getValue()) : target.parameter->getValue();
            if (target.kind == ValueKind::toggle)
                lv2_atom_forge_bool (&forge, value >= 0.5f);
            else if (target.kind == ValueKind::choice)
                lv2_atom_forge_int (&forge, (int32_t) std::lround (value));
            else
                lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &obj);
            seq->atom.size = (uint32_t) padded (seq->atom.size) + forge.offset;
        };
        // In the processor's order, as the Turtle lists them.
        for (auto* p : processorOf (framework).getParameters())
        {
            const auto it = std::find_if (parameters.begin(), parameters.end(), [p] (const Parameter& q) { return q.parameter == p; });
            if (it != parameters.end()
                && (getAll || std::find (gets.begin(), gets.end(), (size_t) (it - parameters.begin())) != gets.end()))
                answer (*it);
        }
        gets.clear();
        getAll = false;
    }

    // A channel message of the length its status byte calls for: what the
    // processor plays. System messages (SysEx above all, which the framework
    // copies into a message on the heap) are not.
    static bool isChannelMessage (const uint8_t* data, uint32_t size)
    {
        if (size == 0 || data[0] < 0x80 || data[0] >= 0xf0)
            return false;
        const auto kind = data[0] & 0xf0;
        const uint32_t length = (kind == 0xc0 || kind == 0xd0) ? 2 : 3;
        if (size != length)
            return false;
        for (uint32_t i = 1; i < size; ++i)
            if (data[i] >= 0x80)
                return false;
        return true;
    }

    // The sequence the framework is handed, in this instance's own buffer.
    const LV2_Atom_Sequence* buildInput (bool withPosition, int64_t lastFrame)
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (ownInput.data()), sizeof (uint64_t) * ownInput.size());
        LV2_Atom_Forge_Frame seq;
        lv2_atom_forge_sequence_head (&forge, &seq, 0);
        if (withPosition)
        {
            LV2_Atom_Forge_Frame obj;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &obj, 0, timePosition);
            lv2_atom_forge_key (&forge, timeFrame);
            lv2_atom_forge_long (&forge, frame);
            lv2_atom_forge_key (&forge, timeSpeed);
            lv2_atom_forge_float (&forge, (float) speed);
            lv2_atom_forge_key (&forge, timeBeat);
            lv2_atom_forge_double (&forge, beat);
            lv2_atom_forge_key (&forge, timeBar);
            lv2_atom_forge_long (&forge, (int64_t) std::floor (beat / ((double) beatsPerBar * 4.0 / (double) beatUnit)));
            lv2_atom_forge_key (&forge, timeBeatUnit);
            lv2_atom_forge_int (&forge, beatUnit);
            lv2_atom_forge_key (&forge, timeBeatsPerBar);
            lv2_atom_forge_float (&forge, beatsPerBar);
            lv2_atom_forge_key (&forge, timeBeatsPerMinute);
            lv2_atom_forge_float (&forge, (float) bpm);
            lv2_atom_forge_pop (&forge, &obj);
        }
        int64_t time = 0;
        size_t midiBytes = 0;
        forEachHostEvent ([&] (const LV2_Atom_Event& ev)
        {
            const auto* data = reinterpret_cast<const uint8_t*> (&ev.body + 1);
            if (ev.body.type != midiEvent || ! isChannelMessage (data, ev.body.size))
                return;
            midiBytes += sizeof (int32_t) + sizeof (uint16_t) + ev.body.size;
            if (midiBytes > kMidiBufferBytes)
                return;
            time = std::clamp<int64_t> (ev.time.frames, time, lastFrame);
            if (lv2_atom_forge_frame_time (&forge, time) != 0 && lv2_atom_forge_atom (&forge, ev.body.size, midiEvent) != 0)
                lv2_atom_forge_write (&forge, data, ev.body.size);
        });
        lv2_atom_forge_pop (&forge, &seq);
        return reinterpret_cast<const LV2_Atom_Sequence*> (ownInput.data());
    }

    // Drops from the output sequence, in place, the MIDI events and the
    // framework's reports of the values the host set in this block, keeping
    // the rest (the processor's own parameter changes, state changes) in order.
    void filterOutput (LV2_Atom_Sequence* seq) const
    {
        if (seq == nullptr || seq->atom.type != atomSequence)
            return;
        auto* const start = reinterpret_cast<uint8_t*> (&seq->body);
        auto* const end = start + seq->atom.size;
        auto* to = reinterpret_cast<uint8_t*> (lv2_atom_sequence_begin (&seq->body));
        auto* ev = lv2_atom_sequence_begin (&seq->body);
        while (! lv2_atom_sequence_is_end (&seq->body, seq->atom.size, ev))
        {
            // (The next event is found before this one is moved over.)
            auto* next = lv2_atom_sequence_next (ev);
            auto* from = reinterpret_cast<uint8_t*> (ev);
            const auto size = (size_t) (std::min (reinterpret_cast<uint8_t*> (next), end) - from);
            if (ev->body.type != midiEvent && ! isHostsOwnValue (ev->body))
            {
                retype (ev->body);
                if (to != from)
                    std::memmove (to, from, size);
                to += size;
            }
            ev = next;
        }
        seq->atom.size = (uint32_t) (to - start);
    }

    // The framework reports every value as a float; a switch's or a choice's
    // is given the type its description declares (the same four bytes).
    void retype (LV2_Atom& body) const
    {
        if (! isObject (body, patchSet))
            return;
        const LV2_Atom* property = nullptr;
        LV2_Atom* value = nullptr;
        forEachProperty (body, [&] (const LV2_Atom_Property_Body& p)
        {
            if (p.key == patchProperty)
                property = &p.value;
            else if (p.key == patchValue)
                value = const_cast<LV2_Atom*> (&p.value);
        });
        if (property == nullptr || value == nullptr || property->type != atomUrid || property->size != sizeof (LV2_URID)
            || value->type != numbers.atomFloat || value->size != sizeof (float))
            return;
        const auto* target = findParameter (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
        if (target == nullptr || target->kind == ValueKind::number)
            return;
        const float v = readUnaligned<float> (value + 1);
        const int32_t typed = target->kind == ValueKind::toggle ? (v >= 0.5f ? 1 : 0) : (int32_t) std::lround (v);
        value->type = target->kind == ValueKind::toggle ? numbers.atomBool : numbers.atomInt;
        std::memcpy (value + 1, &typed, sizeof (typed));
    }

    bool isHostsOwnValue (const LV2_Atom& body) const
    {
        if (hostSet.empty() || ! isObject (body, patchSet))
            return false;
        const LV2_Atom *property = nullptr, *value = nullptr;
        forEachProperty (body, [&] (const LV2_Atom_Property_Body& p)
        {
            if (p.key == patchProperty)
                property = &p.value;
            else if (p.key == patchValue)
                value = &p.value;
        });
        if (property == nullptr || property->type != atomUrid || property->size != sizeof (LV2_URID))
            return false;
        const auto* target = findParameter (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
        const auto v = numbers.read (value);
        if (target == nullptr || ! v)
            return false;
        const auto index = (size_t) (target - parameters.data());
        for (const auto& [i, reported] : hostSet)
            if (i == index)
                return (float) *v == reported;
        return false;
    }

    const LV2_URID_Map urids;
    const double sampleRate;
    const int64_t maxBlockLength;
    const Numbers numbers;
    const LV2_Atom_Sequence* hostInput = nullptr;
    LV2_Atom_Sequence* hostOutput = nullptr;
    std::array<float*, kAtomInputPort> audioOutputs {};
    // Where a block renders the outputs the host left unconnected; never read
    // by the host, and its pages are only touched when it is used.
    std::unique_ptr<float[]> spare { new float[(size_t) maxBlockLength] };
    bool direct = false;             // the processor renders into the host's buffers
    bool portsWithFramework = false; // the framework's audio ports are connected (suspended)
    std::vector<uint64_t> ownInput = std::vector<uint64_t> (kOwnInputBytes / sizeof (uint64_t)); // 25 KiB, allocated with the instance
    std::vector<uint64_t> ownOutput = std::vector<uint64_t> (1024);
    LV2_Atom_Forge forge {};
    std::vector<Parameter> parameters;
    std::vector<size_t> gets; // parameters a patch:Get asked for in this block
    bool getAll = false;
    std::vector<std::pair<size_t, float>> hostSet; // set by the host in this block: parameter, value as reported
    bool known = false, haveSpeed = false, haveBeat = false, haveBpm = false;
    double speed = 0.0, beat = 0.0, bpm = 120.0;
    int64_t frame = 0;
    int32_t beatUnit = 4;
    float beatsPerBar = 4.0f;
    LV2_URID atomSequence = 0, atomChunk = 0, atomObject = 0, atomBlank = 0, atomUrid = 0, timePosition = 0, timeFrame = 0, timeSpeed = 0,
             timeBeat = 0, timeBarBeat = 0, timeBar = 0, timeBeatUnit = 0, timeBeatsPerBar = 0, timeBeatsPerMinute = 0, midiEvent = 0,
             patchSet = 0, patchGet = 0, patchSubject = 0, patchProperty = 0, patchValue = 0, pluginUrid = 0;

    // The framework's message thread and runtime outlive the framework's
    // instance (see cleanup).
    ScopedJuceInitialiser_GUI juceRuntime;
    SharedResourcePointer<detail::MessageThread> messageThread;
};

Instance* of (LV2_Handle h) { return static_cast<Instance*> (h); }

// The state string (the processor's saved bytes in the framework's base64
// text, "<size>.<characters>") when it is exactly that and holds a state the
// processor takes; the framework's client decodes whatever it is given (a
// negative or huge size asks for that much memory) and reports success
// whether or not anything was restored.
bool isRestorableStateText (const char* data, size_t size)
{
    static constexpr std::string_view alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const std::string_view text (data, std::find (data, data + size, '\0') - data);
    const auto dot = text.find ('.');
    if (dot == std::string_view::npos || dot == 0 || dot > 9)
        return false;
    size_t bytes = 0;
    for (const char c : text.substr (0, dot))
    {
        if (c < '0' || c > '9')
            return false;
        bytes = bytes * 10 + (size_t) (c - '0');
    }
    if (bytes == 0 || bytes > tessaron::SafeXml::kMaxStateBytes)
        return false;
    const auto chars = text.substr (dot + 1);
    if (chars.size() != (bytes * 8 + 5) / 6 || chars.find_first_not_of (alphabet) != std::string_view::npos)
        return false;
    MemoryBlock block;
    if (! block.fromBase64Encoding (String (CharPointer_ASCII (data), text.size())) || block.getSize() != bytes)
        return false;
    const auto xml = tessaron::SafeXml::parseStateFrame (block.getData(), block.getSize());
    return xml != nullptr && xml->getTagName().equalsIgnoreCase ("Tessaron");
}

const LV2_State_Interface* frameworkState()
{
    return static_cast<const LV2_State_Interface*> (tessaronFrameworkLv2Descriptor (0)->extension_data (LV2_STATE__interface));
}

// The framework's state interface, handed the framework's own instance; a
// state string is checked before the framework sees it.
const LV2_State_Interface* stateInterface()
{
    static const LV2_State_Interface iface {
        [] (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t flags, const LV2_Feature* const* features)
        {
            return frameworkState()->save (of (h)->framework, store, handle, flags, features);
        },
        [] (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t flags, const LV2_Feature* const* features)
        {
            if (retrieve == nullptr)
                return LV2_STATE_ERR_UNKNOWN;
            const auto program = of (h)->urid (lv2_client::JucePluginLV2UriProgram.toRawUTF8());
            const auto stateString = of (h)->urid (lv2_client::JucePluginLV2UriState.toRawUTF8());
            size_t size = 0;
            uint32_t type = 0, dataFlags = 0;
            // The framework takes a program number first, if there is one.
            const auto* programData = retrieve (handle, program, &size, &type, &dataFlags);
            if (! (programData != nullptr && type == of (h)->urid (LV2_ATOM__Int) && size == sizeof (int32_t)))
            {
                const auto* data = static_cast<const char*> (retrieve (handle, stateString, &size, &type, &dataFlags));
                if (data == nullptr)
                    return LV2_STATE_ERR_NO_PROPERTY;
                if (type != of (h)->urid (LV2_ATOM__String))
                    return LV2_STATE_ERR_BAD_TYPE;
                if (! isRestorableStateText (data, size))
                    return LV2_STATE_ERR_UNKNOWN;
            }
            return frameworkState()->restore (of (h)->framework, retrieve, handle, flags, features);
        } };
    return &iface;
}

char* copyOf (const String& text)
{
    const auto* utf8 = text.toRawUTF8();
    const auto size = std::strlen (utf8) + 1;
    auto* copy = static_cast<char*> (std::malloc (size));
    if (copy != nullptr)
        std::memcpy (copy, utf8, size);
    return copy;
}

// The instance's MIDINameDocument: one note name list, with the processor's
// name of every note it plays (the same table the VST3 names its pitches
// from), used on every channel.
String midnamDocument (Instance& instance)
{
    auto& processor = processorOf (instance.framework);
    XmlElement doc ("MIDINameDocument");
    doc.createNewChildElement ("Author")->addTextElement (JucePlugin_Manufacturer);
    auto* device = doc.createNewChildElement ("MasterDeviceNames");
    device->createNewChildElement ("Manufacturer")->addTextElement (JucePlugin_Manufacturer);
    device->createNewChildElement ("Model")->addTextElement (instance.model);

    auto* mode = device->createNewChildElement ("CustomDeviceMode");
    mode->setAttribute ("Name", "Default");
    auto* assignments = mode->createNewChildElement ("ChannelNameSetAssignments");
    auto* nameSet = device->createNewChildElement ("ChannelNameSet");
    nameSet->setAttribute ("Name", "Drums");
    auto* available = nameSet->createNewChildElement ("AvailableForChannels");
    for (int channel = 1; channel <= 16; ++channel)
    {
        auto* assign = assignments->createNewChildElement ("ChannelNameSetAssign");
        assign->setAttribute ("Channel", channel);
        assign->setAttribute ("NameSet", "Drums");
        auto* a = available->createNewChildElement ("AvailableChannel");
        a->setAttribute ("Channel", channel);
        a->setAttribute ("Available", "true");
    }
    nameSet->createNewChildElement ("UsesNoteNameList")->setAttribute ("Name", "Drum Notes");
    auto* bank = nameSet->createNewChildElement ("PatchBank");
    bank->setAttribute ("Name", "Rhythms");
    auto* patch = bank->createNewChildElement ("PatchNameList")->createNewChildElement ("Patch");
    patch->setAttribute ("Number", "0");
    patch->setAttribute ("Name", JucePlugin_Name);
    patch->setAttribute ("ProgramChange", 0);
    patch->createNewChildElement ("UsesNoteNameList")->setAttribute ("Name", "Drum Notes");

    auto* notes = device->createNewChildElement ("NoteNameList");
    notes->setAttribute ("Name", "Drum Notes");
    for (int note = 0; note < 128; ++note)
        if (const auto name = processor.getNameForMidiNoteNumber (note, 10))
        {
            auto* n = notes->createNewChildElement ("Note");
            n->setAttribute ("Number", note);
            n->setAttribute ("Name", *name);
        }

    XmlElement::TextFormat format;
    format.dtd = "<!DOCTYPE MIDINameDocument PUBLIC \"-//MIDI Manufacturers Association//DTD MIDINameDocument 1.0//EN\" "
                 "\"http://www.midi.org/dtds/MIDINameDocument10.dtd\">";
    return doc.toString (format);
}

const MidnamInterface midnamInterface {
    [] (LV2_Handle h) { return copyOf (midnamDocument (*of (h))); },
    [] (LV2_Handle h) { return copyOf (of (h)->model); },
    [] (char* text) { std::free (text); },
};

const void* extensionData (const char* uri)
{
    static const auto turtleWriter = []
    {
        lv2_client::RecallFeature f;
        f.doRecall = writeTurtle;
        return f;
    }();
    if (std::strcmp (uri, JUCE_TURTLE_RECALL_URI) == 0)
        return &turtleWriter;
    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return stateInterface();
    if (std::strcmp (uri, kMidnamInterfaceUri) == 0)
        return &midnamInterface;
    return tessaronFrameworkLv2Descriptor (0)->extension_data (uri);
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    const auto* framework = tessaronFrameworkLv2Descriptor (index);
    if (framework == nullptr)
        return nullptr;
    static const LV2_Descriptor descriptor = [framework]
    {
        auto d = *framework;
        d.instantiate = [] (const LV2_Descriptor* self, double rate, const char* bundle, const LV2_Feature* const* features) -> LV2_Handle
        {
            // Every later call treats the handle as ours, which needs the URID
            // map: refuse without it rather than hand back the framework's.
            if (! acceptableHost (rate, features))
                return nullptr;
            const auto* map = lv2_client::findMatchingFeatureData<const LV2_URID_Map*> (features, LV2_URID__map);
            auto* inner = tessaronFrameworkLv2Descriptor (0)->instantiate (self, rate, bundle, features);
            if (inner == nullptr)
                return nullptr;
            return new Instance (inner, rate, maxBlockLengthOf (features), *map);
        };
        d.connect_port = [] (LV2_Handle h, uint32_t port, void* data) { of (h)->connect (port, data); };
        d.activate = [] (LV2_Handle h) { tessaronFrameworkLv2Descriptor (0)->activate (of (h)->framework); };
        d.run = [] (LV2_Handle h, uint32_t n) { of (h)->run (n); };
        d.deactivate = [] (LV2_Handle h) { tessaronFrameworkLv2Descriptor (0)->deactivate (of (h)->framework); };
        d.cleanup = [] (LV2_Handle h)
        {
            // The processor's timers (its own and its parameter tree's) call
            // back on the framework's message thread, and stopping a timer
            // does not wait for a callback already running: the instance is
            // destroyed while that thread is held between two messages. Ours
            // keeps the thread and the runtime alive until the lock is let go.
            {
                const MessageManagerLock lock;
                tessaronFrameworkLv2Descriptor (0)->cleanup (of (h)->framework);
            }
            delete of (h);
        };
        d.extension_data = extensionData;
        return d;
    }();
    return &descriptor;
}

// The framework's editor, given the framework's instance behind instance-access.
LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    const auto* framework = tessaronFrameworkLv2uiDescriptor (index);
    if (framework == nullptr)
        return nullptr;
    static const LV2UI_Descriptor descriptor = [framework]
    {
        auto d = *framework;
        d.instantiate = [] (const LV2UI_Descriptor* self, const char* pluginUri, const char* bundle, LV2UI_Write_Function write,
                            LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle
        {
            std::vector<LV2_Feature> copies;
            for (auto* f = features; f != nullptr && *f != nullptr; ++f)
                copies.push_back (std::strcmp ((*f)->URI, LV2_INSTANCE_ACCESS_URI) == 0 && (*f)->data != nullptr
                                    ? LV2_Feature { (*f)->URI, of ((*f)->data)->framework }
                                    : **f);
            std::vector<const LV2_Feature*> list;
            for (auto& f : copies)
                list.push_back (&f);
            list.push_back (nullptr);
            return tessaronFrameworkLv2uiDescriptor (0)->instantiate (self, pluginUri, bundle, write, controller, widget, list.data());
        };
        return d;
    }();
    return &descriptor;
}
