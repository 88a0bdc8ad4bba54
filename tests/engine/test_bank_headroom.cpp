// SPDX-License-Identifier: AGPL-3.0-or-later
// Every factory rhythm leaves headroom: played as it loads (its tempo,
// pre-scale and sound overrides, every other setting at its default and the
// master volume where INIT leaves it), its basic A, its B and its fill-in
// stay below -1 dBFS at 48 kHz, so a bounce to fixed point never clips.
// The kit is mixed as the processor mixes the main output: the sum of the
// instruments through the 6 Hz DC blocker, times the master gain.
#include "engine/Kit.h"
#include "presets/KitPresets.h"
#include "sequencer/Sequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The processor's master gain for "master" = 0.7 (its default, which INIT
// and the factory rhythms leave alone): master² × 0.4.
constexpr float kInitMasterGain = 0.7f * 0.7f * 0.4f;

// A factory rhythm's override, in the kit's settings (the bank's keys only).
bool applyOverride (vx::KitSettings& s, const std::string& key, float v)
{
    const bool on = v > 0.5f;
    struct Amount { const char* key; float* to; };
    const Amount amounts[] = {
        { "bd_decay", &s.bdDecay }, { "bd_tone", &s.bdTone }, { "bd_tuning", &s.bdTuning },
        { "sd_snappy", &s.sdSnappy }, { "sd_tone", &s.sdTone }, { "oh_decay", &s.ohDecay },
        { "cy_decay", &s.cyDecay }, { "level_BD", &s.level[VxInst::BD] }, { "level_SD", &s.level[VxInst::SD] },
        { "level_CB", &s.level[VxInst::CB] }, { "level_CY", &s.level[VxInst::CY] },
        { "level_CH", &s.level[VxInst::CH] },
    };
    for (const auto& a : amounts)
        if (key == a.key)
            return *a.to = v, true;
    struct Switch { const char* key; bool* to; };
    const Switch switches[] = { { "bd_boom", &s.bdBoom }, { "sw_LT", &s.swLT }, { "sw_MT", &s.swMT },
                                { "sw_HT", &s.swHT },     { "sw_RS", &s.swRS }, { "sw_CP", &s.swCP } };
    for (const auto& w : switches)
        if (key == w.key)
            return *w.to = on, true;
    return false;
}

vx::KitSettings settingsOf (const vx::KitPreset& p)
{
    vx::KitSettings s;
    const std::string text = p.overrides;
    size_t at = 0;
    while (at < text.size())
    {
        const size_t end = std::min (text.find (';', at), text.size());
        const std::string piece = text.substr (at, end - at);
        const size_t eq = piece.find ('=');
        if (eq != std::string::npos)
            EXPECT_TRUE (applyOverride (s, piece.substr (0, eq), std::strtof (piece.c_str() + eq + 1, nullptr)))
                << p.name << ": " << piece;
        at = end + 1;
    }
    return s;
}

// Sample peak of the main output over A, A, B, B, the fill twice and A
// again, back to back: every loop plays over the tails of the one before, so
// each pattern is heard after itself and after the one that leads into it.
double rhythmPeak (const vx::KitPreset& p, double sr)
{
    vx::Kit kit;
    kit.prepare (sr);
    kit.settings = settingsOf (p);
    kit.setGlobalTune (kit.settings.globalTune);

    const double stepSamples = vx::Sequencer::stepQuarters (p.prescale) * 60.0 / p.tempo * sr;
    const float dcCoef = (float) (1.0 - std::exp (-2.0 * vx::kPi * 6.0 / sr));
    float dc = 0.0f, peak = 0.0f;
    double clock = 0.0;
    long rendered = 0;
    const std::uint32_t (*patterns[7])[12] = { &p.rowsA, &p.rowsA, &p.rowsB, &p.rowsB, &p.rowsFill, &p.rowsFill, &p.rowsA };
    for (const auto* rows : patterns)
        for (int step = 0; step < p.length; ++step)
        {
            const bool accent = ((*rows)[VxInst::AC] >> step) & 1u;
            for (int inst = 1; inst < VxInst::count; ++inst)
                if (((*rows)[inst] >> step) & 1u)
                    kit.trigger (inst, accent);
            clock += stepSamples;
            for (; rendered < (long) clock; ++rendered)
            {
                float slots[VxInst::count] = {};
                kit.tickSplit (slots);
                float x = 0.0f;
                for (float v : slots)
                    x += v;
                dc += (x - dc) * dcCoef;
                peak = std::max (peak, std::fabs (kInitMasterGain * (x - dc)));
            }
        }
    return 20.0 * std::log10 (std::max (peak, 1e-9f));
}

TEST (FactoryBankHeadroom, EveryRhythmPeaksBelowMinusOneDbfs)
{
    // The rhythms are independent: a few threads share them, so the whole
    // bank takes seconds.
    std::vector<double> peakDb ((size_t) vx::kNumKitPresets);
    std::atomic<int> next { 0 };
    const unsigned workers = std::max (1u, std::min (4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w)
        pool.emplace_back ([&] {
            for (int i = next++; i < vx::kNumKitPresets; i = next++)
                peakDb[(size_t) i] = rhythmPeak (vx::kitPresets[i], 48000.0);
        });
    for (auto& t : pool)
        t.join();

    std::vector<int> order ((size_t) vx::kNumKitPresets);
    for (int i = 0; i < vx::kNumKitPresets; ++i)
    {
        order[(size_t) i] = i;
        EXPECT_LT (peakDb[(size_t) i], -1.0) << "preset " << i + 1 << " \"" << vx::kitPresets[i].name << "\" peaks at "
                                             << peakDb[(size_t) i] << " dBFS";
    }
    std::sort (order.begin(), order.end(), [&] (int a, int b) { return peakDb[(size_t) a] > peakDb[(size_t) b]; });
    std::printf ("  the twelve hottest rhythms:\n");
    for (int k = 0; k < 12; ++k)
    {
        const int i = order[(size_t) k];
        std::printf ("  %3d %-20s %+6.2f dBFS\n", i + 1, vx::kitPresets[i].name, peakDb[(size_t) i]);
    }
}

} // namespace
