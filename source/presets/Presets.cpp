// SPDX-License-Identifier: AGPL-3.0-or-later
// Preset numbers, names and the one loader that puts any preset into the
// machine: INIT, a factory rhythm or a user preset file.
#include "plugin/PluginProcessor.h"
#include "presets/KitPresets.h"
#include "presets/MakeVersion.h"
#include "presets/UserPresetFile.h"

#include <cmath>

using namespace tessaron;

// planPreset resets these parameters to their defaults and makeDocument saves them, so an ID added
// here joins both. Their order is also the order in which a load tells the host.
const juce::StringArray& TessaronAudioProcessor::soundParamIds()
{
    static const juce::StringArray ids {
        "level_AC", "level_BD", "level_SD", "level_LT", "level_MT", "level_HT", "level_RS", "level_CP",
        "level_CB", "level_CY", "level_OH", "level_CH", "bd_tone", "bd_decay", "sd_tone", "sd_snappy",
        "sd_tuning", "bd_tuning", "bd_boom", "cb_tuning", "lt_tuning", "mt_tuning", "ht_tuning", "cy_tone",
        "cy_decay", "oh_decay", "sw_LT", "sw_MT", "sw_HT", "sw_RS", "sw_CP", "tempo", "prescale"
    };
    return ids;
}

// Takes a value in the parameter's own units. An unknown ID is ignored, a non-finite value becomes
// the default, and the rest is clamped and snapped by legalValue before it is normalised for the
// host.
void TessaronAudioProcessor::setParameterByValue (const juce::String& id, float plainValue)
{
    if (auto* p = apvts.getParameter (id))
    {
        const float v = legalValue (*p, std::isfinite (plainValue) ? std::optional<double> (plainValue) : std::nullopt);
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (v));
        p->endChangeGesture();
    }
}

// Takes userPresetsLock, which is not recursive: code that already holds it must read userPresets
// directly, as planPreset and saveUserPreset do.
int TessaronAudioProcessor::numUserPresets() const
{
    const std::lock_guard<std::mutex> lock (userPresetsLock);
    return (int) userPresets.size();
}

// Number 0 is INIT, then come the factory rhythms, then the user presets, whose index 0 is number
// kNumFactoryPresets + 1. A number outside these ranges, or one whose entry has gone since a
// rescan, gives "INIT".
juce::String TessaronAudioProcessor::presetName (int number) const
{
    if (number >= 1 && number <= kNumFactoryPresets)
        return juce::String::fromUTF8 (vx::kitPresets[number - 1].name);
    if (number > kNumFactoryPresets)
    {
        const std::lock_guard<std::mutex> lock (userPresetsLock);
        const auto index = (size_t) (number - kNumFactoryPresets - 1);
        if (index < userPresets.size())
            return userPresets[index].name;
    }
    return "INIT";
}

void TessaronAudioProcessor::loadPreset (int number)
{
    // The patterns go into the hand-over's image, never straight into the
    // store the audio thread plays.
    auto& image = handover.beginWrite();
    const auto plan = planPreset (number, image);
    handOver (image, plan.values);
    finishLoad (number, plan.numUser);
}

// Must run after handOver: for a user preset the tempo is read back from the parameter, which
// holds the preset's value only once the plan has been applied.
void TessaronAudioProcessor::finishLoad (int number, int numUser)
{
    if (number != 0)
    {
        currentPreset.store (number < 0 ? 0 : std::min (number, kNumFactoryPresets + numUser));
        if (number <= kNumFactoryPresets && number >= 1)
            presetTempo.store (vx::kitPresets[number - 1].tempo);
        else if (number > kNumFactoryPresets)
            presetTempo.store (rawValue[bpTempo]->load());
    }
    else
    {
        currentPreset.store (0);
        presetTempo.store (120.0f);
    }
    mirroredTempo.store (0.0f);
}

// Changes neither the parameters nor the sequencer. It fills the image and returns the list of
// values, and handOver puts both into effect.
TessaronAudioProcessor::PresetPlan TessaronAudioProcessor::planPreset (int number, Handover::Image& image)
{
    // Every parameter the preset sets, with its final value, in the order the
    // host is told: the sound settings from their defaults, then the source's.
    PresetPlan plan;
    auto& values = plan.values;
    // Keeps one entry per ID. A later value replaces an earlier one in place, so tempo, first
    // entered at its default and then at the rhythm's tempo, reaches the host once, with the final
    // value.
    auto set = [this, &values] (const juce::String& id, std::optional<double> plain) {
        auto* p = apvts.getParameter (id);
        if (p == nullptr)
            return;
        const float v = legalValue (*p, plain);
        for (auto& [k, x] : values)
            if (k == id)
            {
                x = v;
                return;
            }
        values.emplace_back (id, v);
    };
    for (const auto& id : soundParamIds())
        if (auto* p = apvts.getParameter (id))
            set (id, p->convertFrom0to1 (p->getDefaultValue()));

    image.basicSlot = juce::jlimit (0, 11, sequencer.selectedBasic.load());
    image.fillSlot = juce::jlimit (12, 15, sequencer.selectedFill.load());
    auto& basicA = image.basic[0];
    auto& basicB = image.basic[1];
    auto& fillA = image.fill[0];
    auto& fillB = image.fill[1];
    // INIT, a number with no preset and a file that cannot be read all leave these patterns empty.
    for (auto* v : { &basicA, &basicB, &fillA, &fillB })
        v->clear();

    // The count and the entry are read under one hold of the lock: a rescan
    // in between could shorten the list under the index.
    int numUser = 0;
    juce::File userFile;
    {
        const std::lock_guard<std::mutex> lock (userPresetsLock);
        numUser = (int) userPresets.size();
        if (number > kNumFactoryPresets && number <= kNumFactoryPresets + numUser)
            userFile = userPresets[(size_t) (number - kNumFactoryPresets - 1)].file;
    }
    if (number >= 1 && number <= kNumFactoryPresets)
    {
        const auto& k = vx::kitPresets[number - 1];
        for (int r = 0; r < 12; ++r)
        {
            basicA.rows[r].store (k.rowsA[r]);
            basicB.rows[r].store (k.rowsB[r]);
            fillA.rows[r].store (k.rowsFill[r]);
            // A factory rhythm has a single fill-in, so both fill variations get the same rows.
            fillB.rows[r].store (k.rowsFill[r]);
        }
        basicA.last1.store (juce::jlimit (1, 16, (int) k.length));
        basicB.last1.store (juce::jlimit (1, 16, (int) k.length));
        fillA.last1.store (juce::jlimit (1, 16, (int) k.fillLength));
        fillB.last1.store (juce::jlimit (1, 16, (int) k.fillLength));

        set ("tempo", k.tempo);
        set ("prescale", (double) k.prescale);

        // Overrides come after tempo and prescale and so win over them. A text such as
        // "bd_tone=3;sw_RS=1" makes two calls of set; a piece without "=" is skipped.
        for (const auto& piece : juce::StringArray::fromTokens (juce::String::fromUTF8 (k.overrides), ";", ""))
            if (piece.containsChar ('='))
                set (piece.upToFirstOccurrenceOf ("=", false, false).trim(),
                     piece.fromFirstOccurrenceOf ("=", false, false).trim().getFloatValue());
    }
    else if (number > kNumFactoryPresets && number <= kNumFactoryPresets + numUser)
    {
        UserPresetFile::readInto (userFile, presetsRecallOutputs.load(), set, basicA, basicB, fillA, fillB);
    }

    std::uint32_t rowsA[12], rowsB[12];
    for (int r = 0; r < 12; ++r)
    {
        rowsA[r] = basicA.row (r);
        rowsB[r] = basicB.row (r);
    }
    for (int v = 0; v < 2; ++v)
    {
        // A version marked as written stays as it is. Otherwise the preset file's own version is
        // taken, and if there is none, one is derived from the basic rows filled in above.
        image.replacesVersion[v] = ! sequencer.versionWritten[v].load();
        if (! image.replacesVersion[v])
            continue;
        if (userFile != juce::File() && UserPresetFile::readVersion (userFile, v, image.versions[v]))
            continue;
        makeVersion (image.versions[v], rowsA, rowsB, number, v);
    }

    if (number != 0)
    {
        // Mode joins the plan only if it is not 0 already, which spares the host a change that is
        // none.
        if ((int) rawValue[bpMode]->load() != 0)
            set ("mode", 0.0);
    }
    else
    {
        set ("mode", 1.0);
        set ("instr", 1.0);
        set ("tempo", 120.0);
    }

    // What the block reads while the parameters are being written: each value
    // as the parameter will hold it.
    image.held.fill (false);
    for (const auto& [id, v] : values)
        if (const int i = blockParamIndex (id); i >= 0)
            if (auto* p = apvts.getParameter (id))
            {
                // setParameterByValue sends the normalised value, and the way there and back can
                // round it. The same round trip here gives the block the exact number the
                // parameter will return.
                image.values[(size_t) i] = p->convertFrom0to1 (p->convertTo0to1 (v));
                image.held[(size_t) i] = true;
            }
    plan.numUser = numUser;
    return plan;
}

// The order matters: the image is published before the first parameter moves and finished after
// the last, so its held values cover the time in which only some parameters have been written.
void TessaronAudioProcessor::handOver (Handover::Image& image, const std::vector<std::pair<juce::String, float>>& values)
{
    handover.publish (sequencer);
    for (const auto& [id, v] : values)
        setParameterByValue (id, v);
    handover.finish();
}
