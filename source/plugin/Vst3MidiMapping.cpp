// SPDX-License-Identifier: AGPL-3.0-or-later
// Built into the VST3 module only. A VST3 host hands a plug-in no program
// change or controller as MIDI; it asks the plug-in's MIDI mapping which
// parameter each one should move. Ours points Bank Select (CC 0 and 32) and
// program change at three parameters of their own, which MIDI control reads;
// every other controller stays unmapped.
#include "plugin/PluginProcessor.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

// The framework's VST3 client numbers parameters this way unless told otherwise.
#ifndef JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS
 #define JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS 1
#endif

namespace
{
using namespace Steinberg;

class MidiMapping final : public juce::VST3ClientExtensions, public Vst::IMidiMapping
{
public:
    // Offered by the controller and, since some hosts ask before the two
    // halves are connected (when the controller has no processor yet), by
    // the component too.
    int32_t queryIEditController (const TUID iid, void** obj) override { return queryInterface (iid, obj); }
    int32_t queryIAudioProcessor (const TUID iid, void** obj) override { return queryInterface (iid, obj); }

    tresult PLUGIN_API getMidiControllerAssignment (int32 busIndex, int16, Vst::CtrlNumber controller,
                                                    Vst::ParamID& id) override
    {
        const char* target = controller == 0                        ? "midi_bank_msb"
                           : controller == 32                       ? "midi_bank_lsb"
                           : controller == Vst::kCtrlProgramChange  ? "midi_program"
                                                                    : nullptr;
        if (busIndex != 0 || target == nullptr)
            return kResultFalse;
        id = juce::VST3ClientExtensions::convertJuceParameterId (target, JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS);
        return kResultTrue;
    }

    // One object for the module's lifetime, so its counts need not move.
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IMidiMapping::iid))
        {
            *obj = static_cast<Vst::IMidiMapping*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

MidiMapping mapping;
const bool registered = (tessaron::vst3Extensions = &mapping, true);
} // namespace
