// SPDX-License-Identifier: AGPL-3.0-or-later
#include "UserPresetFile.h"

#include "plugin/PluginProcessor.h"
#include "plugin/SafeXml.h"

namespace tessaron::UserPresetFile
{
namespace
{
// A field without a value becomes an empty string, so writePattern still writes its attribute.
juce::String attr (const std::optional<std::string>& s) { return s ? juce::String::fromUTF8 (s->c_str()) : juce::String(); }

// Keeps a missing attribute (nullopt) apart from one that is present but empty.
std::optional<std::string> attr (const juce::XmlElement& e, const char* name)
{
    if (! e.hasAttribute (name))
        return std::nullopt;
    return e.getStringAttribute (name).toStdString();
}

// The fields are filled by position and all have the same type, so the compiler would not notice
// two of them swapped.
vx::Variation::TextForm textOf (const juce::XmlElement& e)
{
    return { attr (e, vx::Variation::kAttrRows), attr (e, vx::Variation::kAttrLast1),
             attr (e, vx::Variation::kAttrLast2), attr (e, vx::Variation::kAttrPart2) };
}

// A PARAM without a "value" attribute passes 0, not nullopt. With the setter from planPreset it
// therefore ends at the legal value nearest 0, not at the default.
void setFromParam (const ParamSetter& set, const juce::XmlElement& param)
{
    // Read with our own number parser (the framework's overflows on huge
    // exponents); a value that is not a finite number sets the default.
    const auto value = param.hasAttribute ("value") ? SafeXml::parseNumber (param.getStringAttribute ("value"))
                                                    : std::optional<double> (0.0);
    set (param.getStringAttribute ("id"), value);
}
} // namespace

void writePattern (juce::XmlElement& element, const vx::Variation& v)
{
    const auto t = v.toText();
    element.setAttribute (vx::Variation::kAttrRows, attr (t.rows));
    element.setAttribute (vx::Variation::kAttrLast1, attr (t.last1));
    element.setAttribute (vx::Variation::kAttrLast2, attr (t.last2));
    element.setAttribute (vx::Variation::kAttrPart2, attr (t.part2));
}

void readPattern (const juce::XmlElement& element, vx::Variation& v)
{
    v.fromText (textOf (element));
}

// The file is parsed before anything is set. Routing comes after the root's own parameters, so
// with planPreset's setter an ID found in both places takes the routing value.
void readInto (const juce::File& file, bool recallOutputs, const ParamSetter& set, vx::Variation& basicA,
               vx::Variation& basicB, vx::Variation& fillA, vx::Variation& fillB)
{
    const auto root = SafeXml::parseFile (file);
    if (root == nullptr)
        return;

    for (auto* c : root->getChildIterator())
        if (c->hasTagName ("PARAM"))
            setFromParam (set, *c);

    if (recallOutputs)
        if (auto* routing = root->getChildByName ("ROUTING"))
            for (auto* c : routing->getChildIterator())
                if (c->hasTagName ("PARAM"))
                    setFromParam (set, *c);

    const std::pair<const char*, vx::Variation*> patterns[] = {
        { "A", &basicA }, { "B", &basicB }, { "FILL_A", &fillA }, { "FILL_B", &fillB }
    };
    // A pattern missing from the file leaves its variation as the caller prepared it; planPreset
    // has cleared all four.
    for (auto& [tag, target] : patterns)
        if (auto* e = root->getChildByName (tag))
            readPattern (*e, *target);
}

// Each call parses the file again, apart from readInto, so one preset load can read the same file
// three times.
bool readVersion (const juce::File& file, int index, vx::Variation& version)
{
    const auto root = SafeXml::parseFile (file);
    if (root == nullptr)
        return false;
    const auto* e = root->getChildByName (index == 0 ? "VER1" : "VER2");
    if (e == nullptr)
        return false;
    version.fromVersionText (textOf (*e));
    return true;
}

// For "Funk.vxpreset" this gives a name like ".Funk.vxpreset.1a2b3c4d.tmp", which the "*.vxpreset"
// search does not match. The random part keeps two saves of one preset from sharing a temporary
// file.
juce::File temporaryFor (const juce::File& target)
{
    // Hidden and with an extension of its own, so that no scan (of this
    // instance or of another saving into the same folder) lists it as a preset.
    return target.getParentDirectory().getChildFile (
        "." + target.getFileName() + "." + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + ".tmp");
}

bool writeDocument (const juce::XmlElement& doc, const juce::File& target)
{
    // The text goes to a temporary file beside the target that then replaces
    // it, so a crash or a full disk never leaves half a preset. (The
    // framework's own writeTo names its temporary "<name>_temp<hex>.vxpreset",
    // which a scan in the meantime would take for a preset.)
    juce::TemporaryFile temp (target, temporaryFor (target));
    {
        // The inner scope closes the stream before the target is replaced, since Windows can
        // refuse to move a file that is still open. On an early return the target is untouched and
        // TemporaryFile deletes its file.
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return false;
        doc.writeTo (out, {});
        // Buffered text may fail only when it reaches the disk, so the status is checked after the
        // flush.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

std::unique_ptr<juce::XmlElement> makeDocument (const TessaronAudioProcessor& proc, const juce::String& name)
{
    auto root = std::make_unique<juce::XmlElement> ("TessaronPreset");
    root->setAttribute ("name", name);

    auto addParam = [&proc] (juce::XmlElement& parent, const juce::String& id)
    {
        // The raw value is in the parameter's own units, as legalValue expects on loading. An ID
        // the tree does not know is left out.
        if (auto* value = proc.apvts.getRawParameterValue (id))
        {
            auto* e = parent.createNewChildElement ("PARAM");
            e->setAttribute ("id", id);
            e->setAttribute ("value", (double) value->load()); // the framework's shortest exact double text
        }
    };

    // Routing is saved in every document; whether it is used is decided at loading, by
    // recallOutputs.
    auto* routing = root->createNewChildElement ("ROUTING");
    for (int g = 0; g < kNumGroups; ++g)
    {
        addParam (*routing, outParamId (g));
        addParam (*routing, muteParamId (g));
    }
    for (const auto& id : TessaronAudioProcessor::soundParamIds())
        addParam (*root, id);

    const auto& seq = proc.sequencer;
    // The same limits as in planPreset: a preset holds just the selected basic slot and fill slot,
    // and loading puts them into whichever slots are selected then.
    const int basic = juce::jlimit (0, 11, seq.selectedBasic.load());
    const int fill = juce::jlimit (12, 15, seq.selectedFill.load());
    writePattern (*root->createNewChildElement ("A"), seq.patterns[basic][0]);
    writePattern (*root->createNewChildElement ("B"), seq.patterns[basic][1]);
    writePattern (*root->createNewChildElement ("FILL_A"), seq.patterns[fill][0]);
    writePattern (*root->createNewChildElement ("FILL_B"), seq.patterns[fill][1]);
    writePattern (*root->createNewChildElement ("VER1"), seq.versions[0]);
    writePattern (*root->createNewChildElement ("VER2"), seq.versions[1]);
    return root;
}
} // namespace tessaron::UserPresetFile

using namespace tessaron;

juce::File TessaronAudioProcessor::presetsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Quillfield").getChildFile ("Tessaron").getChildFile ("Presets");
}

// The disk is searched before the lock is taken, so presetName and the other readers wait only for
// the swap. The sorted position gives a preset its number, so a new "Alpha" moves "Beta" up by
// one; the saved state therefore finds its preset by name.
void TessaronAudioProcessor::refreshUserPresets()
{
    std::vector<UserPreset> list;
    const auto folder = presetsFolder();
    if (folder.isDirectory())
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.vxpreset"))
            list.push_back ({ f.getFileNameWithoutExtension(), f });
    std::sort (list.begin(), list.end(),
               [] (const UserPreset& a, const UserPreset& b) { return a.name.compareIgnoreCase (b.name) < 0; });

    const std::lock_guard<std::mutex> lock (userPresetsLock);
    userPresets.swap (list);
    userPresetCount.store ((int) userPresets.size());
}

bool TessaronAudioProcessor::saveUserPreset (const juce::String& rawName)
{
    // The cleaned name serves as both the file name and the document's name. A name of 70
    // characters is cut to 60, and one of spaces alone ends up empty and is refused.
    const auto name = juce::File::createLegalFileName (rawName.trim()).substring (0, 60);
    if (name.isEmpty())
        return false;

    const auto folder = presetsFolder();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    const auto doc = UserPresetFile::makeDocument (*this, name);
    const auto file = folder.getChildFile (name + ".vxpreset");
    // A failed write returns before the list or the current preset changes. A successful one
    // replaces a file of the same name.
    if (! UserPresetFile::writeDocument (*doc, file))
        return false;

    // Refreshing takes the lock itself, so it must come before the lock below or it would
    // deadlock. It also sorts the new file into place, which is why the number is looked up
    // afterwards.
    refreshUserPresets();
    const std::lock_guard<std::mutex> lock (userPresetsLock);
    for (size_t i = 0; i < userPresets.size(); ++i)
        if (userPresets[i].name == name)
            currentPreset.store (kNumFactoryPresets + 1 + (int) i);
    return true;
}
