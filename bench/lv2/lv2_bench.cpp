// SPDX-License-Identifier: AGPL-3.0-or-later
// The LV2 module against the VST3 module doing the same work, timed against
// real time: 60 seconds at 48 kHz in blocks of 512, once idle (no notes, as
// lv2bench plays a plug-in) and once playing a rhythm under the host's
// transport (factory rhythm 243, DAW sync on). The LV2 runs through lilv,
// the VST3 through the framework's VST3 hosting; both are loaded from the
// build's bundles. Prints multiples of real time; the best of three runs.
//
// Then many instances on one core, as a host with 64 tracks of the plug-in
// runs them: every block each instance in turn, all playing the rhythm. The
// CPU time per instance is compared with that of a single instance playing
// alone; the two take turns in short slices of the same work, and the ratio
// of their total CPU times is printed (with the spread of the slices). Twice:
// with output buffers of each instance's own, and with one set the instances
// share, as a host that keeps its buffers per thread (Ardour) runs them.
//
//   LV2_PATH=build lv2_bench
#include "../../tests/lv2/Lv2Host.h"
#include "TestHost.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int seconds = 60;

struct Transport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        info.setTimeSignature (TimeSignature { 4, 4 });
        return info;
    }
    double ppq = 0.0;
};

// The rhythm's state: factory rhythm 243 with DAW sync on, saved by the
// renderer exactly as a host saves the plug-in.
juce::MemoryBlock rhythmState()
{
    const auto file = juce::File::createTempFile (".state");
    const juce::String cmd = "'" TESSARON_RENDER_EXE "' -o /dev/null --seconds 0 --preset 243 --sync --host 120 --quiet --save-state '"
                             + file.getFullPathName() + "'";
    juce::MemoryBlock state;
    if (std::system (cmd.toRawUTF8()) == 0)
        file.loadFileAsData (state);
    file.deleteFile();
    return state;
}

template <typename Fn>
double bestTimesRealTime (Fn&& renderOnce)
{
    double best = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        const auto t0 = std::chrono::steady_clock::now();
        renderOnce();
        const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
        best = std::max (best, seconds / dt.count());
    }
    return best;
}

void restoreRhythm (lv2host::Instance& inst, const juce::MemoryBlock& state);

double lv2Run (lv2host::World& world, const juce::MemoryBlock* state)
{
    return bestTimesRealTime ([&]
    {
        lv2host::Instance inst (world, rate, block);
        if (state != nullptr)
        {
            restoreRhythm (inst, *state);
        }
        lv2host::Transport t;
        for (int pos = 0; pos < seconds * (int) rate; pos += block)
        {
            if (state != nullptr)
            {
                t.frame = pos;
                inst.setTransport (t);
                t.beat += block * 120.0 / 60.0 / rate;
            }
            inst.run (block);
        }
    });
}

void restoreRhythm (lv2host::Instance& inst, const juce::MemoryBlock& state)
{
    const auto text = state.toBase64Encoding().toStdString();
    std::vector<char> value (text.begin(), text.end());
    value.push_back (0);
    inst.restoreState ({ { std::string (TESSARON_LV2_URI) + ":StateString", LV2_ATOM__String, value,
                           LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE } });
}

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1e-9;
}

// A group of instances playing the rhythm, run one after another in every
// block as a host runs its tracks.
struct Group
{
    // With `threadBuffers`, every instance writes into one set of output
    // buffers, as a host that keeps its buffers per thread runs its tracks
    // (Ardour's route and scratch buffers); otherwise each has its own.
    Group (lv2host::World& world, const juce::MemoryBlock& state, int count, bool threadBuffers = false)
    {
        for (int i = 0; i < count; ++i)
        {
            instances.push_back (std::make_unique<lv2host::Instance> (world, rate, block));
            restoreRhythm (*instances.back(), state);
        }
        if (threadBuffers && ! instances.empty())
        {
            shared.assign (instances.front()->audio.size(), std::vector<float> ((size_t) block, 0.0f));
            for (auto& inst : instances)
                inst->connectOutputs (shared);
        }
    }

    // Plays `blocks` blocks; returns the thread's CPU seconds.
    double play (int blocks)
    {
        const double t0 = threadCpuSeconds();
        for (int b = 0; b < blocks; ++b)
        {
            for (auto& inst : instances)
            {
                inst->setTransport (transport);
                inst->run (block);
            }
            transport.frame += block;
            transport.beat += block * 120.0 / 60.0 / rate;
        }
        return threadCpuSeconds() - t0;
    }

    std::vector<std::unique_ptr<lv2host::Instance>> instances;
    std::vector<std::vector<float>> shared;
    lv2host::Transport transport;
};

// The one and the many take turns in short slices of the same work (the one
// plays as many blocks as the many play instance-blocks), so that a change in
// the machine's load falls on both alike. Prints the ratio of their CPU times.
void manyAgainstOne (lv2host::World& world, const juce::MemoryBlock& state, bool threadBuffers)
{
    constexpr int many = 64, blocksOfMany = 8, slices = 60;
    Group one (world, state, 1, threadBuffers), group (world, state, many, threadBuffers);
    one.play (100);
    group.play (2);
    double cpuOne = 0.0, cpuMany = 0.0;
    std::vector<double> ratios;
    for (int i = 0; i < slices; ++i)
    {
        const double a = one.play (blocksOfMany * many);
        const double b = group.play (blocksOfMany);
        cpuOne += a;
        cpuMany += b;
        ratios.push_back (b / a);
    }
    std::sort (ratios.begin(), ratios.end());
    const double audio = (double) slices * blocksOfMany * many * block / rate; // seconds each side played, per instance
    std::printf ("%d LV2 instances on one core against one alone, rhythm 243 sync, %d slices interleaved, %.0f s of instance-audio each side, %s\n",
                 many, slices, audio, threadBuffers ? "the host's output buffers shared by the instances (one set per thread)"
                                                    : "output buffers of each instance's own");
    std::printf ("  one alone %8.1fx real time; each of %d %8.1fx; cost per instance / one instance %.2fx (slices: median %.2fx, 10-90 %% %.2f-%.2f)\n",
                 audio / cpuOne, many, audio / cpuMany, cpuMany / cpuOne, ratios[slices / 2], ratios[slices / 10],
                 ratios[slices - 1 - slices / 10]);
}

double vst3Run (const juce::MemoryBlock* state)
{
    return bestTimesRealTime ([&]
    {
        juce::String error;
        auto plugin = testhost::load (juce::File (TESSARON_VST3_BUNDLE), rate, block, error);
        if (plugin == nullptr)
            return;
        Transport head;
        if (state != nullptr)
        {
            juce::XmlElement project ("VST3PluginState");
            project.createNewChildElement ("IComponent")->addTextElement (state->toBase64Encoding());
            juce::MemoryBlock hostState;
            juce::AudioProcessor::copyXmlToBinary (project, hostState);
            plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
            plugin->setPlayHead (&head);
        }
        testhost::prepareAllOutputs (*plugin, rate, block);
        juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), block);
        juce::MidiBuffer midi;
        for (int pos = 0; pos < seconds * (int) rate; pos += block)
        {
            buffer.clear();
            plugin->processBlock (buffer, midi);
            head.ppq += block * 120.0 / 60.0 / rate;
        }
        plugin->releaseResources();
        plugin->setPlayHead (nullptr);
    });
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    lv2host::World world;
    if (world.plugin() == nullptr)
    {
        std::fprintf (stderr, "lv2_bench: %s not found on LV2_PATH\n", TESSARON_LV2_URI);
        return 1;
    }
    const auto state = rhythmState();
    if (state.isEmpty())
    {
        std::fprintf (stderr, "lv2_bench: the renderer saved no state\n");
        return 1;
    }
    std::printf ("%d s at %.0f Hz, blocks of %d, 22 outputs; multiples of real time (best of 3)\n", seconds, rate, block);
    std::printf ("  idle:            LV2 %8.1fx   VST3 %8.1fx\n", lv2Run (world, nullptr), vst3Run (nullptr));
    std::printf ("  rhythm 243 sync: LV2 %8.1fx   VST3 %8.1fx\n", lv2Run (world, &state), vst3Run (&state));

    manyAgainstOne (world, state, false);
    manyAgainstOne (world, state, true);
    return 0;
}
