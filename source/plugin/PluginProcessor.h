// SPDX-License-Identifier: AGPL-3.0-or-later
// The plug-in's audio processor: parameters, kit, routing and the audio callback.
#pragma once

#include "Parameters.h"
#include "PresetHandover.h"
#include "engine/Kit.h"
#include "sequencer/Clock.h"

#include <array>
#include <atomic>
#include <mutex>
#include <vector>
#include <optional>

namespace tessaron
{
// Set by the VST3 module as it loads: what its processors answer for the
// host's MIDI mapping, one object for the module's lifetime (hosts may let go
// of it after the processor is gone). Null in every other format.
extern juce::VST3ClientExtensions* vst3Extensions;
} // namespace tessaron

class TessaronAudioProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    TessaronAudioProcessor();
    ~TessaronAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    // One trigger of the block: a MIDI note or a sequencer step.
    struct Ev
    {
        std::int32_t offset = 0;
        std::int32_t instrument = 0;
        bool accent = false;
        std::int32_t variant = -1; // -1: as the switch stands; 1: the alternate sound
    };
    static constexpr int kMaxEvents = 512;

    // Note map: instrument and variant for a MIDI note, or instrument 0 when unmapped.
    struct NoteTarget { int instrument; int variant; const char* name; };
    static NoteTarget noteTarget (int note);

    //==========================================================================
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout&) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    juce::VST3ClientExtensions* getVST3ClientExtensions() override { return tessaron::vst3Extensions; }
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Tessaron"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 2.5; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Tessaron"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    std::optional<juce::String> getNameForMidiNoteNumber (int note, int midiChannel) override;

    //==========================================================================
    // Presets (message thread). Numbers: 0 INIT, 1..400 the factory rhythms,
    // 401 and up the user presets in list order.
    struct UserPreset
    {
        juce::String name;
        juce::File file;
    };
    static constexpr int kNumFactoryPresets = 400;

    void loadPreset (int number);
    juce::String presetName (int number) const;
    static const juce::StringArray& soundParamIds();
    static juce::File presetsFolder();
    void refreshUserPresets();
    bool saveUserPreset (const juce::String& name);
    int numUserPresets() const;

    // Sets a parameter by its plain value inside a change gesture; unknown IDs are skipped.
    // A value that is not finite sets the default, others are clamped to the range.
    void setParameterByValue (const juce::String& id, float plainValue);

    // What a parameter takes for a plain value read from outside: the value
    // clamped to the range and snapped to its steps; nullopt (a number that
    // could not be read as finite) gives the default.
    static float legalValue (const juce::RangedAudioParameter&, std::optional<double> plain);

    //==========================================================================
    juce::AudioProcessorValueTreeState apvts;
    std::atomic<bool> presetsRecallOutputs { false };
    vx::Sequencer sequencer;
    // Rebuilt on the message thread only; the host may ask for preset names
    // (state save) on a thread of its own, so rebuilding and those reads hold
    // this lock. The audio thread never touches the list.
    std::vector<UserPreset> userPresets;
    mutable std::mutex userPresetsLock;
    std::atomic<std::int32_t> currentPreset { 0 };
    std::atomic<bool> transportRunning { false };
    std::atomic<bool> dawSync { false };
    std::atomic<float> presetTempo { 120.0f };
    std::atomic<float> hostTempo { 0.0f };
    std::atomic<float> mirroredTempo { 0.0f };
    std::atomic<std::int32_t> editorScale { 75 };

    vx::Kit kit;

    std::atomic<bool> startStopRequest { false };
    std::atomic<bool> tapRequest { false };

    double getCurrentSampleRate() const noexcept { return sampleRate; }

    //==========================================================================
    // MIDI control, off by default: program change (with bank select) loads
    // preset 128 x bank + program + 1, at the next bar line while the rhythm
    // runs; key-switch notes below the note map work the performance controls.
    enum class KeySwitch { none, startStop, variationA, variationB, fillIn, tap };
    static KeySwitch keySwitch (int note);
    static constexpr int kKeySwitchNotes[] = { 24, 26, 28, 29, 31 }; // in KeySwitch order
    bool getMidiControl() const noexcept { return midiControl.load(); }
    void setMidiControl (bool on);

    // Message-thread work the audio thread leaves: parameters it set itself
    // (key switches, presets by program change) written through the host's
    // path, user presets it asked for read. The timer calls it; a host that
    // runs no message loop (the renderer) calls it between blocks.
    void flushAudioRequests();

    // Every 100 ms on the message thread: mirrors the host tempo into "tempo"
    // while DAW sync is on.
    void timerCallback() override;

    // The parameters the audio callback reads, as indices of its once-per-block
    // snapshot of their raw values (`blockParamIds` names them).
    enum BlockParam : int
    {
        bpLevel = 0, // 12 levels, by instrument
        bpBdTone = 12, bpBdDecay, bpBdTuning, bpBdBoom, bpSdTone, bpSdSnappy, bpSdTuning, bpCbTuning,
        bpLtTuning, bpMtTuning, bpHtTuning, bpCyTone, bpCyDecay, bpOhDecay,
        bpSwitch, // 5: sw_LT, sw_MT, sw_HT, sw_RS, sw_CP
        bpGlobalTune = bpSwitch + 5, bpMaster, bpPower, bpMode, bpInstr, bpAutofill, bpTempo, bpBasicVar,
        bpIfVar, bpPrescale,
        bpOut, // 10 routing choices, by group
        bpMute = bpOut + tessaron::kNumGroups,
        bpShuffle = bpMute + tessaron::kNumGroups,
        bpBankMsb, bpBankLsb, bpProgram, // a VST3 host's MIDI mapping
        kNumBlockParams
    };
    static juce::String blockParamId (int index);
    static int blockParamIndex (const juce::String& id); // -1 for a parameter the block does not read

private:
    struct DcBlocker { float state = 0.0f, coeff = 0.0f; };
    using BlockValues = std::array<float, kNumBlockParams>;
    using Handover = tessaron::PresetHandover<kNumBlockParams>;

    static BusesProperties makeBuses();

    void writeState (juce::MemoryBlock&);
    void readState (const void* data, size_t size);

    // The audio callback's steps, in the order processBlock runs them.
    struct EventList
    {
        Ev* events;
        int count;
        void add (const Ev& e) noexcept { if (count < kMaxEvents) events[count++] = e; }
    };
    struct Routing
    {
        float masterTarget = 0.0f;
        float muteTarget[tessaron::kNumGroups] {};
        float* own[tessaron::kNumGroups][2] {};
        bool split = false;
    };
    BlockValues readBlockValues (const Handover::Image* held) const noexcept;
    void applySettings (const BlockValues&) noexcept;
    vx::Transport readTransport (int numSamples) noexcept;
    // Where the host's position should be at the next block, carried on from
    // this one (audio thread only; see readTransport).
    struct CarriedPosition
    {
        bool valid = false;
        double ppq = 0.0, bpm = 0.0;
        std::int64_t sample = 0;
    };
    CarriedPosition carried;
    void runSequencer (int numSamples, const BlockValues&, const juce::MidiBuffer&, EventList& list) noexcept;

    // MIDI control on the audio thread.
    struct ControlEvent { int offset; KeySwitch key; int program; }; // program > 0: a program change
    static constexpr int kMaxControlEvents = 64;
    int scanControls (const juce::MidiBuffer&, int numSamples, ControlEvent* out) noexcept;
    void applyControl (const ControlEvent&, vx::ClockBlock&) noexcept;
    bool presetExists (int number) const noexcept;
    void planFactoryCue (int number) noexcept;
    void takeCue (int offset, vx::ClockBlock&) noexcept;
    void applyCue (const Handover::Image&, int number, int offset, vx::ClockBlock&) noexcept;
    void buildFactoryValues();
    void addMidi (const juce::MidiBuffer&, int numSamples, bool power, EventList& list) const noexcept;
    const Routing& routingFor (juce::AudioBuffer<float>&, const BlockValues&) noexcept;
    bool blockIsSilent (int numEvents, const Routing&) const noexcept;
    void skipSilentBlock (int numSamples, const Routing&) noexcept;
    void triggerEvent (const Ev&) noexcept;
    void renderBlock (juce::AudioBuffer<float>&, const Ev* events, int numEvents, const Routing&) noexcept;
    float mixSplit (const float* slots, const Routing&, int j, float gain) noexcept;
    void copyMainToAllChannels (juce::AudioBuffer<float>&) const noexcept;
    static void clearOutputs (juce::AudioBuffer<float>&) noexcept;
    void settleDcBlockers() noexcept;

    // Everything a load puts into the machine: the patterns and held values
    // in the image, every parameter with its final value in `values`.
    struct PresetPlan
    {
        std::vector<std::pair<juce::String, float>> values;
        int numUser = 0;
    };
    PresetPlan planPreset (int number, Handover::Image& image);
    void finishLoad (int number, int numUser); // the preset number and tempo the panel shows

    // Puts the finished preset into the machine: patterns through the
    // hand-over, then every parameter through the host's path.
    void handOver (Handover::Image&, const std::vector<std::pair<juce::String, float>>& values);

    // Time constants of the gain smoothing, the same at every sample rate.
    static constexpr double kMuteFadeSeconds = 0.005;

    DcBlocker mainDc;
    double sampleRate = 48000.0;
    float masterGain = 0.0f;
    float masterCoeff = 0.001f;
    float muteStep = 1.0f / 240.0f;
    std::array<float, tessaron::kNumGroups> muteGain {}; // 1 heard, 0 muted, between while fading
    std::array<DcBlocker, tessaron::kNumGroups> groupDc {};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> powerRamp { 0.0f };

    // Raw-value pointers and the plain defaults of the parameters the block
    // reads, looked up once.
    std::array<std::atomic<float>*, kNumBlockParams> rawValue {};
    std::array<float, kNumBlockParams> rawDefault {};
    Handover handover;
    std::array<Ev, kMaxEvents> eventBuffer {}; // the block's trigger events (audio thread only)

    // MIDI control. audioSet: values the audio thread set (NaN: none), which
    // the block plays until the message thread has written them.
    std::atomic<bool> midiControl { false };
    std::array<std::atomic<float>, kNumBlockParams> audioSet;
    std::atomic<bool> audioSetPending { false }; // some value of audioSet may be set
    void setFromAudio (int index, float value) noexcept
    {
        audioSet[(size_t) index].store (value);
        audioSetPending.store (true);
    }
    std::atomic<int> midiLoadedPreset { -1 };   // loaded by the audio thread; the message thread finishes it
    std::atomic<int> requestedUserPreset { -1 }; // to be read by the message thread into userCue
    std::atomic<int> userPresetCount { 0 };
    enum CueState : int { cueEmpty, cueWriting, cueReady, cueTaken };
    std::atomic<int> userCueState { cueEmpty };
    std::atomic<int> userCueNumber { -1 };
    Handover::Image userCue;  // a user preset read for the audio thread
    Handover::Image midiCue;  // audio thread: a factory preset waiting for the bar line
    std::vector<std::vector<std::pair<int, float>>> factoryValues; // built before MIDI control runs
    std::atomic<bool> factoryValuesReady { false };
    int cuedPreset = -1;      // audio thread: waiting for the next bar line
    int bankMsb = 0, bankLsb = 0;
    // The mapped parameters as last seen; a restored song only resets them.
    int lastMappedBank[2] {}, lastMappedProgram = 0;
    std::atomic<bool> mappedParamsRestored { false };
    int pendingSettingsAt = -1; // audio thread: the sample where a cued preset's sound starts
    BlockValues pendingValues {};

    // Audio thread: the sound values (levels to the global tune) the kit's
    // settings were last made from, compared bit for bit.
    static constexpr int kNumSettingValues = bpGlobalTune + 1;
    std::array<float, kNumSettingValues> appliedSettings {};
    bool settingsCurrent = false;

    // Audio thread: the routing values (master to the last mute) the block's
    // routing was last worked out from, what they give, and the routing itself
    // (its own-output pointers are into the current block's buffer).
    static constexpr int kNumRoutingValues = bpShuffle - bpMaster;
    struct RoutingPlan
    {
        std::array<float, kNumRoutingValues> values {};
        unsigned ownOutputs = 0; // bit g: group g asks for its own output
        bool anyMuted = false;
        bool anyOwn = false;     // some own-output pointer of the routing is set
        bool valid = false;
    };
    RoutingPlan routingPlan;
    Routing blockRouting;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaronAudioProcessor)
};
