// SPDX-License-Identifier: AGPL-3.0-or-later
// What a producer hears when the project's rate changes or a drum is played
// again: every sound keeps its level at every sample rate, and no later hit
// starts harder than the first hit after loading, whatever state the
// oscillators, the noise and the ringing filters are in.
#include "kit_measure.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace kittest;

namespace
{

// One of the sixteen sounds: an instrument, with its switch on or off.
struct Sound
{
    int inst;
    bool alternate;
    const char* name;
};

const Sound kSounds[] = {
    { VxInst::BD, false, "bass drum" },   { VxInst::SD, false, "snare drum" }, { VxInst::LT, false, "low tom" },
    { VxInst::MT, false, "mid tom" },     { VxInst::HT, false, "hi tom" },     { VxInst::LT, true, "low conga" },
    { VxInst::MT, true, "mid conga" },    { VxInst::HT, true, "hi conga" },    { VxInst::RS, false, "rim shot" },
    { VxInst::RS, true, "claves" },       { VxInst::CP, false, "hand clap" },  { VxInst::CP, true, "maracas" },
    { VxInst::CB, false, "cowbell" },     { VxInst::CY, false, "cymbal" },     { VxInst::OH, false, "open hi-hat" },
    { VxInst::CH, false, "closed hi-hat" },
};

void select (vx::Kit& kit, const Sound& s)
{
    kittest::selectAlternate (kit, s.inst, s.alternate);
}

// Fourth-order Butterworth band (two high-pass and two low-pass sections).
struct BandFilter
{
    vx::SVF f[4];
    BandFilter (double lo, double hi, double sr)
    {
        const double q[2] = { 0.54119610, 1.30656296 };
        for (int i = 0; i < 2; ++i)
        {
            f[i].set (lo, q[i], sr);
            f[2 + i].set (hi, q[i], sr);
        }
    }
    float tick (float x)
    {
        x = f[1].tick (f[0].tick (x).hp).hp;
        return f[3].tick (f[2].tick (x).lp).lp;
    }
};

struct Band
{
    double lo, hi;
    const char* what;
};

// Energy per hit (dB) of `hits` hits, one a second, in each band at the
// kit's output slot. Several hits average the noise voices' randomness.
std::vector<double> bandLevels (const Sound& s, double sr, const std::vector<Band>& bands, int hits)
{
    vx::Kit kit;
    kit.prepare (sr);
    select (kit, s);
    std::vector<BandFilter> filters;
    for (const auto& b : bands)
        filters.emplace_back (b.lo, b.hi, sr);
    const int length = (int) sr;
    std::vector<double> e (bands.size(), 0.0);
    for (int h = 0; h < hits; ++h)
    {
        kit.trigger (s.inst, false);
        for (int i = 0; i < length; ++i)
        {
            float out[VxInst::count] = {};
            kit.tickSplit (out);
            for (size_t b = 0; b < bands.size(); ++b)
            {
                const double y = filters[b].tick (out[s.inst]);
                e[b] += y * y;
            }
        }
    }
    for (auto& v : e)
        v = 10.0 * std::log10 (v / (sr * hits));
    return e;
}

// Every sound, in the audible band, and the snare's snares in theirs, at the
// rates a project uses, against 48 kHz. The noise voices depend on the noise
// being scaled with the rate; the others on their filters and oscillators
// being tuned in Hz; the cymbal and hats on their filters and the bank's
// squares taking their 48 kHz responses at every other rate (left to their
// own designs, they were 1 to 1.5 dB louder at 96 kHz and above, 0.8 to
// 2.1 dB in the 4-10 kHz body of their sound). Their body is held to the
// same 0.5 dB, so a level that merely adds up is not enough.
TEST (RateIndependence, EverySoundKeepsItsLevelAtEveryRate)
{
    const double rates[] = { 44100.0, 96000.0, 192000.0, 384000.0 };
    for (const auto& s : kSounds)
    {
        std::vector<Band> bands { { 20.0, 20000.0, "20 Hz-20 kHz" } };
        if (s.inst == VxInst::SD)
            bands.push_back ({ 2000.0, 10000.0, "snares 2-10 kHz" });
        if (s.inst >= VxInst::CY)
            bands.push_back ({ 4000.0, 10000.0, "body 4-10 kHz" });
        const auto ref = bandLevels (s, 48000.0, bands, 6);
        std::vector<std::string> lines;
        for (const auto& b : bands)
            lines.push_back (std::string (s.name) + " (" + b.what + "):");
        for (double sr : rates)
        {
            const auto level = bandLevels (s, sr, bands, 6);
            for (size_t i = 0; i < bands.size(); ++i)
            {
                const double d = level[i] - ref[i];
                lines[i] += " " + std::to_string ((int) sr) + " " + std::to_string (d);
                EXPECT_LT (std::fabs (d), 0.5) << s.name << " " << bands[i].what << " at " << sr << " Hz: " << d << " dB";
            }
        }
        for (const auto& line : lines)
            std::printf ("  %s\n", line.c_str());
    }
}

// The largest change from one sample to the next over a hit's first 0.25 ms
// (counting from `before`, the sample before the hit: 0 after silence),
// relative to the hit's peak.
double onsetStep (const std::vector<float>& y, double sr, float before = 0.0f)
{
    const int window = (int) (0.00025 * sr);
    float peak = 0.0f, step = 0.0f;
    for (float v : y)
        peak = std::max (peak, std::fabs (v));
    for (int i = 0; i < window && i < (int) y.size(); ++i)
    {
        step = std::max (step, std::fabs (y[(size_t) i] - before));
        before = y[(size_t) i];
    }
    return peak > 0.0f ? step / peak : 0.0;
}

// The voices' free-running parts that a hit starts on: the cowbell's two
// squares and every noise generator (the metal bank runs with the kit).
void copyFreeRunning (const vx::Kit& from, vx::Kit& to)
{
    to.cb.osc1.phase = from.cb.osc1.phase;
    to.cb.osc2.phase = from.cb.osc2.phase;
    to.sd.noise = from.sd.noise;
    to.lt.noise = from.lt.noise;
    to.mt.noise = from.mt.noise;
    to.ht.noise = from.ht.noise;
    to.cp.noise = from.cp.noise;
}

// Hits on a kit that has played the sound before, after gaps that leave the
// oscillators, the bank and the noise at many different points, against the
// first hit after loading on a fresh kit whose free-running parts stand at
// exactly the same points: the only difference is what the earlier hits left
// in the voice's filters. Where a hit lands on a free-running bank or noise,
// its onset varies with the point it lands on, the first hit's too; the
// hardest later onset may be no more than 3 dB above the hardest first one.
TEST (CleanOnsets, NoLaterHitStartsHarderThanTheFirst)
{
    const double sr = 48000.0;
    const int gaps[] = { 0, 7, 31, 113, 389, 1021, 2999, 7919, 3, 57, 211, 613 };
    for (const auto& s : kSounds)
    {
        vx::Kit played;
        played.prepare (sr);
        select (played, s);
        int elapsed = 0;
        double later = 0.0, first = 0.0;
        for (int g : gaps)
        {
            // The earlier hit rings out; the gap moves the phases on.
            played.trigger (s.inst, false);
            elapsed += (int) renderUntilSilent (played, s.inst, (int) (3.0 * sr)).size();
            renderSlot (played, s.inst, g);
            elapsed += g;

            vx::Kit fresh;
            fresh.prepare (sr);
            select (fresh, s);
            renderSlot (fresh, s.inst, elapsed); // the bank to the same point
            copyFreeRunning (played, fresh);

            played.trigger (s.inst, false);
            fresh.trigger (s.inst, false);
            const int len = (int) (0.05 * sr);
            later = std::max (later, onsetStep (renderSlot (played, s.inst, len), sr));
            first = std::max (first, onsetStep (renderSlot (fresh, s.inst, len), sr));
            elapsed += len;
            elapsed += (int) renderUntilSilent (played, s.inst, (int) (3.0 * sr)).size();
        }
        ASSERT_GT (first, 0.0) << s.name;
        EXPECT_LE (later, first * 1.4125) << s.name << ": the hardest later onset step is " << later
                                          << " of its peak against the first hit's " << first;
        std::printf ("  %-14s first hit's onset step up to %.4f of its peak, later hits' up to %.4f (%+.1f dB)\n", s.name,
                     first, later, 20.0 * std::log10 (later / first));
    }
}

// The sounds that fade a restart in over their still-full filters (the
// cowbell, the toms' stick noise, the clap's first burst), struck again
// while they still sound, fade from the level they have: no jump from a
// decayed envelope to a full one, no drop towards zero. (The resonators of
// the other drums ring on continuously under a new strike by design.)
TEST (CleanOnsets, ARestartWhileSoundingIsNoHarderThanAFirstHit)
{
    const double sr = 48000.0;
    for (const auto& s : kSounds)
    {
        const bool fades = (s.inst >= VxInst::LT && s.inst <= VxInst::HT && ! s.alternate)
                        || (s.inst == VxInst::CP && ! s.alternate) || s.inst == VxInst::CB;
        if (! fades)
            continue;
        double first = 0.0, restart = 0.0;
        for (int at : { 240, 960, 2880 }) // 5, 20 and 60 ms into the hit
        {
            vx::Kit fresh;
            fresh.prepare (sr);
            select (fresh, s);
            renderSlot (fresh, s.inst, at);
            fresh.trigger (s.inst, false);
            first = std::max (first, onsetStep (renderSlot (fresh, s.inst, (int) (0.05 * sr)), sr));

            vx::Kit kit;
            kit.prepare (sr);
            select (kit, s);
            kit.trigger (s.inst, false);
            const auto ringing = renderSlot (kit, s.inst, at);
            kit.trigger (s.inst, false);
            restart = std::max (restart, onsetStep (renderSlot (kit, s.inst, (int) (0.05 * sr)), sr, ringing.back()));
        }
        EXPECT_LE (restart, first * 1.4125) << s.name << ": restart " << restart << " against a first hit's " << first;
        std::printf ("  %-14s first hit's onset step up to %.4f of its peak, a restart's up to %.4f (%+.1f dB)\n", s.name,
                     first, restart, 20.0 * std::log10 (restart / first));
    }
}

} // namespace
