// SPDX-License-Identifier: AGPL-3.0-or-later
// The saved state: the parameter tree as XML, with the pattern store as a
// base64 blob and the instance's options as attributes of the root.
#include "PluginProcessor.h"
#include "SafeXml.h"

using namespace tessaron;

namespace
{
constexpr std::uint32_t kLayout1 = 0x56780001u;
constexpr std::uint32_t kLayout2 = 0x56780002u;
constexpr size_t kRecord = vx::Variation::kRecordSize;
constexpr size_t kBlobSize = 4 + 32 * kRecord + 2 * (kRecord + 1);
static_assert (kBlobSize == 1740, "saved songs depend on this layout");

void putWord (std::uint8_t* p, std::uint32_t w)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (std::uint8_t) (w >> (8 * i));
}

// The blob is 1740 bytes (1636 in layout 1); a size prefix beyond this is
// damage, and the decoder would allocate whatever the prefix asks for.
constexpr size_t kMaxBlobText = 4096;
} // namespace

float TessaronAudioProcessor::legalValue (const juce::RangedAudioParameter& p, std::optional<double> plain)
{
    if (! plain.has_value())
        return p.convertFrom0to1 (p.getDefaultValue());
    const auto& range = p.getNormalisableRange();
    const double v = juce::jlimit ((double) range.start, (double) range.end, *plain);
    return range.snapToLegalValue ((float) v);
}

void TessaronAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Nothing may be thrown into the host; without memory there is no state.
    try
    {
        writeState (destData);
    }
    catch (...)
    {
        destData.reset();
    }
}

void TessaronAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    try
    {
        if (data != nullptr && sizeInBytes > 0)
            readState (data, (size_t) sizeInBytes);
    }
    catch (...)
    {
    }
}

void TessaronAudioProcessor::writeState (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();

    std::uint8_t blob[kBlobSize] {};
    putWord (blob, kLayout2);
    size_t at = 4;
    for (int slot = 0; slot < vx::Sequencer::kNumSlots; ++slot)
        for (int v = 0; v < 2; ++v, at += kRecord)
            sequencer.patterns[slot][v].writeRecord (blob + at);
    for (int v = 0; v < 2; ++v)
    {
        sequencer.versions[v].writeRecord (blob + at);
        at += kRecord;
        blob[at++] = sequencer.versionWritten[v].load() ? 1 : 0;
    }
    jassert (at == kBlobSize);

    state.setProperty ("patterns", juce::MemoryBlock (blob, kBlobSize).toBase64Encoding(), nullptr);
    state.setProperty ("presetsRecallOutputs", presetsRecallOutputs.load(), nullptr);
    state.setProperty ("dawSync", dawSync.load(), nullptr);
    if (midiControl.load()) // absent, as in songs saved before it existed, means off
        state.setProperty ("midiControl", true, nullptr);
    state.setProperty ("presetTempo", (double) presetTempo.load(), nullptr);
    state.setProperty ("selectedBasic", (int) sequencer.selectedBasic.load(), nullptr);
    state.setProperty ("selectedFill", (int) sequencer.selectedFill.load(), nullptr);
    state.setProperty ("editorScale", (int) editorScale.load(), nullptr);
    state.setProperty ("presetName", presetName (currentPreset.load()), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TessaronAudioProcessor::readState (const void* data, size_t size)
{
    // The framework's frame, read by our own checks before its XML reader sees it.
    const auto xml = SafeXml::parseStateFrame (data, size);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("Tessaron"))
        return;

    // The tree takes each parameter's "value" as it stands (the tree matches
    // children by "id", whatever their tag): write back a finite value inside
    // the range, so that nothing else reaches a parameter and the next save
    // writes what the parameter holds.
    for (auto* child : xml->getChildIterator())
        if (child->hasAttribute ("value"))
            if (auto* p = apvts.getParameter (child->getStringAttribute ("id")))
                child->setAttribute ("value", (double) legalValue (*p, SafeXml::parseNumber (child->getStringAttribute ("value"))));

    // A song saved before a parameter existed restores it at its default, not
    // at whatever this instance held.
    for (auto* param : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
        {
            bool present = false;
            for (auto* child : xml->getChildIterator())
                present = present || child->getStringAttribute ("id") == ranged->getParameterID();
            if (! present)
            {
                auto* child = xml->createNewChildElement ("PARAM");
                child->setAttribute ("id", ranged->getParameterID());
                child->setAttribute ("value", (double) ranged->convertFrom0to1 (ranged->getDefaultValue()));
            }
        }

    // The tree takes the saved tag as the state type; keep ours so that the
    // next save writes "Tessaron" whatever letter case an older song used.
    xml->setTagName ("Tessaron");
    apvts.replaceState (juce::ValueTree::fromXml (*xml));

    if (xml->hasAttribute ("patterns"))
    {
        const auto text = xml->getStringAttribute ("patterns");
        juce::MemoryBlock blob;
        if (SafeXml::base64Size (text, kMaxBlobText).has_value() && blob.fromBase64Encoding (text))
        {
            const auto* bytes = static_cast<const std::uint8_t*> (blob.getData());
            const size_t size = blob.getSize();
            std::uint32_t word = 0;
            if (size >= 4)
                word = (std::uint32_t) bytes[0] | (std::uint32_t) bytes[1] << 8
                     | (std::uint32_t) bytes[2] << 16 | (std::uint32_t) bytes[3] << 24;
            if (word == kLayout1 || word == kLayout2)
            {
                size_t at = 4;
                auto readRecord = [&] (vx::Variation& v)
                {
                    const size_t left = at < size ? size - at : 0;
                    v.readRecord (left > 0 ? bytes + at : nullptr, left);
                    at += kRecord;
                };
                for (int slot = 0; slot < vx::Sequencer::kNumSlots; ++slot)
                    for (int v = 0; v < 2; ++v)
                        readRecord (sequencer.patterns[slot][v]);
                for (int v = 0; v < 2; ++v)
                {
                    if (word == kLayout2)
                    {
                        readRecord (sequencer.versions[v]);
                        sequencer.versionWritten[v].store (at < size && bytes[at] != 0);
                        ++at;
                    }
                    else
                    {
                        sequencer.versions[v].clear();
                        sequencer.versionWritten[v].store (false);
                    }
                }
            }
        }
    }

    presetsRecallOutputs.store (xml->getBoolAttribute ("presetsRecallOutputs", false));
    dawSync.store (xml->getBoolAttribute ("dawSync", false));
    setMidiControl (xml->getBoolAttribute ("midiControl", false));
    mappedParamsRestored.store (true); // the mapped parameters' values are no program change
    const float tempoNow = rawValue[bpTempo]->load();
    float tempo = tempoNow;
    if (xml->hasAttribute ("presetTempo"))
        if (auto* p = apvts.getParameter ("tempo"))
        {
            const auto saved = SafeXml::parseNumber (xml->getStringAttribute ("presetTempo"));
            tempo = saved.has_value() ? legalValue (*p, saved) : tempoNow;
        }
    presetTempo.store (tempo);
    mirroredTempo.store (0.0f);
    sequencer.selectedBasic.store (juce::jlimit (0, 11, xml->getIntAttribute ("selectedBasic", 0)));
    sequencer.selectedFill.store (juce::jlimit (12, 15, xml->getIntAttribute ("selectedFill", 12)));
    editorScale.store (juce::jlimit (40, 150, xml->getIntAttribute ("editorScale", 75)));

    const auto saved = xml->getStringAttribute ("presetName", "INIT");
    int found = 0;
    const int last = kNumFactoryPresets + numUserPresets();
    for (int i = 0; i <= last; ++i)
        if (presetName (i) == saved)
        {
            found = i;
            break;
        }
    currentPreset.store (found);
}
