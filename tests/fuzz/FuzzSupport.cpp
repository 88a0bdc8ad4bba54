// SPDX-License-Identifier: AGPL-3.0-or-later
#include "FuzzSupport.h"

#include <cmath>
#include <unistd.h>

namespace fuzz
{
// Builds the instance on the first call and hands back the same one afterwards. Neither static
// pointer is ever deleted, so state left by one input is still there for the next.
TessaronAudioProcessor& processor()
{
    static juce::ScopedJuceInitialiser_GUI* init = nullptr;
    static TessaronAudioProcessor* proc = nullptr;
    if (proc == nullptr)
    {
        // A writable array, because mkdtemp fills in the X's in place. HOME has to point there
        // before JUCE and the processor are constructed, or they could pick up the real user's
        // folders.
        char home[] = "/tmp/tessaron-fuzz-XXXXXX";
        if (::mkdtemp (home) == nullptr)
            broken ("cannot make a private home");
        ::setenv ("HOME", home, 1);
        ::unsetenv ("XDG_CONFIG_HOME");
        // JUCE's message manager has to exist before the processor is constructed.
        init = new juce::ScopedJuceInitialiser_GUI();
        proc = new TessaronAudioProcessor();
        proc->setRateAndBufferSizeDetails (48000.0, 64);
        proc->prepareToPlay (48000.0, 64);
    }
    return *proc;
}

void checkParameters (TessaronAudioProcessor& p)
{
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
        {
            // The raw value is in the parameter's own units, not normalised to 0..1, so it
            // compares directly with the range's ends.
            const float v = p.apvts.getRawParameterValue (ranged->paramID)->load();
            const auto& range = ranged->getNormalisableRange();
            // NaN compares false with both bounds, so only the isfinite test catches it.
            if (! std::isfinite (v) || v < range.start || v > range.end)
                broken ("parameter outside its range:", ranged->paramID + " = " + juce::String (v));
        }
    if (! std::isfinite (p.presetTempo.load()))
        broken ("preset tempo not finite");
    const int scale = p.editorScale.load();
    if (scale < 40 || scale > 150)
        broken ("editor scale", juce::String (scale));
}

void checkPatterns (TessaronAudioProcessor& p)
{
    auto check = [] (const vx::Variation& v, const char* what)
    {
        const int l1 = v.last1.load(), l2 = v.last2.load();
        if (l1 < 1 || l1 > 16 || l2 < 1 || l2 > 16)
            broken ("pattern length", juce::String (what) + " " + juce::String (l1) + "/" + juce::String (l2));
    };
    for (auto& slot : p.sequencer.patterns)
        for (auto& v : slot)
            check (v, "pattern");
    for (auto& v : p.sequencer.versions)
        check (v, "version");
    const int basic = p.sequencer.selectedBasic.load(), fill = p.sequencer.selectedFill.load();
    if (basic < 0 || basic > 11 || fill < 12 || fill > 15)
        broken ("selection", juce::String (basic) + "/" + juce::String (fill));
    const int current = p.currentPreset.load();
    // The upper bound is inclusive: with two user presets, kNumFactoryPresets + 2 still passes and
    // + 3 aborts.
    if (current < 0 || current > TessaronAudioProcessor::kNumFactoryPresets + p.numUserPresets())
        broken ("current preset", juce::String (current));
}

void checkSound (TessaronAudioProcessor& p)
{
    // Sized once, on the first call, to the 64 samples given to prepareToPlay. It isn't cleared
    // between calls, so each block starts with what the last one left.
    static juce::AudioBuffer<float> buf (p.getTotalNumOutputChannels(), 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 127), 0);
    midi.addEvent (juce::MidiMessage::noteOn (10, 38, (juce::uint8) 90), 5);
    midi.addEvent (juce::MidiMessage::noteOn (10, 46, (juce::uint8) 100), 9);
    p.processBlock (buf, midi);
    for (int c = 0; c < buf.getNumChannels(); ++c)
        for (int i = 0; i < buf.getNumSamples(); ++i)
            if (! std::isfinite (buf.getSample (c, i)))
                broken ("output not finite");
}

juce::MemoryBlock save (TessaronAudioProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation (m);
    return m;
}

// Leaves the processor restored from its own first save, with the parameters checked before the
// second save is taken.
void checkStateFixedPoint (TessaronAudioProcessor& p)
{
    const auto first = save (p);
    p.setStateInformation (first.getData(), (int) first.getSize());
    checkParameters (p);
    const auto second = save (p);
    // Drops 8 leading bytes and the last one, so 109 bytes give 100 of text; 9 or fewer give an
    // empty string, never a negative length.
    auto text = [] (const juce::MemoryBlock& m)
    { return m.getSize() > 9 ? juce::String::fromUTF8 (static_cast<const char*> (m.getData()) + 8, (int) m.getSize() - 9) : juce::String(); };
    // Both files must be written before broken, which doesn't return.
    if (first != second)
    {
        // Both saves beside the run, for comparing.
        juce::File::getCurrentWorkingDirectory().getChildFile ("fixed-point-first.xml").replaceWithText (text (first));
        juce::File::getCurrentWorkingDirectory().getChildFile ("fixed-point-second.xml").replaceWithText (text (second));
        broken ("restore-save is not a fixed point:", "fixed-point-first.xml and fixed-point-second.xml");
    }
}
} // namespace fuzz
