// SPDX-License-Identifier: AGPL-3.0-or-later
// The plug-in's audio processor: parameters, kit, routing and the audio callback.
#pragma once

#include "Parameters.h"
#include "engine/Kit.h"
#include "sequencer/Sequencer.h"

#include <array>
#include <atomic>
#include <mutex>
#include <vector>
#include <optional>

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

    // Every 100 ms on the message thread: mirrors the host tempo into "tempo"
    // while DAW sync is on.
    void timerCallback() override;

private:
    struct DcBlocker { float state = 0.0f, coeff = 0.0f; };

    static BusesProperties makeBuses();

    void readSettings();
    void writeState (juce::MemoryBlock&);
    void readState (const void* data, size_t size);

    // The sequencer's part of the block: requests, transport, tap, clocking.
    // Steps that sound are appended to the event list.
    struct EventList
    {
        Ev* events;
        int count;
        void add (const Ev& e) noexcept { if (count < kMaxEvents) events[count++] = e; }
    };
    void runSequencer (int numSamples, bool power, EventList& list);

    DcBlocker mainDc;
    double sampleRate = 48000.0;
    float masterGain = 0.0f;
    std::array<DcBlocker, tessaron::kNumGroups> groupDc {};
    std::array<std::atomic<float>*, tessaron::kNumGroups> outChoice {};
    std::array<std::atomic<float>*, tessaron::kNumGroups> muteSwitch {};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> powerRamp { 0.0f };

    // Raw-value pointers of the parameters read on every block, looked up once.
    struct Raw
    {
        std::atomic<float>* level[12] {};
        std::atomic<float>* bdTone {}; std::atomic<float>* bdDecay {}; std::atomic<float>* bdTuning {};
        std::atomic<float>* bdBoom {};
        std::atomic<float>* sdTone {}; std::atomic<float>* sdSnappy {}; std::atomic<float>* sdTuning {};
        std::atomic<float>* cbTuning {};
        std::atomic<float>* ltTuning {}; std::atomic<float>* mtTuning {}; std::atomic<float>* htTuning {};
        std::atomic<float>* cyTone {}; std::atomic<float>* cyDecay {}; std::atomic<float>* ohDecay {};
        std::atomic<float>* sw[5] {};
        std::atomic<float>* globalTune {};
        std::atomic<float>* master {};
        std::atomic<float>* power {};
        std::atomic<float>* mode {}; std::atomic<float>* instr {}; std::atomic<float>* autofill {};
        std::atomic<float>* tempo {}; std::atomic<float>* basicVar {}; std::atomic<float>* ifVar {};
        std::atomic<float>* prescale {};
    } raw;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaronAudioProcessor)
};
