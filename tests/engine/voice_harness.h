// SPDX-License-Identifier: AGPL-3.0-or-later
// Drives single drum voices the way the kit does, without the kit: set the
// rate, mark the voice active, reset its count, give it the accent gain and
// its settings, call onTrigger, then tick it while it is active.
// Shared by the voice tests, the golden-render generator and the benchmark.
#pragma once

#include "engine/ClapMaracas.h"
#include "engine/RimClave.h"
#include "engine/SnareDrum.h"
#include "engine/TomConga.h"

#include <cmath>
#include <memory>
#include <vector>

namespace vxtest
{

inline double semis (double s) { return std::pow (2.0, s / 12.0); }

// The kit's trigger step for one voice: apply() copies the settings.
template <class V, class Apply>
void trigger (V& v, float gain, Apply&& apply)
{
    v.active = true;
    v.n = 0;
    v.gain = gain;
    apply (v);
    v.onTrigger();
}

// Ticks while the voice is active, at most maxSamples times.
inline std::vector<float> renderHit (vx::Voice& v, int maxSamples)
{
    std::vector<float> out;
    out.reserve ((size_t) maxSamples);
    while (v.active && (int) out.size() < maxSamples)
        out.push_back (v.tick());
    return out;
}

// Counts the samples a voice renders before it clears `active` itself.
inline int hitLength (vx::Voice& v, int limit = 1 << 24)
{
    int count = 0;
    while (v.active && count < limit)
    {
        v.tick();
        ++count;
    }
    return count;
}

// One hit of any of the voices in this group, described as data so tests and
// the golden generator can share tables of cases.
enum class Sound { Snare, Tom, Conga, RimShot, Claves, Clap, Maracas };

struct Hit
{
    Sound sound;
    double sampleRate = 48000.0;
    double pitch = 1.0;       // global pitch factor at the trigger(s)
    float gain = 1.0f;
    float tuning = 0.0f;      // snare or tom/conga tuning, semitones
    float tone = 0.5f;        // snare
    float snappy = 0.5f;      // snare
    int index = 0;            // tom/conga 0..2
    int retriggerAt = -1;     // sample at which the same voice is hit again
    float retriggerGain = 1.0f;
};

inline const char* soundName (Sound s)
{
    switch (s)
    {
        case Sound::Snare: return "snare";
        case Sound::Tom: return "tom";
        case Sound::Conga: return "conga";
        case Sound::RimShot: return "rimshot";
        case Sound::Claves: return "claves";
        case Sound::Clap: return "clap";
        case Sound::Maracas: return "maracas";
    }
    return "?";
}

inline std::unique_ptr<vx::Voice> makeVoice (const Hit& h)
{
    switch (h.sound)
    {
        case Sound::Snare: return std::make_unique<vx::SnareDrum>();
        case Sound::Tom:
        case Sound::Conga:
        {
            auto t = std::make_unique<vx::TomConga>();
            t->index = h.index; // the kit's prepare step numbers the toms
            return t;
        }
        case Sound::RimShot:
        case Sound::Claves: return std::make_unique<vx::RimClave>();
        case Sound::Clap:
        case Sound::Maracas: return std::make_unique<vx::ClapMaracas>();
    }
    return nullptr;
}

// Triggers `v` with the settings of `h` (the voice must match h.sound).
inline void triggerHit (vx::Voice& v, const Hit& h, float gain)
{
    v.pitch = h.pitch; // the global tune, as the kit hands it on
    switch (h.sound)
    {
        case Sound::Snare:
            trigger (static_cast<vx::SnareDrum&> (v), gain, [&] (vx::SnareDrum& s) {
                s.tone = h.tone;
                s.snappy = h.snappy;
                s.tuning = h.tuning;
            });
            break;
        case Sound::Tom:
        case Sound::Conga:
            trigger (static_cast<vx::TomConga&> (v), gain, [&] (vx::TomConga& t) {
                t.conga = h.sound == Sound::Conga;
                t.tuning = h.tuning;
            });
            break;
        case Sound::RimShot:
        case Sound::Claves:
            trigger (static_cast<vx::RimClave&> (v), gain,
                     [&] (vx::RimClave& r) { r.claves = h.sound == Sound::Claves; });
            break;
        case Sound::Clap:
        case Sound::Maracas:
            trigger (static_cast<vx::ClapMaracas&> (v), gain,
                     [&] (vx::ClapMaracas& c) { c.maracas = h.sound == Sound::Maracas; });
            break;
    }
}

// Renders `samples` samples of the hit on a fresh, prepared voice (0 once the
// voice has ended, as the kit leaves the slot of a silent voice untouched),
// retriggering it at h.retriggerAt if that is set.
inline std::vector<float> renderCase (const Hit& h, int samples)
{
    auto v = makeVoice (h);
    v->prepare (h.sampleRate);
    triggerHit (*v, h, h.gain);
    std::vector<float> out ((size_t) samples, 0.0f);
    for (int i = 0; i < samples; ++i)
    {
        if (i == h.retriggerAt)
            triggerHit (*v, h, h.retriggerGain);
        if (v->active)
            out[(size_t) i] = v->tick();
    }
    return out;
}

// Length of a hit that is not retriggered, in samples.
inline int caseLength (const Hit& h)
{
    auto v = makeVoice (h);
    v->prepare (h.sampleRate);
    triggerHit (*v, h, h.gain);
    return hitLength (*v);
}

} // namespace vxtest
