// SPDX-License-Identifier: AGPL-3.0-or-later
// Reference renders of the engine's own voices (bass drum, metal bank, cowbell,
// cymbal, hi-hats). The renders in golden_engine.h were recorded from the
// plain per-sample formulas before any of the fast paths went in; the test in
// test_golden.cpp holds every later version of the voices to them. The metal
// renders at rates other than 48 kHz were recorded again when the metal path
// began to take its 48 kHz responses at every rate (the 48 kHz ones are the
// originals). The bass drum renders were recorded again when the kick began
// to step its body's coefficients in straight lines over a third of a
// millisecond instead of working them out every sample; they differ from the
// originals by less than -80 dB re the signal's peak.
// tools/make_engine_golden.cpp prints that header from these cases.
#pragma once

#include "engine/BassDrum.h"
#include "engine/MetalBank.h"
#include "engine/MetalVoices.h"

#include <cmath>
#include <functional>
#include <vector>

namespace golden
{

// A trace is the first kHead samples of a render followed by kTail samples
// taken every `stride` samples, so the onset is seen in full and the decay at
// a glance.
constexpr int kHead = 256;
constexpr int kTail = 192;
constexpr int kTraceLength = kHead + kTail;

inline int traceIndex (int k, int stride)
{
    return k < kHead ? k : kHead - 1 + (k - kHead + 1) * stride;
}

inline int traceEnd (int stride)
{
    return traceIndex (kTraceLength - 1, stride) + 1;
}

// Triggers a voice the way the kit does: active, sample count, accent gain,
// then the voice's own trigger step (settings are set by the caller).
inline void start (vx::Voice& v, float gain)
{
    v.active = true;
    v.n = 0;
    v.gain = gain;
    v.onTrigger();
}

// Renders `length` samples; `step(i)` returns sample i and may retrigger or
// retune along the way.
inline std::vector<float> collect (int stride, const std::function<float (int)>& step)
{
    std::vector<float> trace;
    trace.reserve (kTraceLength);
    const int end = traceEnd (stride);
    int next = 0;
    for (int i = 0; i < end; ++i)
    {
        const float v = step (i);
        if (i == traceIndex (next, stride))
        {
            trace.push_back (v);
            ++next;
        }
    }
    return trace;
}

struct BassDrumHit
{
    double sampleRate;
    float tone, decay, tuning;
    bool boom;
    float gain;
    double pitch;         // global pitch at the start
    int retuneAt;         // sample where the global pitch changes (-1: never)
    double retunedPitch;
    int retriggerAt;      // sample of a second hit (-1: none)
    int stride;
};

inline std::vector<float> renderBassDrum (const BassDrumHit& h)
{
    vx::BassDrum bd;
    bd.prepare (h.sampleRate);
    bd.pitch = h.pitch;
    auto hit = [&] {
        bd.tone = h.tone;
        bd.decay = h.decay;
        bd.tuning = h.tuning;
        bd.boom = h.boom;
        start (bd, h.gain);
    };
    hit();
    return collect (h.stride, [&] (int i) {
        if (i == h.retuneAt)
            bd.pitch = h.retunedPitch;
        if (i == h.retriggerAt)
            hit();
        return bd.active ? bd.tick() : 0.0f;
    });
}

// The bank alone; `high` selects out2 instead of out1.
inline std::vector<float> renderBank (double sampleRate, double pitch, int retuneAt, double retunedPitch,
                                      bool high, int stride)
{
    vx::MetalBank bank;
    bank.pitch = pitch;
    bank.prepare (sampleRate);
    return collect (stride, [&] (int i) {
        if (i == retuneAt)
            bank.retune (retunedPitch);
        bank.tick();
        return high ? bank.out2 : bank.out1;
    });
}

inline std::vector<float> renderCowbell (double sampleRate, float tuning, float gain, double pitch,
                                         int retriggerAt, int stride)
{
    vx::Cowbell cb;
    cb.prepare (sampleRate);
    cb.pitch = pitch;
    cb.tuning = tuning;
    start (cb, gain);
    return collect (stride, [&] (int i) {
        if (i == retriggerAt)
            start (cb, gain);
        return cb.active ? cb.tick() : 0.0f;
    });
}

inline std::vector<float> renderCymbal (double sampleRate, float tone, float decay, float gain, double pitch,
                                        int stride)
{
    vx::MetalBank bank;
    bank.pitch = pitch;
    bank.prepare (sampleRate);
    vx::Cymbal cy;
    cy.prepare (sampleRate);
    cy.pitch = pitch;
    cy.metal = &bank;
    cy.tone = tone;
    cy.decay = decay;
    // Let the bank run a little first, as it does in a kit.
    for (int i = 0; i < 100; ++i)
        bank.tick();
    start (cy, gain);
    return collect (stride, [&] (int) {
        bank.tick();
        return cy.active ? cy.tick() : 0.0f;
    });
}

// Open hat (decay control `openDecay`) at sample 0 and, when chokeAt >= 0, a
// closed hat at chokeAt that chokes it; the trace is the sum of both hats.
inline std::vector<float> renderHats (double sampleRate, float openDecay, float gain, int chokeAt, int stride)
{
    vx::MetalBank bank;
    bank.prepare (sampleRate);
    vx::HiHat oh, ch;
    oh.prepare (sampleRate);
    ch.prepare (sampleRate);
    oh.metal = &bank;
    ch.metal = &bank;
    oh.open = true;
    ch.open = false;
    oh.decayParam = openDecay;
    start (oh, gain);
    return collect (stride, [&] (int i) {
        if (i == chokeAt)
        {
            if (oh.active && oh.n != 0)
                oh.choke();
            start (ch, gain);
        }
        bank.tick();
        float y = 0.0f;
        if (oh.active)
            y += oh.tick();
        if (ch.active)
            y += ch.tick();
        return y;
    });
}

struct Case
{
    const char* name;
    std::function<std::vector<float>()> render;
};

inline const std::vector<Case>& cases()
{
    static const std::vector<Case> list = {
        { "bd_default_48k", [] { return renderBassDrum ({ 48000.0, 0.5f, 0.5f, 0.0f, false, 1.0f, 1.0, -1, 1.0, -1, 101 }); } },
        { "bd_boom_accent_up12_long", [] { return renderBassDrum ({ 48000.0, 1.0f, 1.0f, 12.0f, true, 1.8f, 1.0, -1, 1.0, -1, 1499 }); } },
        { "bd_short_down7_retuned_44k", [] { return renderBassDrum ({ 44100.0, 0.0f, 0.0f, -7.0f, false, 2.6f, 0.8408964, 1200, 1.3348399, -1, 37 }); } },
        { "bd_retrigger_in_attack", [] { return renderBassDrum ({ 48000.0, 0.3f, 0.8f, 3.0f, false, 1.0f, 1.0, -1, 1.0, 200, 61 }); } },
        { "bd_extreme_8k", [] { return renderBassDrum ({ 8000.0, 1.0f, 0.9f, 24.0f, true, 2.6f, 4.0, -1, 1.0, -1, 23 }); } },
        { "bd_low_384k", [] { return renderBassDrum ({ 384000.0, 0.7f, 0.2f, -24.0f, false, 1.0f, 0.25, 5000, 1.0, -1, 211 }); } },
        { "bank_low_48k", [] { return renderBank (48000.0, 1.0, -1, 1.0, false, 13); } },
        { "bank_high_48k", [] { return renderBank (48000.0, 1.0, -1, 1.0, true, 13); } },
        { "bank_high_retuned_96k", [] { return renderBank (96000.0, 1.0, 300, 0.6674199, true, 29); } },
        { "bank_low_up24_44k", [] { return renderBank (44100.0, 4.0, -1, 1.0, false, 7); } },
        { "cb_default_48k", [] { return renderCowbell (48000.0, 0.0f, 1.0f, 1.0, -1, 131); } },
        { "cb_up12_accent_44k", [] { return renderCowbell (44100.0, 12.0f, 1.8f, 0.8408964, 3000, 113); } },
        { "cy_default_48k", [] { return renderCymbal (48000.0, 0.5f, 0.5f, 1.0f, 1.0, 257); } },
        { "cy_bright_short_96k", [] { return renderCymbal (96000.0, 1.0f, 0.0f, 2.6f, 1.2599210, 311); } },
        { "hats_open_48k", [] { return renderHats (48000.0, 0.4f, 1.0f, -1, 53); } },
        { "hats_choke_44k", [] { return renderHats (44100.0, 0.9f, 1.8f, 700, 17); } },
    };
    return list;
}

} // namespace golden
