// SPDX-License-Identifier: AGPL-3.0-or-later
#include "UserPresetFile.h"

#include "plugin/PluginProcessor.h"

namespace tessaron::UserPresetFile
{
namespace
{
juce::String attr (const std::optional<std::string>& s) { return s ? juce::String::fromUTF8 (s->c_str()) : juce::String(); }

std::optional<std::string> attr (const juce::XmlElement& e, const char* name)
{
    if (! e.hasAttribute (name))
        return std::nullopt;
    return e.getStringAttribute (name).toStdString();
}

vx::Variation::TextForm textOf (const juce::XmlElement& e)
{
    return { attr (e, vx::Variation::kAttrRows), attr (e, vx::Variation::kAttrLast1),
             attr (e, vx::Variation::kAttrLast2), attr (e, vx::Variation::kAttrPart2) };
}

void setFromParam (TessaronAudioProcessor& proc, const juce::XmlElement& param)
{
    proc.setParameterByValue (param.getStringAttribute ("id"), (float) param.getDoubleAttribute ("value", 0.0));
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

void readInto (TessaronAudioProcessor& proc, const juce::File& file, vx::Variation& basicA, vx::Variation& basicB,
               vx::Variation& fillA, vx::Variation& fillB)
{
    const auto root = juce::parseXML (file);
    if (root == nullptr)
        return;

    for (auto* c : root->getChildIterator())
        if (c->hasTagName ("PARAM"))
            setFromParam (proc, *c);

    if (proc.presetsRecallOutputs.load())
        if (auto* routing = root->getChildByName ("ROUTING"))
            for (auto* c : routing->getChildIterator())
                if (c->hasTagName ("PARAM"))
                    setFromParam (proc, *c);

    const std::pair<const char*, vx::Variation*> patterns[] = {
        { "A", &basicA }, { "B", &basicB }, { "FILL_A", &fillA }, { "FILL_B", &fillB }
    };
    for (auto& [tag, target] : patterns)
        if (auto* e = root->getChildByName (tag))
            readPattern (*e, *target);
}

bool readVersion (const juce::File& file, int index, vx::Variation& version)
{
    const auto root = juce::parseXML (file);
    if (root == nullptr)
        return false;
    const auto* e = root->getChildByName (index == 0 ? "VER1" : "VER2");
    if (e == nullptr)
        return false;
    version.fromVersionText (textOf (*e));
    return true;
}

std::unique_ptr<juce::XmlElement> makeDocument (const TessaronAudioProcessor& proc, const juce::String& name)
{
    auto root = std::make_unique<juce::XmlElement> ("TessaronPreset");
    root->setAttribute ("name", name);

    auto addParam = [&proc] (juce::XmlElement& parent, const juce::String& id)
    {
        if (auto* value = proc.apvts.getRawParameterValue (id))
        {
            auto* e = parent.createNewChildElement ("PARAM");
            e->setAttribute ("id", id);
            e->setAttribute ("value", (double) value->load()); // the framework's shortest exact double text
        }
    };

    auto* routing = root->createNewChildElement ("ROUTING");
    for (int g = 0; g < kNumGroups; ++g)
    {
        addParam (*routing, outParamId (g));
        addParam (*routing, muteParamId (g));
    }
    for (const auto& id : TessaronAudioProcessor::soundParamIds())
        addParam (*root, id);

    const auto& seq = proc.sequencer;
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
}

bool TessaronAudioProcessor::saveUserPreset (const juce::String& rawName)
{
    const auto name = juce::File::createLegalFileName (rawName.trim()).substring (0, 60);
    if (name.isEmpty())
        return false;

    const auto folder = presetsFolder();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    const auto doc = UserPresetFile::makeDocument (*this, name);
    const auto file = folder.getChildFile (name + ".vxpreset");
    // writeTo goes through a temporary file beside the target that then
    // replaces it, so a crash or a full disk never leaves half a preset.
    if (! doc->writeTo (file))
        return false;

    refreshUserPresets();
    const std::lock_guard<std::mutex> lock (userPresetsLock);
    for (size_t i = 0; i < userPresets.size(); ++i)
        if (userPresets[i].name == name)
            currentPreset.store (kNumFactoryPresets + 1 + (int) i);
    return true;
}
