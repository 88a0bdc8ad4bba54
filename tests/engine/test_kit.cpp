// SPDX-License-Identifier: AGPL-3.0-or-later
// The shared building blocks (filter, square, noise, decay formulas, fast
// transcendentals) and the kit: instrument numbering, triggering and accent,
// levels and trims, the hi-hat choke, global tune, preparation, and staying
// finite at extreme rates and settings.
#include "kit_measure.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>

using namespace kittest;

namespace
{

//==============================================================================
// Building blocks

TEST (KitBlocks, FilterCoefficientsMatchHandComputedValues)
{
    vx::SVF f;
    f.ic1eq = 0.25f;
    f.ic2eq = -0.5f;
    f.set (1000.0, 0.7071, 48000.0);
    EXPECT_FLOAT_EQ (f.g, 0.0655434653f);
    EXPECT_FLOAT_EQ (f.k, 1.41422713f);
    EXPECT_FLOAT_EQ (f.a1, 0.911585927f);
    EXPECT_FLOAT_EQ (f.a2, 0.0597484969f);
    EXPECT_FLOAT_EQ (f.a3, 0.00391612342f);
    // Setting coefficients leaves a ringing filter ringing.
    EXPECT_EQ (f.ic1eq, 0.25f);
    EXPECT_EQ (f.ic2eq, -0.5f);
}

TEST (KitBlocks, FilterLimitsCutoffAndDamping)
{
    struct Case
    {
        double cutoff, q;
        float g, k;
    };
    const Case cases[] = {
        { 2.0, 1.0, 0.000327249232f, 1.0f },      // below 5 Hz: 5 Hz
        { 30000.0, 1.0, 31.8205166f, 1.0f },      // above 0.49 sr: 23520 Hz
        { 1000.0, 0.05, 0.0655434653f, 20.0f },   // q not above 0.05: k = 20
        { 1000.0, 0.0, 0.0655434653f, 20.0f },
        { 1000.0, 0.051, 0.0655434653f, 19.6078434f },
    };
    for (const auto& c : cases)
    {
        vx::SVF f;
        f.set (c.cutoff, c.q, 48000.0);
        EXPECT_FLOAT_EQ (f.g, c.g) << c.cutoff << " Hz, q " << c.q;
        EXPECT_FLOAT_EQ (f.k, c.k) << c.cutoff << " Hz, q " << c.q;
    }
}

TEST (KitBlocks, FilterTickMatchesHandComputedValues)
{
    vx::SVF f;
    f.a1 = 0.5f, f.a2 = 0.25f, f.a3 = 0.125f, f.k = 1.5f;
    f.ic1eq = 0.2f, f.ic2eq = -0.1f;
    const auto o = f.tick (1.0f);
    EXPECT_FLOAT_EQ (o.bp, 0.375f);
    EXPECT_FLOAT_EQ (o.lp, 0.0875f);
    EXPECT_FLOAT_EQ (o.hp, 0.35f);
    EXPECT_FLOAT_EQ (f.ic1eq, 0.55f);
    EXPECT_FLOAT_EQ (f.ic2eq, 0.275f);
}

TEST (KitBlocks, FilterOutputsSplitTheSignal)
{
    // A 200 Hz tone through a 2 kHz filter: the low-pass passes it, the
    // high-pass removes it, and low + k band + high gives the input back.
    vx::SVF f;
    f.set (2000.0, 0.7071, 48000.0);
    double lp = 0.0, hp = 0.0, in = 0.0;
    for (int i = 0; i < 48000; ++i)
    {
        const float x = (float) std::sin (2.0 * vx::kPi * 200.0 * i / 48000.0);
        const auto o = f.tick (x);
        EXPECT_NEAR (o.lp + f.k * o.bp + o.hp, x, 1e-5f);
        if (i >= 4800)
        {
            lp += o.lp * o.lp;
            hp += o.hp * o.hp;
            in += (double) x * x;
        }
    }
    EXPECT_NEAR (lp / in, 1.0, 0.01);
    EXPECT_LT (hp / in, 1e-3);
}

TEST (KitBlocks, SquareMatchesHandComputedValues)
{
    struct Case
    {
        double phase, inc;
        float value;
        double nextPhase;
    };
    const Case cases[] = {
        { 0.2, 0.1, 1.0f, 0.3 },          // high part, far from the edges
        { 0.7, 0.1, -1.0f, 0.8 },         // low part
        { 0.05, 0.1, 0.75f, 0.15 },       // just after the rising edge: 1 + (2u - u^2 - 1), u = 0.5
        { 0.95, 0.1, -0.75f, 0.05 },      // just before it: -1 + (u^2 + 2u + 1), u = -0.5; wraps
        { 0.5, 0.1, -0.363196f, 0.6 },    // just after the falling edge at 0.4798
        { 0.45, 0.1, 0.507196f, 0.55 },   // just before it
        { 0.0, 0.01, 0.0f, 0.01 },        // on the rising edge: halfway
    };
    for (const auto& c : cases)
    {
        vx::Square s;
        s.phase = c.phase;
        s.inc = c.inc;
        EXPECT_NEAR (s.tick(), c.value, 1e-6f) << "phase " << c.phase;
        EXPECT_NEAR (s.phase, c.nextPhase, 1e-12) << "phase " << c.phase;
    }
}

TEST (KitBlocks, SquareHasItsDutyCycleAndStaysBounded)
{
    // Its mean over whole periods is 2 * 0.4798 - 1, and the corrections
    // never push it past full scale.
    vx::Square s;
    s.inc = 1.0 / 480.0;
    double sum = 0.0;
    for (int i = 0; i < 4800; ++i)
    {
        const float v = s.tick();
        ASSERT_LE (std::fabs (v), 1.0f);
        sum += v;
    }
    EXPECT_NEAR (sum / 4800.0, 2.0 * 0.4798 - 1.0, 1e-4);
}

TEST (KitBlocks, NoiseFollowsTheXorshiftSequence)
{
    std::uint32_t state = vx::kNoiseSeed;
    EXPECT_EQ (state, 0x9E3779B9u);
    const std::uint32_t states[] = { 0x510c4619u, 0xe02e553eu, 0x7bb98f3au, 0x0183a8b5u };
    const float values[] = { -0.366812944f, 0.751413941f, -0.0333997011f, -0.988169611f };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ (vx::noise (state), values[i]);
        EXPECT_EQ (state, states[i]);
    }
    double sum = 0.0;
    for (int i = 0; i < 100000; ++i)
    {
        const float w = vx::noise (state);
        ASSERT_GE (w, -1.0f);
        ASSERT_LE (w, 1.0f);
        sum += w;
    }
    EXPECT_NEAR (sum / 100000.0, 0.0, 0.01);
}

TEST (KitBlocks, DecayFactorFallsSixtyDecibelsInItsTime)
{
    for (double sr : { 44100.0, 48000.0, 96000.0 })
        for (double T : { 0.012, 0.45, 5.2 })
        {
            const double d = vx::decayFactor (T, sr);
            EXPECT_NEAR (std::pow (d, T * sr), 0.001, 1e-6) << T << " s at " << sr;
        }
}

TEST (KitBlocks, ResonanceAndOnePoleFormulas)
{
    EXPECT_NEAR (vx::ringQ (52.47, 5.2), 124.087306, 1e-5);
    EXPECT_NEAR (vx::onePoleCoeff (400.0, 48000.0), 0.0510127138, 1e-9);
    // The corner is limited to 0.49 of the rate.
    EXPECT_DOUBLE_EQ (vx::onePoleCoeff (30000.0, 48000.0), vx::onePoleCoeff (23520.0, 48000.0));
}

TEST (KitBlocks, FastTanAndTanhStayWithinTheirErrorBounds)
{
    double worstTan = 0.0;
    for (int i = 1; i <= 200000; ++i)
    {
        const double x = 0.49 * vx::kPi * i / 200000.0; // up to the 0.49 sr cutoff limit
        worstTan = std::max (worstTan, std::fabs (vx::fastTan (x) / std::tan (x) - 1.0));
    }
    EXPECT_LT (worstTan, 3e-12);

    double worstTanh = 0.0;
    for (int i = -200000; i <= 200000; ++i)
    {
        const float x = (float) i * 1e-4f; // -20 .. 20
        worstTanh = std::max (worstTanh, std::fabs ((double) vx::fastTanh (x) - std::tanh ((double) x)));
    }
    EXPECT_LT (worstTanh, 2.5e-7);
    EXPECT_EQ (vx::fastTanh (0.0f), 0.0f);
    EXPECT_EQ (vx::fastTanh (-3.0f), -vx::fastTanh (3.0f));
    EXPECT_LE (std::fabs (vx::fastTanh (1e30f)), 1.0f);
}

//==============================================================================
// Instrument numbering

TEST (KitInstruments, NumberingAndCodes)
{
    EXPECT_EQ (VxInst::count, 12);
    const char* codes[] = { "AC", "BD", "SD", "LT", "MT", "HT", "RS", "CP", "CB", "CY", "OH", "CH" };
    for (int i = 0; i < VxInst::count; ++i)
        EXPECT_STREQ (VxInst::code[i], codes[i]);
    EXPECT_EQ (VxInst::CH, 11);
    EXPECT_STREQ (VxInst::altName[VxInst::RS], "Claves");
    EXPECT_STREQ (VxInst::name[VxInst::OH], "Open Hi-Hat");
}

TEST (KitInstruments, DialLabelsGoClockwiseAndMirror)
{
    // Index 0 sits lower left and the labels run clockwise round the dial;
    // the right half mirrors the left.
    double previous = -1e9;
    for (int i = 0; i < VxInst::count; ++i)
    {
        const auto& p = VxInst::offset[i];
        const double clockwiseFromUp = std::atan2 (p.x, -p.y);
        EXPECT_GT (clockwiseFromUp, previous) << i;
        previous = clockwiseFromUp;
        const auto& m = VxInst::offset[VxInst::count - 1 - i];
        EXPECT_FLOAT_EQ (p.x, -m.x) << i;
        EXPECT_FLOAT_EQ (p.y, m.y) << i;
    }
    EXPECT_FLOAT_EQ (VxInst::offset[0].x, -16.197f);
    EXPECT_FLOAT_EQ (VxInst::offset[0].y, 49.229f);
    EXPECT_FLOAT_EQ (VxInst::offset[3].y, -11.197f);
}

//==============================================================================
// Kit

std::unique_ptr<vx::Kit> makeKit (double sr = 48000.0)
{
    auto kit = std::make_unique<vx::Kit>();
    kit->prepare (sr);
    return kit;
}

TEST (Kit, PrepareWiresTheVoicesAndStartsTheBank)
{
    auto kit = makeKit (44100.0);
    EXPECT_EQ (kit->lt.index, 0);
    EXPECT_EQ (kit->mt.index, 1);
    EXPECT_EQ (kit->ht.index, 2);
    EXPECT_TRUE (kit->oh.open);
    EXPECT_FALSE (kit->ch.open);
    EXPECT_EQ (kit->cy.metal, &kit->metal);
    EXPECT_EQ (kit->oh.metal, &kit->metal);
    EXPECT_EQ (kit->ch.metal, &kit->metal);
    const double phases[] = { 0.0, 0.13, 0.26, 0.39, 0.52, 0.65 };
    const double hz[] = { 205.3, 304.4, 369.6, 522.7, 540.0, 800.0 };
    for (int i = 0; i < 6; ++i)
    {
        // The bank sounds from these phases; its squares run kit->metal.delay()
        // samples ahead of its sound (their edges are drawn that late).
        const double ahead = phases[i] + kit->metal.delay() * hz[i] / 44100.0;
        EXPECT_NEAR (kit->metal.osc[i].phase, ahead - std::floor (ahead), 1e-12);
        EXPECT_DOUBLE_EQ (kit->metal.osc[i].inc, hz[i] / 44100.0);
    }
    for (int i = 1; i < VxInst::count; ++i)
    {
        EXPECT_EQ (kit->voice (i)->sampleRate, 44100.0) << i;
        EXPECT_FALSE (kit->voice (i)->active) << i;
    }
    EXPECT_EQ (kit->voice (0), nullptr);
    EXPECT_EQ (kit->voice (12), nullptr);
}

// An idle kit leaves its slots alone and does not tick its metal bank; a
// cymbal or hat struck after any stretch of silence (ticked sample by sample
// or skipped a block at a time, the tuning moved in between) hears the bank
// just as if it had run all along: a bank ticked every sample beside it.
TEST (Kit, IdleKitRestsItsBankAndTheBankCatchesUpWhenAMetalVoiceIsStruck)
{
    struct Case
    {
        double rate;
        float tune, retuneTo; // semitones at the start and halfway through the silence
        int silence;          // samples before the strike
        int struck;
    };
    const Case cases[] = {
        { 48000.0, 0.0f, 0.0f, 0, VxInst::CY },        { 48000.0, 0.0f, 0.0f, 1, VxInst::OH },
        { 48000.0, 0.0f, 0.0f, 150, VxInst::CH },      { 48000.0, 0.0f, 0.0f, 20000, VxInst::CY },
        { 48000.0, -24.0f, -24.0f, 960000, VxInst::OH }, { 44100.0, 24.0f, 24.0f, 50000, VxInst::CY },
        { 44100.0, 0.0f, -12.0f, 44100, VxInst::CH },  { 96000.0, 0.0f, 0.0f, 70001, VxInst::CY },
        { 192000.0, -24.0f, 7.0f, 300000, VxInst::OH }, { 192000.0, 0.0f, 0.0f, 333, VxInst::CH },
    };
    for (const auto& c : cases)
    {
        const auto what = [&c] {
            return std::to_string (c.rate) + " Hz, " + std::to_string (c.silence) + " samples, inst "
                   + std::to_string (c.struck);
        };
        auto kit = makeKit (c.rate);
        vx::MetalBank ref;
        ref.prepare (c.rate);
        kit->setGlobalTune (c.tune);
        ref.retune (kit->globalPitch());
        for (int i = 0; i < c.silence;)
        {
            if (i == c.silence / 2 && c.retuneTo != c.tune)
            {
                kit->setGlobalTune (c.retuneTo);
                ref.retune (kit->globalPitch());
            }
            // Sample by sample for a while, then in blocks as a host's silent blocks go.
            const int half = c.silence / 2;
            const int block = i < 3000 ? 1 : std::min (512, (i < half ? half : c.silence) - i);
            if (block == 1)
            {
                float out[VxInst::count];
                for (float& o : out)
                    o = 7.0f;
                kit->tickSplit (out);
                for (float o : out)
                    ASSERT_EQ (o, 7.0f) << what();
            }
            else
            {
                kit->tickBank (block);
            }
            for (int k = 0; k < block; ++k)
                ref.tick();
            i += block;
        }
        EXPECT_TRUE (kit->isSilent()) << what();
        if (c.retuneTo == c.tune)
            EXPECT_EQ (kit->bankLag(), c.silence) << what();

        kit->trigger (c.struck, false);
        EXPECT_EQ (kit->bankLag(), 0) << what();
        float worst = 0.0f, level = 0.0f;
        for (int i = 0; i < 1500; ++i) // the closed hat, the shortest, lasts 50 ms
        {
            float out[VxInst::count] = {};
            kit->tickSplit (out);
            ASSERT_TRUE (kit->voice (c.struck)->active) << what();
            ref.tick();
            worst = std::max ({ worst, std::fabs (kit->metal.out1 - ref.out1), std::fabs (kit->metal.out2 - ref.out2) });
            level = std::max ({ level, std::fabs (ref.out1), std::fabs (ref.out2) });
        }
        EXPECT_GT (level, 0.05f) << what();
        EXPECT_LE (worst, 1.0e-5f * level) << what();
        for (int i = 0; i < vx::MetalBank::kNumOsc; ++i)
        {
            const double apart = std::fabs (kit->metal.osc[i].phase - ref.osc[i].phase);
            EXPECT_LT (std::min (apart, 1.0 - apart), 1e-9) << what() << ", square " << i;
        }
    }
}

TEST (Kit, TriggersOutsideTheSoundingInstrumentsDoNothing)
{
    auto kit = makeKit();
    for (int inst : { 0, 12, -1, 1000, INT_MIN, INT_MAX })
        kit->trigger (inst, true);
    for (int i = 1; i < VxInst::count; ++i)
        EXPECT_FALSE (kit->voice (i)->active) << i;
    for (int i = 0; i < 100; ++i)
    {
        float out[VxInst::count] = {};
        kit->tickSplit (out);
        for (float o : out)
            ASSERT_EQ (o, 0.0f);
    }
}

TEST (Kit, AccentGainRules)
{
    struct Case
    {
        bool accent;
        float setting, gain;
    };
    const Case cases[] = {
        { false, 0.5f, 1.0f }, { false, 1.0f, 1.0f }, { true, 0.0f, 1.0f }, { true, 0.5f, 1.8f }, { true, 1.0f, 2.6f },
    };
    for (const auto& c : cases)
    {
        auto kit = makeKit();
        kit->settings.accent = c.setting;
        for (int i = 1; i < VxInst::count; ++i)
        {
            kit->trigger (i, c.accent);
            EXPECT_FLOAT_EQ (kit->voice (i)->gain, c.gain) << i << " accent " << c.accent << " at " << c.setting;
        }
    }
}

TEST (Kit, AccentScalesALinearVoice)
{
    // The cowbell is linear in its gain: a full accent plays it 2.6 times
    // louder, sample for sample.
    auto plain = makeKit(), accented = makeKit();
    accented->settings.accent = 1.0f;
    plain->trigger (VxInst::CB, false);
    accented->trigger (VxInst::CB, true);
    const auto a = renderUntilSilent (*plain, VxInst::CB, 100000);
    const auto b = renderUntilSilent (*accented, VxInst::CB, 100000);
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (b[i], 2.6f * a[i], 1e-5f * 2.6f) << i;
}

// Each instrument's slot is level^2 * 1.6 * trim times what its voice renders.
TEST (Kit, LevelsAndTrimsScaleEachVoice)
{
    const float trims[VxInst::count] = { 0.0f, 1.0f, 1.0f, 1.0f, 0.68f, 0.52f, 1.0f, 1.25f, 1.15f, 1.2f, 1.0f, 1.35f };
    for (int inst = 1; inst < VxInst::count; ++inst)
        for (bool alternate : { false, true })
        {
            auto kit = makeKit(), raw = makeKit();
            for (auto* k : { kit.get(), raw.get() })
            {
                k->settings.level[inst] = 0.6f;
                k->settings.swLT = k->settings.swMT = k->settings.swHT = alternate;
                k->settings.swCP = alternate;
                k->trigger (inst, true);
            }
            EXPECT_FLOAT_EQ (vx::Kit::trim (inst, false), trims[inst]);
            // The congas sit at 0.7 of their toms' trims.
            const bool conga = alternate && inst >= VxInst::LT && inst <= VxInst::HT;
            EXPECT_FLOAT_EQ (vx::Kit::trim (inst, conga), conga ? 0.7f * trims[inst] : trims[inst]);
            const float scale = 0.6f * 0.6f * 1.6f * trims[inst] * (conga ? 0.7f : 1.0f);
            for (int i = 0; i < 3000; ++i)
            {
                float out[VxInst::count] = {};
                kit->tickSplit (out);
                raw->metal.tick();
                const float v = raw->voice (inst)->tick();
                ASSERT_NEAR (out[inst], scale * v, 1e-6f * (1.0f + std::fabs (v))) << inst << " at " << i;
            }
        }
}

TEST (Kit, RimShotAndClavesTrimFollowsTheSoundTheVoicePlays)
{
    // The trim is the one of the sound struck, whatever the switch says while
    // it rings: a rim shot keeps the rim shot's, a claves struck with the
    // switch up only for its trigger (as note 75 does) keeps the claves'.
    EXPECT_FLOAT_EQ (vx::Kit::trim (VxInst::RS, true), 0.2f);
    const float level = 0.75f * 0.75f * 1.6f;
    struct Case { bool strikeClaves; bool switchAfter; float trim; const char* what; };
    const Case cases[] = {
        { false, true, 1.0f, "rim shot, switch raised while it rings" },
        { true, false, 0.2f, "claves, switch lowered right after the strike" },
        { true, true, 0.2f, "claves, switch left up" },
    };
    for (const auto& c : cases)
    {
        auto kit = makeKit(), raw = makeKit();
        kit->settings.swRS = c.strikeClaves;
        raw->settings.swRS = c.strikeClaves;
        kit->trigger (VxInst::RS, false);
        raw->trigger (VxInst::RS, false);
        kit->settings.swRS = c.switchAfter;
        for (int i = 0; i < 2000; ++i)
        {
            if (i == 300)
                kit->settings.swRS = ! c.switchAfter;
            float out[VxInst::count] = {};
            kit->tickSplit (out);
            raw->metal.tick();
            const float v = raw->rc.tick();
            ASSERT_NEAR (out[VxInst::RS], c.trim * level * v, 1e-6f) << c.what << " at " << i;
        }
        EXPECT_EQ (kit->rc.claves, c.strikeClaves) << c.what;
    }
}

TEST (Kit, LevelZeroSilencesAVoiceThatStillEndsNormally)
{
    for (int inst : { (int) VxInst::BD, (int) VxInst::CB, (int) VxInst::CY, (int) VxInst::SD })
    {
        auto loud = makeKit(), muted = makeKit();
        muted->settings.level[inst] = 0.0f;
        loud->settings.bdDecay = muted->settings.bdDecay = 0.0f;
        loud->trigger (inst, true);
        muted->trigger (inst, true);
        const auto a = renderUntilSilent (*loud, inst, 1 << 22);
        const auto b = renderUntilSilent (*muted, inst, 1 << 22);
        EXPECT_EQ (a.size(), b.size()) << inst;
        EXPECT_GT (peakAbs (a), 0.05f) << inst;
        EXPECT_EQ (peakAbs (b), 0.0f) << inst;
        EXPECT_FALSE (muted->voice (inst)->active) << inst;
    }
}

//==============================================================================
// Hi-hat choke

TEST (KitChoke, ClosedHatShortensASoundingOpenHat)
{
    auto kit = makeKit(), free = makeKit();
    kit->settings.ohDecay = free->settings.ohDecay = 1.0f; // 0.81 s
    kit->trigger (VxInst::OH, false);
    free->trigger (VxInst::OH, false);
    const int chokeAt = 2400;
    renderSlot (*kit, VxInst::OH, chokeAt);
    renderSlot (*free, VxInst::OH, chokeAt);

    kit->trigger (VxInst::CH, false);
    free->trigger (VxInst::CB, false); // keep the two kits' work comparable
    const auto choked = renderUntilSilent (*kit, VxInst::OH, 48000);
    const auto open = renderUntilSilent (*free, VxInst::OH, 96000);

    // It fades from where it was (its first sample is unchanged) and is gone
    // within 12 ms to -60 dB, 16 ms to the -80 dB end, from a level below 1.
    ASSERT_GT (choked.size(), 2u);
    EXPECT_EQ (choked[0], open[0]);
    EXPECT_LE ((int) choked.size(), (int) (0.016 * 48000) + 1);
    EXPECT_GT ((int) choked.size(), (int) (0.010 * 48000));
    EXPECT_GT ((int) open.size(), (int) (0.5 * 48000));
}

TEST (KitChoke, OnlyAnOpenHatThatHasSoundedIsChoked)
{
    struct Case
    {
        const char* what;
        int openAt, closedAt; // sample of each trigger, -1 none
    };
    const Case cases[] = {
        { "same sample", 0, 0 },     // the open hat's n is still 0
        { "open silent", 500, 100 }, // closed first, open later
    };
    for (const auto& c : cases)
    {
        auto kit = makeKit(), alone = makeKit();
        std::vector<float> a, b;
        for (int i = 0; i < 20000; ++i)
        {
            if (i == c.openAt)
            {
                kit->trigger (VxInst::OH, false);
                alone->trigger (VxInst::OH, false);
            }
            if (i == c.closedAt)
                kit->trigger (VxInst::CH, false);
            float o1[VxInst::count] = {}, o2[VxInst::count] = {};
            kit->tickSplit (o1);
            alone->tickSplit (o2);
            a.push_back (o1[VxInst::OH]);
            b.push_back (o2[VxInst::OH]);
        }
        // The kit whose bank rested until the hat was struck plays it to float
        // rounding as the one whose bank ran from the closed hat on; a choke
        // would take the open hat 60 dB down within 12 ms.
        float worst = 0.0f;
        for (size_t i = 0; i < a.size(); ++i)
            worst = std::max (worst, std::fabs (a[i] - b[i]));
        EXPECT_LE (worst, 1.0e-5f * peakAbs (b)) << c.what;
        EXPECT_GT (peakAbs (a), 0.05f) << c.what;
    }
}

TEST (KitChoke, OpenHatNeverAffectsTheClosedOne)
{
    auto kit = makeKit(), alone = makeKit();
    kit->trigger (VxInst::CH, false);
    alone->trigger (VxInst::CH, false);
    std::vector<float> a, b;
    for (int i = 0; i < 4000; ++i)
    {
        if (i == 200)
            kit->trigger (VxInst::OH, true);
        float o1[VxInst::count] = {}, o2[VxInst::count] = {};
        kit->tickSplit (o1);
        alone->tickSplit (o2);
        a.push_back (o1[VxInst::CH]);
        b.push_back (o2[VxInst::CH]);
    }
    EXPECT_EQ (a, b);
    EXPECT_GT (peakAbs (a), 0.05f);
}

//==============================================================================
// Global tune

TEST (KitTune, GlobalTuneIsLimitedToTwoOctaves)
{
    struct Case
    {
        float semitones;
        double pitchFactor;
    };
    const Case cases[] = { { 0.0f, 1.0 }, { 12.0f, 2.0 }, { 24.0f, 4.0 }, { 30.0f, 4.0 }, { -30.0f, 0.25 },
                           { -24.0f, 0.25 }, { 7.0f, 1.4983070768766815 } };
    for (const auto& c : cases)
    {
        auto kit = makeKit();
        kit->setGlobalTune (c.semitones);
        EXPECT_DOUBLE_EQ (kit->globalPitch(), c.pitchFactor) << c.semitones;
        EXPECT_DOUBLE_EQ (kit->bd.pitch, c.pitchFactor) << c.semitones; // what every voice plays with
        EXPECT_DOUBLE_EQ (kit->metal.pitch, c.pitchFactor) << c.semitones;
        EXPECT_DOUBLE_EQ (kit->metal.osc[5].inc, 800.0 * c.pitchFactor / 48000.0) << c.semitones;
    }
}

TEST (KitTune, PlusThirtySoundsLikePlusTwentyFour)
{
    auto a = makeKit(), b = makeKit();
    a->setGlobalTune (30.0f);
    b->setGlobalTune (24.0f);
    for (int inst : { (int) VxInst::CB, (int) VxInst::CY, (int) VxInst::SD, (int) VxInst::BD })
    {
        a->trigger (inst, false);
        b->trigger (inst, false);
    }
    for (int i = 0; i < 9600; ++i)
    {
        float o1[VxInst::count] = {}, o2[VxInst::count] = {};
        a->tickSplit (o1);
        b->tickSplit (o2);
        for (int k = 0; k < VxInst::count; ++k)
            ASSERT_EQ (o1[k], o2[k]) << k << " at " << i;
    }
}

TEST (KitTune, TuneChangeMovesTheBassDrumAndTheBankButNotOtherSoundingDrums)
{
    auto kit = makeKit(), steady = makeKit();
    for (auto* k : { kit.get(), steady.get() })
    {
        k->settings.bdDecay = 1.0f;
        k->setGlobalTune (0.0f);
        k->trigger (VxInst::BD, false);
        k->trigger (VxInst::CB, false);
        k->trigger (VxInst::CY, false);
    }
    const float cymbalG = kit->cy.lowHp.g;
    const int change = 24000;
    std::vector<float> bd, cb, cbSteady;
    for (int i = 0; i < 96000; ++i)
    {
        if (i == change)
            kit->setGlobalTune (12.0f); // the next block
        float o1[VxInst::count] = {}, o2[VxInst::count] = {};
        kit->tickSplit (o1);
        steady->tickSplit (o2);
        bd.push_back (o1[VxInst::BD]);
        if (i < 26000)
        {
            cb.push_back (o1[VxInst::CB]);
            cbSteady.push_back (o2[VxInst::CB]);
        }
    }
    // The cowbell plays on at its pitch, the cymbal keeps its filters, the
    // bank follows at once and the ringing bass drum glides up an octave.
    EXPECT_EQ (cb, cbSteady);
    EXPECT_EQ (kit->cy.lowHp.g, cymbalG);
    EXPECT_DOUBLE_EQ (kit->metal.osc[0].inc, 2.0 * 205.3 / 48000.0);
    EXPECT_NEAR (zeroCrossingHz (bd, 12000, change, 48000.0), 52.47, 0.1);
    EXPECT_NEAR (zeroCrossingHz (bd, change + 2400, 96000, 48000.0), 104.94, 0.2);
}

//==============================================================================
// Sounding voices across triggers and rate changes

TEST (Kit, RetriggerKeepsTheRingingState)
{
    // A new hit on a ringing voice starts from what its filters hold, so it
    // differs from the same hit on a silent voice.
    for (int inst = 1; inst < VxInst::count; ++inst)
    {
        auto kit = makeKit(), fresh = makeKit();
        kit->trigger (inst, false);
        renderSlot (*kit, inst, 1440);
        renderSlot (*fresh, inst, 1440);
        kit->trigger (inst, false);
        fresh->trigger (inst, false);
        const auto a = renderSlot (*kit, inst, 200);
        const auto b = renderSlot (*fresh, inst, 200);
        float differ = 0.0f;
        for (int i = 0; i < 200; ++i)
            differ = std::max (differ, std::fabs (a[(size_t) i] - b[(size_t) i]));
        EXPECT_GT (differ, 1e-3f) << VxInst::code[inst];
    }
}

TEST (Kit, PrepareLetsSoundingVoicesCarryOn)
{
    auto kit = makeKit (48000.0);
    kit->settings.bdDecay = 0.0f; // 0.148 s
    kit->trigger (VxInst::BD, false);
    kit->trigger (VxInst::CB, false);
    renderSlot (*kit, VxInst::BD, 2400);
    kit->prepare (96000.0);
    EXPECT_TRUE (kit->bd.active);
    EXPECT_TRUE (kit->cb.active);
    // The bass drum now counts to its end at the new rate.
    const auto rest = renderUntilSilent (*kit, VxInst::BD, 1 << 20);
    EXPECT_EQ (2400 + (int) rest.size(), (int) ((0.07 * 1.4 + 0.05) * 96000.0) + 1);
    EXPECT_TRUE (allFinite (rest));
}

// Every instrument at the extremes of every setting, at 8 kHz and 384 kHz,
// hit repeatedly: the output stays finite and bounded, and every voice ends.
TEST (Kit, StaysFiniteAndEndsAtExtremeRatesAndSettings)
{
    for (double sr : { 8000.0, 384000.0 })
        for (int extreme = 0; extreme < 2; ++extreme)
        {
            auto kit = makeKit (sr);
            auto& s = kit->settings;
            const float amount = extreme ? 1.0f : 0.0f, tune = extreme ? 24.0f : -24.0f;
            s.accent = 1.0f;
            s.bdTone = s.bdDecay = s.sdTone = s.sdSnappy = s.cyTone = s.cyDecay = s.ohDecay = amount;
            s.bdTuning = s.sdTuning = s.ltTuning = s.mtTuning = s.htTuning = s.cbTuning = tune;
            s.bdBoom = s.swLT = s.swMT = s.swHT = s.swRS = s.swCP = extreme != 0;
            for (float& l : s.level)
                l = 1.0f;
            kit->setGlobalTune (tune);

            const int hitEvery = (int) (0.05 * sr);
            float peak = 0.0f;
            int i = 0;
            for (; i < (int) (9.0 * sr); ++i)
            {
                if (i < 10 * hitEvery && i % hitEvery == 0)
                    for (int inst = 1; inst < VxInst::count; ++inst)
                        kit->trigger (inst, (i / hitEvery + inst) % 2 == 0);
                float out[VxInst::count] = {};
                kit->tickSplit (out);
                for (float o : out)
                {
                    ASSERT_TRUE (std::isfinite (o)) << sr << " Hz, extreme " << extreme << " at " << i;
                    peak = std::max (peak, std::fabs (o));
                }
                bool any = false;
                for (int inst = 1; inst < VxInst::count; ++inst)
                    any = any || kit->voice (inst)->active;
                if (! any)
                    break;
            }
            EXPECT_LT (i, (int) (9.0 * sr)) << sr << " Hz, extreme " << extreme << ": a voice never ended";
            EXPECT_LT (peak, 40.0f) << sr << " Hz, extreme " << extreme;
            EXPECT_GT (peak, 0.01f) << sr << " Hz, extreme " << extreme;
            EXPECT_TRUE (std::isfinite (kit->metal.out1) && std::isfinite (kit->metal.out2));
        }
}

} // namespace
