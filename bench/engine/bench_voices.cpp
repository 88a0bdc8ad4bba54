// SPDX-License-Identifier: AGPL-3.0-or-later
// Cost of the snare, tom/conga, rim shot/claves and clap/maracas voices, each
// ticked alone at 48 kHz (the maracas also above it) and retriggered the moment it ends, so every sample
// measured is a sounding one. "x_realtime" is how many times faster than real
// time one core renders that voice; "ns_per_sample" the time per sample.
// Denormals are flushed, as they are in the audio callback.
#include "engine/ClapMaracas.h"
#include "engine/RimClave.h"
#include "engine/SnareDrum.h"
#include "engine/TomConga.h"

#include <benchmark/benchmark.h>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 480; // samples per benchmark iteration (10 ms)

struct FlushDenormals
{
#if defined(__SSE__) || defined(_M_X64)
    FlushDenormals() : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040); } // FTZ | DAZ
    ~FlushDenormals() { _mm_setcsr (saved); }
    unsigned saved;
#endif
};

void report (benchmark::State& state, double rate = kRate)
{
    state.SetItemsProcessed (state.iterations() * kBlock);
    state.counters["x_realtime"] = benchmark::Counter (kBlock / rate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ns_per_sample"] = benchmark::Counter (
        kBlock * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The kit's trigger step: active, count, accent gain, settings, onTrigger.
template <class V, class Settings>
void strike (V& v, bool accent, Settings&& settings)
{
    v.active = true;
    v.n = 0;
    v.gain = accent ? 1.8f : 1.0f;
    settings (v);
    v.onTrigger();
}

template <class V, class Settings>
void playAlone (benchmark::State& state, V& v, Settings&& settings, double rate = kRate)
{
    FlushDenormals flush;
    v.prepare (rate);
    bool accent = false;
    strike (v, accent, settings);
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            if (! v.active)
            {
                accent = ! accent;
                strike (v, accent, settings);
            }
            benchmark::DoNotOptimize (v.tick());
        }
        benchmark::ClobberMemory();
    }
    report (state, rate);
}

// Struck again every `every` samples whether or not it still sounds: a
// voice that does work at its strike (the rim shot runs its rings ahead of
// the output again) pays for it this often.
template <class V, class Settings>
void playEvery (benchmark::State& state, V& v, int every, Settings&& settings)
{
    FlushDenormals flush;
    v.prepare (kRate);
    bool accent = false;
    int sinceStrike = 0;
    strike (v, accent, settings);
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            if (++sinceStrike >= every || ! v.active)
            {
                accent = ! accent;
                strike (v, accent, settings);
                sinceStrike = 0;
            }
            benchmark::DoNotOptimize (v.tick());
        }
        benchmark::ClobberMemory();
    }
    report (state);
}

void BM_Snare (benchmark::State& s)
{
    vx::SnareDrum v;
    playAlone (s, v, [] (vx::SnareDrum& d) { d.tone = 0.5f; d.snappy = 0.5f; d.tuning = 0.0f; });
}

void BM_Tom (benchmark::State& s)
{
    vx::TomConga v;
    v.index = (int) s.range (0);
    playAlone (s, v, [] (vx::TomConga& d) { d.conga = false; d.tuning = 0.0f; });
}

void BM_Conga (benchmark::State& s)
{
    vx::TomConga v;
    v.index = (int) s.range (0);
    playAlone (s, v, [] (vx::TomConga& d) { d.conga = true; d.tuning = 0.0f; });
}

void BM_RimShot (benchmark::State& s)
{
    vx::RimClave v;
    playAlone (s, v, [] (vx::RimClave& d) { d.claves = false; });
}

// Struck again while it rings: every 1 ms (48 samples, a fast roll) and
// every 40 ms (1920 samples).
void BM_RimShotRoll (benchmark::State& s)
{
    vx::RimClave v;
    playEvery (s, v, (int) s.range (0), [] (vx::RimClave& d) { d.claves = false; });
}

void BM_Claves (benchmark::State& s)
{
    vx::RimClave v;
    playAlone (s, v, [] (vx::RimClave& d) { d.claves = true; });
}

void BM_HandClap (benchmark::State& s)
{
    vx::ClapMaracas v;
    playAlone (s, v, [] (vx::ClapMaracas& d) { d.maracas = false; });
}

void BM_Maracas (benchmark::State& s)
{
    vx::ClapMaracas v;
    playAlone (s, v, [] (vx::ClapMaracas& d) { d.maracas = true; });
}

// The maracas at a rate above 48 kHz (the argument, Hz), where they are made
// at 48 kHz and carried to the rate.
void BM_MaracasAtRate (benchmark::State& s)
{
    vx::ClapMaracas v;
    playAlone (s, v, [] (vx::ClapMaracas& d) { d.maracas = true; }, (double) s.range (0));
}

} // namespace

BENCHMARK (BM_Snare);
BENCHMARK (BM_Tom)->DenseRange (0, 2);
BENCHMARK (BM_Conga)->DenseRange (0, 2);
BENCHMARK (BM_RimShot);
BENCHMARK (BM_RimShotRoll)->Arg (48)->Arg (1920);
BENCHMARK (BM_Claves);
BENCHMARK (BM_HandClap);
BENCHMARK (BM_Maracas);
BENCHMARK (BM_MaracasAtRate)->Arg (96000)->Arg (192000);
