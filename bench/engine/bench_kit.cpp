// SPDX-License-Identifier: AGPL-3.0-or-later
// Cost of the engine's own voices, the idle kit and the full kit, per output
// sample at 48 kHz. "x_realtime" is how many times faster than real time one
// core renders; "time_per_sample" the time per rendered sample.
#include "engine/Kit.h"

#include <benchmark/benchmark.h>

#if defined(__SSE__) || defined(_M_X64)
 #include <xmmintrin.h>
#endif

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 480;            // samples per benchmark iteration (10 ms)
constexpr int kRetrigger = 12000;      // retrigger every 250 ms, or as soon as a voice ends

// The audio callback renders with denormals flushed to zero and the voices
// rely on it (their decaying states would otherwise crawl through denormal
// arithmetic); measure under the same condition.
struct FlushDenormals
{
#if defined(__SSE__) || defined(_M_X64)
    unsigned saved = _mm_getcsr();
    FlushDenormals() { _mm_setcsr (saved | 0x8040u); } // FTZ | DAZ
    ~FlushDenormals() { _mm_setcsr (saved); }
#endif
};

void report (benchmark::State& state, double rate = kRate)
{
    state.SetItemsProcessed (state.iterations() * kBlock);
    state.counters["x_realtime"] = benchmark::Counter (kBlock / rate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["time_per_sample"] = benchmark::Counter (kBlock,
                                                          benchmark::Counter::kIsIterationInvariantRate
                                                              | benchmark::Counter::kInvert);
}

// One instrument of a kit played on its own, retriggered so it always sounds.
// The metal voices include the bank they read (the kit ticks it while one of
// them sounds); the others play with the bank at rest.
void soloInstrument (benchmark::State& state, int instrument, double rate = kRate)
{
    FlushDenormals ftz;
    vx::Kit kit;
    kit.prepare (rate);
    // Long settings, so each hit has its full per-sample work.
    kit.settings.bdDecay = 0.8f;
    kit.settings.ohDecay = 0.8f;
    const vx::Voice& voice = *kit.voice (instrument);
    bool accent = true;
    kit.trigger (instrument, accent);
    float out[VxInst::count] = {};
    int since = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            if (++since >= kRetrigger || ! voice.active)
            {
                accent = ! accent;
                kit.trigger (instrument, accent);
                since = 0;
            }
            kit.tickSplit (out);
            benchmark::DoNotOptimize (out[instrument]);
        }
        benchmark::ClobberMemory();
    }
    report (state, rate);
}

void BM_BassDrum (benchmark::State& s) { soloInstrument (s, VxInst::BD); }
void BM_Cowbell (benchmark::State& s) { soloInstrument (s, VxInst::CB); }
void BM_Cymbal (benchmark::State& s) { soloInstrument (s, VxInst::CY); }
void BM_OpenHat (benchmark::State& s) { soloInstrument (s, VxInst::OH); }
void BM_ClosedHat (benchmark::State& s) { soloInstrument (s, VxInst::CH); }
// The cymbal and open hat at another rate (the argument, Hz): at 44.1 kHz
// with their top-octave shelf.
void BM_CymbalAtRate (benchmark::State& s) { soloInstrument (s, VxInst::CY, (double) s.range (0)); }
void BM_OpenHatAtRate (benchmark::State& s) { soloInstrument (s, VxInst::OH, (double) s.range (0)); }

// The three toms of a kit sounding together, as the kit renders them (one
// vector lane each), retriggered in turn so their hits overlap; congas with
// the switches up. The bank rests, as in any kit while no cymbal or hat sounds.
void threeDrums (benchmark::State& state, bool congas)
{
    FlushDenormals ftz;
    vx::Kit kit;
    kit.prepare (kRate);
    kit.settings.swLT = kit.settings.swMT = kit.settings.swHT = congas;
    float out[VxInst::count] = {};
    int since = 0, next = 0;
    for (int inst = VxInst::LT; inst <= VxInst::HT; ++inst)
        kit.trigger (inst, false);
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            if (++since >= 2400) // each drum again every 150 ms: all three always sound
            {
                kit.trigger (VxInst::LT + next, (next & 1) != 0);
                next = (next + 1) % 3;
                since = 0;
            }
            kit.tickSplit (out);
            benchmark::DoNotOptimize (out);
        }
        benchmark::ClobberMemory();
    }
    report (state);
}

void BM_ThreeToms (benchmark::State& s) { threeDrums (s, false); }
void BM_ThreeCongas (benchmark::State& s) { threeDrums (s, true); }

// The bank on its own: what every kit pays each sample.
void BM_MetalBank (benchmark::State& state)
{
    FlushDenormals ftz;
    vx::MetalBank bank;
    bank.prepare (kRate);
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            bank.tick();
            benchmark::DoNotOptimize (bank.out1);
            benchmark::DoNotOptimize (bank.out2);
        }
    }
    report (state);
}

// Nothing sounding: the bank rests, and the kit counts the samples it has to
// catch up on.
void BM_IdleKit (benchmark::State& state)
{
    FlushDenormals ftz;
    vx::Kit kit;
    kit.prepare (kRate);
    float out[VxInst::count] = {};
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            kit.tickSplit (out);
            benchmark::DoNotOptimize (out);
        }
    }
    report (state);
}

// All eleven voices sounding at once, each retriggered on its own schedule so
// hits overlap: the worst case a dense pattern can produce.
void BM_FullKit (benchmark::State& state)
{
    FlushDenormals ftz;
    vx::Kit kit;
    kit.prepare (kRate);
    kit.settings.bdDecay = 0.8f;
    kit.settings.ohDecay = 0.8f;
    float out[VxInst::count] = {};
    int since = 2399;
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            if (++since >= 2400) // every 50 ms; every voice lasts longer than that
            {
                // The closed hat first: the open hat's own retrigger right
                // after undoes the choke, so both keep sounding.
                kit.trigger (VxInst::CH, false);
                for (int inst = VxInst::BD; inst <= VxInst::OH; ++inst)
                    kit.trigger (inst, (inst & 1) != 0);
                since = 0;
            }
            for (float& o : out)
                o = 0.0f;
            kit.tickSplit (out);
            benchmark::DoNotOptimize (out);
        }
    }
    report (state);
}

} // namespace

BENCHMARK (BM_MetalBank);
BENCHMARK (BM_IdleKit);
BENCHMARK (BM_BassDrum);
BENCHMARK (BM_ThreeToms);
BENCHMARK (BM_ThreeCongas);
BENCHMARK (BM_Cowbell);
BENCHMARK (BM_Cymbal);
BENCHMARK (BM_OpenHat);
BENCHMARK (BM_ClosedHat);
BENCHMARK (BM_CymbalAtRate)->Arg (44100);
BENCHMARK (BM_OpenHatAtRate)->Arg (44100);
BENCHMARK (BM_FullKit);
