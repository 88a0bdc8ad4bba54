// SPDX-License-Identifier: AGPL-3.0-or-later
// The user preset reader: the input as a preset file in the presets folder,
// loaded as the menu loads it. Then saving what was loaded, loading that and
// saving again must write the same file.
#include "FuzzSupport.h"
#include "plugin/SafeXml.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = fuzz::processor();
    const auto folder = TessaronAudioProcessor::presetsFolder();
    static const bool made = folder.createDirectory().wasOk();
    if (! made)
        fuzz::broken ("cannot make the presets folder");
    const auto input = folder.getChildFile ("A-input.vxpreset");
    if (! input.replaceWithData (data, size))
        fuzz::broken ("cannot write the input");
    p.refreshUserPresets();

    auto numberOf = [&p] (const juce::String& name)
    {
        for (int i = 0; i < p.numUserPresets(); ++i)
            if (p.presetName (401 + i) == name)
                return 401 + i;
        return -1;
    };
    for (int v = 0; v < 2; ++v)
        p.sequencer.versionWritten[v].store (false);
    p.loadPreset (numberOf ("A-input"));
    fuzz::checkParameters (p);
    fuzz::checkPatterns (p);

    // A file the checks in front of the XML reader refuse loads as an empty
    // rhythm with default sounds, whose round trip is checked already.
    if (! tessaron::SafeXml::isAcceptable (reinterpret_cast<const char*> (data), size,
                                           { tessaron::SafeXml::kMaxPresetFileBytes }))
        return 0;

    if (! p.saveUserPreset ("B-again"))
        fuzz::broken ("cannot save");
    const auto again = folder.getChildFile ("B-again.vxpreset");
    const auto first = again.loadFileAsString();
    p.loadPreset (numberOf ("B-again"));
    fuzz::checkParameters (p);
    if (! p.saveUserPreset ("B-again"))
        fuzz::broken ("cannot save");
    const auto second = again.loadFileAsString();
    if (first != second)
        fuzz::broken ("load-save of a preset is not a fixed point:", first + "\n  then\n" + second);
    return 0;
}
