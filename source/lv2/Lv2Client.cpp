// The LV2 plug-in: the framework's LV2 client around the same processor as
// the VST3 module. Everything a host runs (instantiation, ports, parameters,
// state, the editor) is the framework's own. One thing stands in front of the
// framework's entry point: when the build has the module write its Turtle
// description (through the framework's manifest helper), the description is
// finished here: the audio ports are named after the outputs they carry
// ("Main L", "Bass Drum R", ...) instead of "Audio Out 1" to "Audio Out 22",
// and the few statements of the framework's Turtle that the LV2 schemas reject
// are corrected, so that the bundle validates.

#undef JucePlugin_Build_LV2
#define JucePlugin_Build_LV2 1

// The framework's descriptor function is renamed here so that the module's
// exported one, below, can stand in front of it.
#define lv2_descriptor tessaronFrameworkLv2Descriptor
#include <juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp>
#undef lv2_descriptor

namespace
{
using namespace juce;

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
        d.extension_data = extensionData;
        return d;
    }();
    return &descriptor;
}
