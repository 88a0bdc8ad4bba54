// SPDX-License-Identifier: AGPL-3.0-or-later
// The drum kit: the eleven sounding voices, the shared metal bank, the
// per-block settings copied from the parameters, and the trigger and render
// entry points the processor calls on the audio thread.
#pragma once

#include "BassDrum.h"
#include "ClapMaracas.h"
#include "MetalBank.h"
#include "MetalVoices.h"
#include "RimClave.h"
#include "SnareDrum.h"
#include "TomConga.h"
#include "Voice.h"

#include <cmath>
#include <cstdint>

namespace vx
{

// Instrument numbers in panel order. They index the kit's outputs, the level
// settings, the pattern rows and the trigger events.
struct VxInst
{
    enum Index : int
    {
        AC = 0, // accent: no voice, sets how much louder accented steps are
        BD,
        SD,
        LT,
        MT,
        HT,
        RS,
        CP,
        CB,
        CY,
        OH,
        CH
    };

    static constexpr int count = 12;

    // Parameter-ID suffix of each instrument ("level_BD", "sw_LT", ...).
    static constexpr const char* code[count] = { "AC", "BD", "SD", "LT", "MT", "HT",
                                                 "RS", "CP", "CB", "CY", "OH", "CH" };

    static constexpr const char* name[count] = { "Accent",     "Bass Drum", "Snare Drum",  "Low Tom",
                                                 "Mid Tom",    "Hi Tom",    "Rim Shot",    "Hand Clap",
                                                 "Cowbell",    "Cymbal",    "Open Hi-Hat", "Closed Hi-Hat" };

    // The sound an instrument's switch selects instead; empty when it has none.
    static constexpr const char* altName[count] = { "", "", "", "Low Conga", "Mid Conga", "Hi Conga",
                                                    "Claves", "Maracas", "", "", "", "" };

    // Label position of each instrument around the instrument-select dial,
    // relative to the dial's centre, in panel pixels (y grows downwards).
    struct Point
    {
        float x, y;
    };

    static constexpr Point offset[count] = {
        { -16.197f, 49.229f },  { -47.734f, 32.546f },  { -60.487f, 11.197f }, { -60.487f, -11.197f },
        { -47.734f, -32.546f }, { -16.197f, -49.229f }, { 16.197f, -49.229f }, { 47.734f, -32.546f },
        { 60.487f, -11.197f },  { 60.487f, 11.197f },   { 47.734f, 32.546f },  { 16.197f, 49.229f }
    };
};

// Raw parameter values the kit plays with, written once per audio block.
// Defaults are the parameters' defaults.
struct KitSettings
{
    float level[VxInst::count] = { 0.5f,  0.75f, 0.75f, 0.75f, 0.75f, 0.75f,
                                   0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f };
    float accent = 0.5f;     // 0..1
    float globalTune = 0.0f; // semitones
    bool bdBoom = false;
    float cbTuning = 0.0f; // semitones
    float bdTone = 0.5f, bdDecay = 0.5f, bdTuning = 0.0f;
    float sdTone = 0.5f, sdSnappy = 0.5f, sdTuning = 0.0f;
    float ltTuning = 0.0f, mtTuning = 0.0f, htTuning = 0.0f;
    float cyTone = 0.5f, cyDecay = 0.5f;
    float ohDecay = 0.4f;
    bool swLT = false, swMT = false, swHT = false, swRS = false, swCP = false; // true: alternate sound
};

class Kit
{
public:
    Kit();
    Kit (const Kit&) = delete; // the hat and cymbal voices point into this kit's bank
    Kit& operator= (const Kit&) = delete;

    static constexpr float kMaxGlobalTune = 24.0f;

    // Fixed loudness trim of an instrument, for its own sound or, with
    // `alternate`, the one its switch selects (claves, congas). 0 for the
    // accent.
    static float trim (int instrument, bool alternate);

    // Before any trigger or render, and at every sample-rate change. Sounding
    // voices carry on at the new rate.
    void prepare (double sampleRate);

    // Once per audio block, before the block's triggers: limits the global tune
    // to +-24 semitones, hands its pitch factor to every voice and retunes the
    // metal bank when the pitch moved.
    void setGlobalTune (float semitones);
    double globalPitch() const noexcept { return pitchFactor; }

    // Starts or restarts instrument 1..11 with the current settings; anything
    // else (the accent, out-of-range numbers) is ignored.
    void trigger (int instrument, bool accent);

    // The voice of instrument 1..11, nullptr for anything else.
    Voice* voice (int instrument);
    const Voice* voice (int instrument) const;

    // One sample of every sounding instrument into out[instrument]; the caller
    // clears the twelve slots first, silent instruments leave theirs alone.
    // Inline, so an idle kit's sample costs a count and nothing else.
    void tickSplit (float* out)
    {
        if (sounding & kMetalVoices)
            metal.tick();
        else
            ++bankBehind;
        if (sounding != 0)
            renderVoices (out);
    }

    // True while no voice sounds: a block without triggers then only needs
    // time to move on (tickBank), since every slot would stay 0.
    bool isSilent() const noexcept { return sounding == 0; }
    void tickBank (int numSamples)
    {
        if (sounding & kMetalVoices)
            for (int i = 0; i < numSamples; ++i)
                metal.tick();
        else
            bankBehind += numSamples;
    }

    // Samples the metal bank has yet to move on by: only the cymbal and hats
    // hear it, so while neither sounds it is not ticked, and it catches up
    // (MetalBank::skip) the moment one is struck or the tuning moves.
    std::int64_t bankLag() const noexcept { return bankBehind; }

    BassDrum bd;
    SnareDrum sd;
    TomConga lt, mt, ht;
    RimClave rc;
    ClapMaracas cp;
    Cowbell cb;
    MetalBank metal;
    Cymbal cy;
    HiHat oh, ch;

    KitSettings settings;

    // The level gain an instrument sounds at now: it glides to the level in
    // the settings with a time constant of kLevelGlideSeconds while the
    // instrument sounds, and starts at it when the instrument starts from silence.
    float levelNow (int instrument) const { return levelGlide[instrument]; }
    static constexpr double kLevelGlideSeconds = 0.005;

private:
    void wireUp();
    void renderVoices (float* out); // tickSplit's voices, after the bank's sample

    // Renders lt, mt and ht together (TomConga.h).
    TomTrio toms;

    float levelGlide[VxInst::count] = { 0.5f,  0.75f, 0.75f, 0.75f, 0.75f, 0.75f,
                                   0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f };
    float levelCoeff = 0.0f;
    double globalTune = 0.0, pitchFactor = 1.0;
    float glideLevel (int i) noexcept
    {
        const float target = settings.level[i];
        float& l = levelGlide[i];
        if (l != target)
        {
            l += (target - l) * levelCoeff;
            if (std::fabs (target - l) < 1.0e-6f)
                l = target;
        }
        return l;
    }

    // Bit i set while instrument i may be sounding, so an idle kit does no
    // work. Voices are started through trigger only.
    unsigned sounding = 0;
    static constexpr unsigned kMetalVoices = (1u << VxInst::CY) | (1u << VxInst::OH) | (1u << VxInst::CH);
    std::int64_t bankBehind = 0; // bankLag()
    void catchUpBank() noexcept
    {
        if (bankBehind > 0)
            metal.skip (bankBehind);
        bankBehind = 0;
    }
};

} // namespace vx

using VxInst = vx::VxInst;
