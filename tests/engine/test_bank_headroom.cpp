// SPDX-License-Identifier: AGPL-3.0-or-later
// Every factory rhythm leaves headroom: played as it loads (its tempo,
// pre-scale and sound overrides, every other setting at its default and the
// master volume where INIT leaves it) for 16 loops as it loads, and for 8
// loops with its fill-ins and its B, at 44.1, 48, 96 and 192 kHz, it stays at or below -1 dBFS sample peak and
// -0.5 dB true peak, so neither a bounce to fixed point nor a converter clips.
// The kit is mixed as the processor mixes the main output: the sum of the
// instruments through the 6 Hz DC blocker, times the master gain.
#include "optimised_build.h"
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

// Debug and sanitized builds can find nothing in the bank's levels that the
// optimised build, which plays every rhythm at every rate, does not: they
// play every sixteenth rhythm at 48 kHz, which still takes the whole path
// (sequencer, fills, every voice).
using kittest::kOptimised;
constexpr int kBankStride = kOptimised ? 1 : 16;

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
        { "cy_decay", &s.cyDecay },
    };
    for (const auto& a : amounts)
        if (key == a.key)
            return *a.to = v, true;
    for (int i = 1; i < VxInst::count; ++i)
        if (key == std::string ("level_") + VxInst::code[i])
            return s.level[i] = v, true;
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
    std::vector<double> peakDb ((size_t) vx::kNumKitPresets, -300.0); // a rhythm not played stays far below
    std::atomic<int> next { 0 };
    const unsigned workers = std::max (1u, std::min (4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w)
        pool.emplace_back ([&] {
            for (int i = kBankStride * next++; i < vx::kNumKitPresets; i = kBankStride * next++)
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

// Sample and true peak (4x oversampled) of a main output.
struct Peaks
{
    double sampleDb = -300.0, trueDb = -300.0;
};

// Follows a signal sample by sample: its sample peak, and between every two
// samples near full scale the three points a 4x oversampler adds, from a
// Hann-windowed sinc of 32 taps. Only where a neighbour is above -6 dBFS: an
// overshoot of 5.5 dB between two samples would take a far harsher signal
// than a drum mix.
class PeakMeter
{
public:
    PeakMeter()
    {
        for (int ph = 1; ph < 4; ++ph)
            for (int k = 0; k < kTaps; ++k)
            {
                // Tap k weighs sample (centre - kHalf + 1 + k) for the point ph / 4 after the centre.
                const double t = (double) (k - kHalf + 1) - ph / 4.0;
                const double sinc = std::sin (vx::kPi * t) / (vx::kPi * t);
                const double w = 0.5 + 0.5 * std::cos (vx::kPi * t / kHalf);
                taps[ph - 1][k] = sinc * w;
            }
    }

    void push (float x)
    {
        ring[(size_t) (count % kTaps)] = x;
        ++count;
        sample = std::max (sample, std::fabs (x));
        if (count < kTaps)
            return;
        // The centre pair: samples count - kHalf - 1 and count - kHalf.
        const float a = at (count - kHalf - 1), b = at (count - kHalf);
        if (std::max (std::fabs (a), std::fabs (b)) < 0.5f)
            return;
        for (int ph = 0; ph < 3; ++ph)
        {
            double y = 0.0;
            for (int k = 0; k < kTaps; ++k)
                y += taps[ph][k] * at (count - kTaps + k);
            inter = std::max (inter, std::fabs (y));
        }
    }

    Peaks result() const
    {
        Peaks p;
        p.sampleDb = 20.0 * std::log10 (std::max ((double) sample, 1e-15));
        p.trueDb = 20.0 * std::log10 (std::max (std::max ((double) sample, inter), 1e-15));
        return p;
    }

private:
    static constexpr int kTaps = 32, kHalf = 16;
    float at (long i) const { return ring[(size_t) (i % kTaps)]; }

    double taps[3][kTaps] {};
    float ring[kTaps] {};
    long count = 0;
    float sample = 0.0f;
    double inter = 0.0;
};

constexpr int kAutoFillEvery4 = 4; // the "autofill" choice "4"

// How a rhythm is played from its start.
struct Playing
{
    int loops;
    int autoFill;   // "autofill" choice index; 0 "Manual", as a preset leaves it
    int switchToB;  // loop from which basic B plays (as a player switches it); >= loops: never
};

// As it loads: 16 loops of basic A, no fill-in (auto fill-in stays "Manual").
constexpr Playing kAsLoaded { 16, 0, 16 };
// With its fill-ins and B: A, A, A, fill, B, B, B, fill.
constexpr Playing kWithFillsAndB { 8, kAutoFillEvery4, 4 };

// A rhythm played from its start, loaded into the sequencer as the preset
// loader puts it there; the main output as the processor mixes it.
Peaks rhythmPeaks (const vx::KitPreset& p, double sr, const Playing& how)
{
    vx::Kit kit;
    kit.prepare (sr);
    kit.settings = settingsOf (p);
    kit.setGlobalTune (kit.settings.globalTune);

    vx::Sequencer seq;
    const int basic = seq.selectedBasic.load(), fill = seq.selectedFill.load();
    for (int r = 0; r < 12; ++r)
    {
        seq.patterns[basic][0].rows[r].store (p.rowsA[r]);
        seq.patterns[basic][1].rows[r].store (p.rowsB[r]);
        seq.patterns[fill][0].rows[r].store (p.rowsFill[r]);
        seq.patterns[fill][1].rows[r].store (p.rowsFill[r]);
    }
    seq.patterns[basic][0].last1.store (p.length);
    seq.patterns[basic][1].last1.store (p.length);
    seq.patterns[fill][0].last1.store (p.fillLength);
    seq.patterns[fill][1].last1.store (p.fillLength);
    seq.prescale = p.prescale;
    seq.autoFill = how.autoFill;
    seq.reset();

    const double stepSamples = vx::Sequencer::stepQuarters (p.prescale) * 60.0 / p.tempo * sr;
    const float dcCoef = (float) (1.0 - std::exp (-2.0 * vx::kPi * 6.0 / sr));
    float dc = 0.0f;
    PeakMeter meter;
    double clock = 0.0;
    long rendered = 0;
    while (seq.measure < how.loops)
    {
        seq.basicVariation = seq.measure < how.switchToB ? 0 : 1;
        seq.doStep (0, [&kit] (std::int32_t, std::int32_t inst, bool accent) { kit.trigger (inst, accent); });
        clock += stepSamples;
        for (; rendered < (long) clock; ++rendered)
        {
            float slots[VxInst::count] = {};
            kit.tickSplit (slots);
            float x = 0.0f;
            for (float v : slots)
                x += v;
            dc += (x - dc) * dcCoef;
            meter.push (kInitMasterGain * (x - dc));
        }
    }
    for (int i = 0; i < (int) (0.5 * sr); ++i) // the last hits' tails
    {
        float slots[VxInst::count] = {};
        kit.tickSplit (slots);
        float x = 0.0f;
        for (float v : slots)
            x += v;
        dc += (x - dc) * dcCoef;
        meter.push (kInitMasterGain * (x - dc));
    }
    return meter.result();
}

TEST (FactoryBankHeadroom, EveryRhythmStaysBelowMinusOneDbfsAndMinusHalfDbtpAtEveryRate)
{
    // The bank's levels are data: an optimised build checks them, and Debug or
    // sanitized builds (ten times slower, and with nothing more to find here)
    // leave the whole bank at four rates to it.
    if (! kOptimised)
        GTEST_SKIP() << "the whole bank at four rates runs in optimised builds";
    // The rhythms are independent: a few threads share them.
    const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
    constexpr int kRates = 4;
    std::vector<Peaks> peaks ((size_t) vx::kNumKitPresets * kRates);
    std::atomic<int> next { 0 };
    const unsigned workers = std::max (1u, std::min (16u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w)
        pool.emplace_back ([&] {
            for (int job = next++; job < vx::kNumKitPresets * kRates; job = next++)
            {
                const Peaks a = rhythmPeaks (vx::kitPresets[job / kRates], rates[job % kRates], kAsLoaded);
                const Peaks b = rhythmPeaks (vx::kitPresets[job / kRates], rates[job % kRates], kWithFillsAndB);
                peaks[(size_t) job] = { std::max (a.sampleDb, b.sampleDb), std::max (a.trueDb, b.trueDb) };
            }
        });
    for (auto& t : pool)
        t.join();

    std::vector<int> order ((size_t) vx::kNumKitPresets);
    std::vector<Peaks> worst ((size_t) vx::kNumKitPresets);
    for (int i = 0; i < vx::kNumKitPresets; ++i)
    {
        order[(size_t) i] = i;
        for (int r = 0; r < kRates; ++r)
        {
            const Peaks& pk = peaks[(size_t) (i * kRates + r)];
            EXPECT_LE (pk.sampleDb, -1.0) << "preset " << i + 1 << " \"" << vx::kitPresets[i].name << "\" at "
                                          << rates[r] << " Hz peaks at " << pk.sampleDb << " dBFS";
            EXPECT_LE (pk.trueDb, -0.5) << "preset " << i + 1 << " \"" << vx::kitPresets[i].name << "\" at "
                                        << rates[r] << " Hz reaches " << pk.trueDb << " dBTP";
            worst[(size_t) i].sampleDb = std::max (worst[(size_t) i].sampleDb, pk.sampleDb);
            worst[(size_t) i].trueDb = std::max (worst[(size_t) i].trueDb, pk.trueDb);
        }
    }
    std::sort (order.begin(), order.end(),
               [&] (int a, int b) { return worst[(size_t) a].trueDb > worst[(size_t) b].trueDb; });
    std::printf ("  the twelve hottest rhythms (worst of the four rates):\n");
    for (int k = 0; k < 12; ++k)
    {
        const int i = order[(size_t) k];
        std::printf ("  %3d %-20s %+6.2f dBFS %+6.2f dBTP\n", i + 1, vx::kitPresets[i].name,
                     worst[(size_t) i].sampleDb, worst[(size_t) i].trueDb);
    }
}

} // namespace
