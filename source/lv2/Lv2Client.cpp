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

namespace
{
using namespace juce;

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

    // The running instance below works on the atom ports by these numbers.
    for (const auto& [index, symbol] : { std::pair { kAtomInputPort, "in" }, std::pair { kAtomOutputPort, "out" } })
    {
        const auto port = "\t\tlv2:index " + String (index) + " ;\n\t\tlv2:symbol \"" + symbol + "\" ;\n";
        edits.push_back ({ "dsp", port, port, 1 });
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

// LV2 hosts send the transport (time:Position) when it changes, not in every
// block, and leave the plug-in to carry it on; the framework's client hands
// the processor a transport only in blocks that bring one, so DAW sync would
// stop one block after the host starts. Each instance therefore keeps the last
// position it was sent and, in a block without one while the transport rolls,
// puts the position carried on to the block's start in front of the host's
// events. After the block it drops the MIDI that the framework echoes into the
// atom output. Everything else goes to the framework's instance unchanged.
class Instance
{
public:
    Instance (LV2_Handle frameworkInstance, double rate, const LV2_URID_Map& map)
        : framework (frameworkInstance), sampleRate (rate)
    {
        const auto id = [&map] (const char* uri) { return map.map (map.handle, uri); };
        atomSequence = id (LV2_ATOM__Sequence);
        atomObject = id (LV2_ATOM__Object);
        atomBlank = id (LV2_ATOM__Blank);
        timePosition = id (LV2_TIME__Position);
        timeFrame = id (LV2_TIME__frame);
        timeSpeed = id (LV2_TIME__speed);
        timeBeat = id (LV2_TIME__beat);
        timeBar = id (LV2_TIME__bar);
        timeBeatUnit = id (LV2_TIME__beatUnit);
        timeBeatsPerBar = id (LV2_TIME__beatsPerBar);
        timeBeatsPerMinute = id (LV2_TIME__beatsPerMinute);
        midiEvent = id (LV2_MIDI__MidiEvent);
        lv2_atom_forge_init (&forge, const_cast<LV2_URID_Map*> (&map));
        parser = std::make_unique<lv2_shared::NumericAtomParser> (map);
    }

    LV2_Handle framework;

    void connect (uint32_t port, void* data)
    {
        if (port == kAtomInputPort)
            hostInput = static_cast<const LV2_Atom_Sequence*> (data);
        else
            frameworkDescriptor()->connect_port (framework, port, data);
        if (port == kAtomOutputPort)
            hostOutput = static_cast<LV2_Atom_Sequence*> (data);
    }

    void run (uint32_t numSamples)
    {
        const LV2_Atom_Sequence* input = hostInput;
        int64_t positionFrame = -1;
        if (hostInput != nullptr && hostInput->atom.type == atomSequence)
        {
            LV2_ATOM_SEQUENCE_FOREACH (hostInput, ev)
                if (readPosition (ev->body))
                    positionFrame = ev->time.frames;
        }
        if (positionFrame < 0 && known && speed != 0.0 && hostInput != nullptr && hostInput->atom.type == atomSequence)
        {
            if (const auto* withPosition = prependPosition (*hostInput))
                input = withPosition;
            positionFrame = 0;
        }
        frameworkDescriptor()->connect_port (framework, kAtomInputPort, const_cast<LV2_Atom_Sequence*> (input));
        frameworkDescriptor()->run (framework, numSamples);
        removeMidi (hostOutput);

        // Carried on to the start of the next block.
        if (known && positionFrame >= 0)
        {
            const double samples = (double) numSamples - (double) positionFrame;
            beat += speed * samples * bpm / 60.0 / sampleRate;
            frame += (int64_t) std::llround (speed * samples);
        }
    }

private:
    static const LV2_Descriptor* frameworkDescriptor() { return tessaronFrameworkLv2Descriptor (0); }

    // Drops the MIDI events from the output sequence in place, keeping the
    // rest (parameter changes, state changes) in order.
    void removeMidi (LV2_Atom_Sequence* seq) const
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
            if (ev->body.type != midiEvent)
            {
                if (to != from)
                    std::memmove (to, from, size);
                to += size;
            }
            ev = next;
        }
        const auto kept = (uint32_t) (to - start);
        seq->atom.size = kept;
    }

    // Takes in a time:Position; false for any other atom.
    bool readPosition (const LV2_Atom& body)
    {
        if ((body.type != atomObject && body.type != atomBlank)
            || reinterpret_cast<const LV2_Atom_Object&> (body).body.otype != timePosition)
            return false;
        const LV2_Atom *f = nullptr, *sp = nullptr, *b = nullptr, *bu = nullptr, *bpb = nullptr, *bpmAtom = nullptr;
        LV2_Atom_Object_Query query[] { { timeFrame, &f }, { timeSpeed, &sp }, { timeBeat, &b }, { timeBeatUnit, &bu },
                                        { timeBeatsPerBar, &bpb }, { timeBeatsPerMinute, &bpmAtom }, LV2_ATOM_OBJECT_QUERY_END };
        lv2_atom_object_query (reinterpret_cast<const LV2_Atom_Object*> (&body), query);
        // A host may leave out what did not change; what it sends is taken in.
        // The position is carried on once speed, beat and tempo are known.
        const auto take = [this] (auto& field, const LV2_Atom* atom, bool* seen)
        {
            if (const auto v = parser->parseNumericAtom<std::decay_t<decltype (field)>> (atom))
            {
                field = *v;
                if (seen != nullptr)
                    *seen = true;
            }
        };
        take (speed, sp, &haveSpeed);
        take (beat, b, &haveBeat);
        take (bpm, bpmAtom, &haveBpm);
        take (frame, f, nullptr);
        take (beatUnit, bu, nullptr);
        take (beatsPerBar, bpb, nullptr);
        known = haveSpeed && haveBeat && haveBpm;
        return true;
    }

    // The host's events behind a position at frame 0, in this instance's own
    // buffer; nullptr (the host's events alone) if they do not fit.
    const LV2_Atom_Sequence* prependPosition (const LV2_Atom_Sequence& events)
    {
        const auto bytes = sizeof (uint64_t) * ownInput.size();
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (ownInput.data()), bytes);
        LV2_Atom_Forge_Frame seq, obj;
        if (lv2_atom_forge_sequence_head (&forge, &seq, 0) == 0)
            return nullptr;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &obj, 0, timePosition);
        lv2_atom_forge_key (&forge, timeFrame);
        lv2_atom_forge_long (&forge, frame);
        lv2_atom_forge_key (&forge, timeSpeed);
        lv2_atom_forge_float (&forge, (float) speed);
        lv2_atom_forge_key (&forge, timeBeat);
        lv2_atom_forge_double (&forge, beat);
        lv2_atom_forge_key (&forge, timeBar);
        lv2_atom_forge_long (&forge, (int64_t) std::floor (beat / std::max (1.0f, beatsPerBar)));
        lv2_atom_forge_key (&forge, timeBeatUnit);
        lv2_atom_forge_int (&forge, beatUnit);
        lv2_atom_forge_key (&forge, timeBeatsPerBar);
        lv2_atom_forge_float (&forge, beatsPerBar);
        lv2_atom_forge_key (&forge, timeBeatsPerMinute);
        lv2_atom_forge_float (&forge, (float) bpm);
        lv2_atom_forge_pop (&forge, &obj);
        LV2_ATOM_SEQUENCE_FOREACH (&events, ev)
        {
            if (lv2_atom_forge_frame_time (&forge, ev->time.frames) == 0
                || lv2_atom_forge_write (&forge, &ev->body, (uint32_t) sizeof (LV2_Atom) + ev->body.size) == 0)
                return nullptr;
            lv2_atom_forge_pad (&forge, sizeof (LV2_Atom) + ev->body.size);
        }
        lv2_atom_forge_pop (&forge, &seq);
        return reinterpret_cast<const LV2_Atom_Sequence*> (ownInput.data());
    }

    const double sampleRate;
    const LV2_Atom_Sequence* hostInput = nullptr;
    LV2_Atom_Sequence* hostOutput = nullptr;
    std::vector<uint64_t> ownInput = std::vector<uint64_t> (16384); // 128 KiB, allocated with the instance
    LV2_Atom_Forge forge {};
    std::unique_ptr<lv2_shared::NumericAtomParser> parser;
    bool known = false, haveSpeed = false, haveBeat = false, haveBpm = false;
    double speed = 0.0, beat = 0.0, bpm = 120.0;
    int64_t frame = 0;
    int32_t beatUnit = 4;
    float beatsPerBar = 4.0f;
    LV2_URID atomSequence = 0, atomObject = 0, atomBlank = 0, timePosition = 0, timeFrame = 0, timeSpeed = 0, timeBeat = 0,
             timeBar = 0, timeBeatUnit = 0, timeBeatsPerBar = 0, timeBeatsPerMinute = 0, midiEvent = 0;
};

Instance* of (LV2_Handle h) { return static_cast<Instance*> (h); }

// The framework's state interface, handed the framework's own instance.
const LV2_State_Interface* stateInterface()
{
    static const LV2_State_Interface iface {
        [] (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t flags, const LV2_Feature* const* features)
        {
            const auto* inner = static_cast<const LV2_State_Interface*> (tessaronFrameworkLv2Descriptor (0)->extension_data (LV2_STATE__interface));
            return inner->save (of (h)->framework, store, handle, flags, features);
        },
        [] (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t flags, const LV2_Feature* const* features)
        {
            const auto* inner = static_cast<const LV2_State_Interface*> (tessaronFrameworkLv2Descriptor (0)->extension_data (LV2_STATE__interface));
            return inner->restore (of (h)->framework, retrieve, handle, flags, features);
        } };
    return &iface;
}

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
            const auto* map = lv2_client::findMatchingFeatureData<const LV2_URID_Map*> (features, LV2_URID__map);
            auto* inner = tessaronFrameworkLv2Descriptor (0)->instantiate (self, rate, bundle, features);
            if (inner == nullptr)
                return nullptr;
            if (map == nullptr) // every later call treats the handle as ours: refuse rather than hand back the framework's
            {
                tessaronFrameworkLv2Descriptor (0)->cleanup (inner);
                return nullptr;
            }
            return new Instance (inner, rate, *map);
        };
        d.connect_port = [] (LV2_Handle h, uint32_t port, void* data) { of (h)->connect (port, data); };
        d.activate = [] (LV2_Handle h) { tessaronFrameworkLv2Descriptor (0)->activate (of (h)->framework); };
        d.run = [] (LV2_Handle h, uint32_t n) { of (h)->run (n); };
        d.deactivate = [] (LV2_Handle h) { tessaronFrameworkLv2Descriptor (0)->deactivate (of (h)->framework); };
        d.cleanup = [] (LV2_Handle h)
        {
            tessaronFrameworkLv2Descriptor (0)->cleanup (of (h)->framework);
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
