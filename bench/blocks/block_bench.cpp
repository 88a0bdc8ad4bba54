// SPDX-License-Identifier: AGPL-3.0-or-later
// What small host buffers cost: the processor plays factory rhythm 243 on its
// internal clock (loadPreset, then START/STOP as the panel presses it) at
// 48 kHz in blocks of 512, 16 and 1 samples, and the CPU time per sample of
// each block size is compared with that of 512-sample blocks.
//
// Each round plays the three block sizes one after another, each on a fresh
// instance; building the instance, preparing it and the first half second
// (the preset's hand-over, caches filling) are left out of the timing, so
// what is timed is the steady cost of playing. The ratios are taken within
// each round and the median over the rounds is printed, so a machine whose
// load changes slowly moves them little. CPU time is the thread's own.
//
//   block_bench [seconds per render = 20] [rounds = 7] [block size]
//
// With a block size, only that size is played (once per round, no ratio):
// a fixed amount of work to count instructions of, e.g. under callgrind.
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kPreset = 243;
constexpr int kSizes[] = { 512, 16, 1 };
constexpr double kWarmUpSeconds = 0.5;

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1e-9;
}

// CPU seconds per sample of the rhythm played in blocks of `block` samples.
double cpuPerSample (int block, double seconds)
{
    auto proc = std::make_unique<TessaronAudioProcessor>();
    auto layout = proc->getBusesLayout();
    for (auto& set : layout.outputBuses)
        set = juce::AudioChannelSet::stereo();
    proc->setBusesLayout (layout);
    proc->setRateAndBufferSizeDetails (kRate, block);
    proc->prepareToPlay (kRate, block);
    proc->loadPreset (kPreset);
    proc->startStopRequest = true;

    juce::AudioBuffer<float> buffer (proc->getTotalNumOutputChannels(), block);
    juce::MidiBuffer midi;
    const long warmUp = (long) (kWarmUpSeconds * kRate) / block;
    const long blocks = (long) (seconds * kRate) / block;
    for (long i = 0; i < warmUp; ++i)
        proc->processBlock (buffer, midi);

    float peak = 0.0f;
    const double t0 = threadCpuSeconds();
    for (long i = 0; i < blocks; ++i)
    {
        proc->processBlock (buffer, midi);
        peak = std::max (peak, std::abs (buffer.getSample (0, 0)));
    }
    const double cpu = threadCpuSeconds() - t0;
    if (peak == 0.0f)
        std::fprintf (stderr, "block_bench: rhythm %d played silence at %d-sample blocks\n", kPreset, block);
    return cpu / (double) (blocks * block);
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const auto n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::max (1.0, std::atof (argv[1])) : 20.0;
    const int rounds = argc > 2 ? std::max (1, std::atoi (argv[2])) : 7;
    juce::ScopedJuceInitialiser_GUI juceInit;

    if (argc > 3)
    {
        const int block = std::max (1, std::atoi (argv[3]));
        std::vector<double> cost;
        for (int r = 0; r < rounds; ++r)
            cost.push_back (cpuPerSample (block, seconds));
        std::printf ("Rhythm %d on the internal clock, %d-sample blocks, %.0f s at %.0f Hz, %d rounds: %.2f ns per sample\n",
                     kPreset, block, seconds, kRate, rounds, median (cost) * 1e9);
        return 0;
    }

    constexpr int numSizes = (int) std::size (kSizes);
    std::vector<double> perSample[numSizes], ratio[numSizes];
    for (int r = 0; r < rounds; ++r)
    {
        double cost[numSizes];
        for (int s = 0; s < numSizes; ++s)
            cost[s] = cpuPerSample (kSizes[s], seconds);
        for (int s = 0; s < numSizes; ++s)
        {
            perSample[s].push_back (cost[s]);
            ratio[s].push_back (cost[s] / cost[0]);
        }
    }

    std::printf ("Block sizes: rhythm %d on the internal clock, %.0f s at %.0f Hz per render, %d rounds interleaved\n",
                 kPreset, seconds, kRate, rounds);
    std::printf ("  %-6s %14s %14s %24s\n", "block", "ns per sample", "x real time", "CPU per sample / at 512");
    for (int s = 0; s < numSizes; ++s)
    {
        const double ns = median (perSample[s]) * 1e9;
        const auto [lo, hi] = std::minmax_element (ratio[s].begin(), ratio[s].end());
        std::printf ("  %-6d %14.2f %14.1f %12.2fx (%.2f-%.2f)\n", kSizes[s], ns, 1e9 / (ns * kRate), median (ratio[s]), *lo, *hi);
    }
    return 0;
}
