// SPDX-License-Identifier: AGPL-3.0-or-later
// The metallic tone source behind the cymbal and both hi-hats: six detuned
// squares summed and split into a 3440 Hz and a 7100 Hz band. One bank per kit;
// its squares run free: the kit ticks it while a cymbal or hat sounds and moves
// it on in one step (skip) over the silence in between.
#pragma once

#include "Voice.h"

#include <iterator>
#include <memory>

namespace vx
{

// The squares of the metal voices, band-limited. Each edge of a square is
// drawn as a step that has passed through the same two filters at every
// rate: a triangle two samples of 48 kHz wide (the soft top the squares were
// voiced with: their harmonics weighted by sinc^2 (f / 48 kHz)) and a steep
// low-pass that keeps everything above 23.5 kHz out, so that nothing a
// high-tuned square has above half the rate folds back into the audible
// band. The steps are centred on their edges, so the squares come out
// `delay()` samples late: they run free, and nothing hears where their
// phases are.
//
// Per sample: begin (the squares' plain value at this sample), addEdge for
// every edge between this sample and the next, then take.
class SquareEdges
{
public:
    static constexpr int kPhases = 32;               // table rows per sample (linearly interpolated)
    static constexpr int kMaxHalf = 128;             // taps on either side of an edge, at most (436 kHz)
    static constexpr double kTopHz = 19500.0;        // the low-pass's centre ...
    static constexpr double kTransitionHz = 8000.0;  // ... and its transition, 15.5 to 23.5 kHz
    static constexpr double kStopDb = 70.0;          // its stop band
    static constexpr double kSoftRate = 48000.0;     // the triangle lasts two samples at this rate

    // The drawn step of one rate: how far it reaches and its rows. It is
    // the same for every SquareEdges at that rate and never changes once
    // built, so the edges of every kit in the process share one per rate.
    struct Step
    {
        double rate = 0.0;
        int half = 1, taps = 2; // taps = 2 * half
        // table[row][j]: the drawn step minus the plain one, j + 1 - half - after
        // samples from its edge, for after = 1 - row / kPhases.
        alignas (16) float table[kPhases + 1][2 * kMaxHalf] = {};
    };

    SquareEdges();

    // Takes the step for this rate (built here the first time any SquareEdges
    // asks for the rate, shared after that) and empties the pending samples.
    // Not for the audio thread: it may build a step and takes a lock.
    void prepare (double sampleRate);

    // The step drawn with; one object for all SquareEdges prepared at one rate.
    const Step& step() const noexcept { return *shared; }

    int delay() const noexcept { return half - 1; }

    // Forgets every pending sample.
    void clear() noexcept;

    void begin (float plain) noexcept { acc[cur] += plain; }

    // An edge of height `jump` at `after` (0 < after <= 1) of a sample past
    // the current one.
    void addEdge (float jump, double after) noexcept
    {
        double at = (1.0 - after) * kPhases;
        at = at < 0.0 ? 0.0 : at;
        int row = (int) at;
        row = row > kPhases - 1 ? kPhases - 1 : row;
        const float frac = (float) (at - row);
        const float c1 = jump * frac, c0 = jump - c1;
        const float* r0 = rows[row];
        const float* r1 = rows[row + 1];
        float* out = acc + (cur + 1 - half);
#if VX_METAL_SSE2
        // Four taps at a time; the rows are zero past `taps`, so the last
        // group adds nothing beyond the step.
        const __m128 v0 = _mm_set1_ps (c0), v1 = _mm_set1_ps (c1);
        for (int j = 0; j < taps; j += 4)
        {
            const __m128 add = _mm_add_ps (_mm_mul_ps (v0, _mm_load_ps (r0 + j)), _mm_mul_ps (v1, _mm_load_ps (r1 + j)));
            _mm_storeu_ps (out + j, _mm_add_ps (_mm_loadu_ps (out + j), add));
        }
#else
        for (int j = 0; j < taps; ++j)
            out[j] += c0 * r0[j] + c1 * r1[j];
#endif
    }

    // The finished sample `delay()` samples back; moves on to the next.
    float take() noexcept
    {
        float* slot = acc + (cur + 1 - half);
        const float y = *slot;
        *slot = 0.0f;
        if (++cur + half + 4 >= kBuffer) // room for the last group of four taps
            rewind();
        return y;
    }

private:
    static constexpr int kBuffer = 4 * kMaxHalf + 256;
    void rewind() noexcept;

    // The step is held here and read through `rows`, which points into it,
    // so the audio path only follows a pointer. Before the first prepare it
    // is a step that draws nothing.
    std::shared_ptr<const Step> shared;
    const float (*rows)[2 * kMaxHalf] = nullptr;
    int half = 1, taps = 2; // the step's, copied
    int cur = 0;            // acc index of the current sample
    alignas (16) float acc[kBuffer] = {};
};

// A set of N free-running squares (duty Square::kDuty) drawn into one
// SquareEdges: keeps their plain sum and adds the steps of their edges.
// A square at half the rate or above, which no step can draw, plays its mean.
template <int N>
struct SquareSet
{
    float plain = 0.0f; // sum of the squares' plain values at their phases
    bool still[N] = {}; // too high to draw: the mean 2 duty - 1 instead
    // Most samples lie far from every edge; `quiet` counts the coming ticks
    // known to have none, which only move the phases on.
    int quiet = 0;
    double perInc[N] = {}; // 1 / inc

    // After any change of increments or phases: recounts the plain sum.
    void retune (Square* const* osc) noexcept
    {
        plain = 0.0f;
        quiet = 0;
        for (int i = 0; i < N; ++i)
        {
            still[i] = ! (osc[i]->inc < 0.5);
            perInc[i] = still[i] ? 0.0 : 1.0 / osc[i]->inc;
            plain += still[i] ? (float) (2.0 * Square::kDuty - 1.0) : (osc[i]->phase < Square::kDuty ? 1.0f : -1.0f);
        }
    }

    // Starts the drawing afresh, so that the next tick's sample is already
    // complete (an emptied SquareEdges would start with delay() samples of
    // silence and then a hard step) and is the squares at the phases they
    // have now: what they played before is drawn again, and they move on
    // delay() samples ahead of what comes out.
    void prime (Square* const* osc, SquareEdges& edges) noexcept
    {
        const int back = edges.delay() + 1;
        for (int i = 0; i < N; ++i)
        {
            const double t = osc[i]->phase - back * osc[i]->inc;
            osc[i]->phase = t - std::floor (t);
            if (osc[i]->phase >= 1.0)
                osc[i]->phase = 0.0;
        }
        edges.clear();
        retune (osc);
        for (int k = 0; k < back + edges.delay(); ++k)
            tick (osc, edges);
    }

    // One sample of the squares' sum, delay() samples late.
    float tick (Square* const* osc, SquareEdges& edges) noexcept
    {
        constexpr double duty = Square::kDuty;
        edges.begin (plain);
        if (quiet > 0)
        {
            --quiet;
            for (int i = 0; i < N; ++i)
                osc[i]->phase += osc[i]->inc; // no edge, so no wrap either
            return edges.take();
        }
        double fewest = 1.0e6;
        for (int i = 0; i < N; ++i)
        {
            Square& o = *osc[i];
            const double t = o.phase, dt = o.inc;
            double next = t + dt;
            if (! still[i])
            {
                if (t < duty && next >= duty)
                {
                    edges.addEdge (-2.0f, (duty - t) / dt);
                    plain -= 2.0f;
                }
                if (next >= 1.0)
                {
                    edges.addEdge (2.0f, (1.0 - t) / dt);
                    plain += 2.0f;
                    if (next - 1.0 >= duty)
                    {
                        edges.addEdge (-2.0f, (1.0 + duty - t) / dt);
                        plain -= 2.0f;
                    }
                }
            }
            o.phase = next >= 1.0 ? next - 1.0 : next;
            // Tick k from here has an edge once phase + (k + 1) inc reaches
            // the next edge's phase.
            if (! still[i])
            {
                const double steps = ((o.phase < duty ? duty : 1.0) - o.phase) * perInc[i];
                fewest = steps < fewest ? steps : fewest;
            }
        }
        // The margin dwarfs any rounding in the phase sums.
        quiet = (int) (fewest - 1.0 - 1.0e-6);
        return edges.take();
    }
};

// Above 48 kHz the bank runs at 48 kHz, and so do the cymbal's and hats'
// filters on its bands; this carries their 48 kHz samples to the rate: a
// windowed-sinc interpolator (32 taps of 48 kHz samples, flat to 20.7 kHz,
// 70 dB down from 27.3 kHz). So the metal sounds are those of 48 kHz at
// every higher rate, including how their 48 kHz filters bend towards their
// zero at 24 kHz, with nothing of them above 24 kHz.
struct CoreInterpolation
{
    static constexpr int kHalf = 16, kTaps = 2 * kHalf, kRows = 64;
    // rows[r][j] weighs the sample j + 1 - kHalf - r / kRows from the point read.
    alignas (16) float rows[kRows + 1][kTaps] = {};

    static const CoreInterpolation& get(); // built once
};

template <int C>
class CoreUpsampler
{
public:
    static constexpr int kHalf = CoreInterpolation::kHalf, kTaps = CoreInterpolation::kTaps;

    void clear() noexcept
    {
        for (auto& h : history)
            std::fill (std::begin (h), std::end (h), 0.0f);
        pos = 0;
    }

    // The next 48 kHz sample of each channel.
    void push (const float* x) noexcept
    {
        pos = (pos + 1) & (kLength - 1);
        for (int c = 0; c < C; ++c)
            history[c][pos] = history[c][pos + kLength] = x[c];
    }

    // Every channel `after` (0 <= after < 1) of a 48 kHz sample past the one
    // kHalf samples before the newest.
    void read (double after, float* out) const noexcept
    {
        const auto& t = CoreInterpolation::get();
        const double at = after * CoreInterpolation::kRows;
        const int row = (int) at;
        const float frac = (float) (at - row);
        const float* t0 = t.rows[row];
        const float* t1 = t.rows[row + 1];
        float w[kTaps];
        for (int j = 0; j < kTaps; ++j)
            w[j] = t0[j] + frac * (t1[j] - t0[j]);
        for (int c = 0; c < C; ++c)
        {
            const float* h = history[c] + pos + kLength - kTaps + 1;
            float sum = 0.0f;
            for (int j = 0; j < kTaps; ++j)
                sum += h[j] * w[j];
            out[c] = sum;
        }
    }

    // The sample `back` samples before the newest of channel c (back < kTaps).
    float recent (int c, int back) const noexcept { return history[c][pos + kLength - back]; }

private:
    static constexpr int kLength = 64; // history, a power of two >= kTaps
    // Each sample twice, at pos and pos + kLength, so the newest kTaps are
    // always side by side.
    alignas (16) float history[C][2 * kLength] = {};
    int pos = 0;
};

// The cymbal and hats were voiced at 48 kHz, and that is how they must sound
// at every rate. At 48 kHz their bilinear filters already lean into the zero
// at half the rate: a band-pass there is narrower, a high-pass's skirt lower,
// than the same design at 96 kHz. The same designs at a higher rate sound up
// to 1.5 dB louder and brighter in the top octave. So at every other rate the
// metal path takes the responses the 48 kHz designs have in the audible band;
// at 48 kHz it keeps the designs themselves. (The squares' soft top is the
// same at every rate already: SquareEdges.)
namespace metalvoicing
{
constexpr double kRate = 48000.0;

inline bool isReference (double sampleRate) { return sampleRate == kRate; }

// A band-pass at `hz` with `q` whose peak and both -3 dB edges lie where
// those of the same band-pass at 48 kHz lie. Returns the gain its band-pass
// output needs to peak as high as the 48 kHz one (exactly 1 at 48 kHz).
double setBandPass (SVF& f, double hz, double q, double sampleRate);

// A high-pass at `hz` with `q` that meets the 48 kHz design's response at
// its corner and in its skirt. (The low-passes keep their own designs: they
// pass what the 48 kHz ones pass, within 0.3 dB up to their corners, and
// differ only deeper in the stop band, where no second-order low-pass
// follows a 48 kHz one's fall to its zero at 24 kHz.)
void setHighPass (SVF& f, double hz, double q, double sampleRate);

} // namespace metalvoicing

class MetalBank
{
public:
    static constexpr int kNumOsc = 6;
    static constexpr double kOscHz[kNumOsc] = { 205.3, 304.4, 369.6, 522.7, 540.0, 800.0 };
    static constexpr double kStartPhase[kNumOsc] = { 0.0, 0.13, 0.26, 0.39, 0.52, 0.65 };
    static constexpr double kBandLowHz = 3440.0, kBandHighHz = 7100.0, kBandQ = 1.4;

    // Stores the rate, starts the sound at the spread start phases (the
    // squares themselves then run delay() samples ahead) and retunes to the
    // pitch it had.
    void prepare (double sampleRate);

    // New increments and band filters for pitch factor p; phases and filter
    // states carry on.
    void retune (double p);

    // One sample: updates out1 (low band) and out2 (high band). Inline: the
    // kit runs it every sample a cymbal or hat sounds. The phases are meant
    // to be moved by tick, skip, prepare and retune only.
    inline void tick();

    // Moves the bank on by `samples` samples nobody listened to, at a small
    // fixed cost however many they are: the squares' phases jump to where
    // ticking would have taken them (to the rounding of one multiplication
    // instead of many additions), then the last warmUp() samples are ticked,
    // which draws the squares' edges afresh and lets the bands settle from
    // whatever they held. What the bank plays after it is what it would have
    // played ticked all along, to float rounding. No allocation, no lock.
    void skip (std::int64_t samples) noexcept;

    // Samples skip works out at its end (16 ms and the reach of the squares'
    // drawn edges and the interpolator's taps; samples at 48 kHz above it),
    // so a catch-up costs that much at most, about 800 samples of the bank
    // at any rate.
    int warmUp() const noexcept { return warm; }

    Square osc[kNumOsc];
    SVF bandLow, bandHigh;
    float out1 = 0.0f, out2 = 0.0f;
    double sampleRate = 48000.0;
    double pitch = 1.0;

    // The rate the squares and bands run at: the sample rate up to 48 kHz,
    // 48 kHz above it (CoreUpsampler carries the bands to the rate).
    double coreRate() const noexcept { return upsampled ? kUpsampleFrom : sampleRate; }
    static constexpr double kUpsampleFrom = 48000.0;
    bool isUpsampled() const noexcept { return upsampled; }

    // Above 48 kHz, for voices that filter the bands at 48 kHz too: whether
    // the last tick made a new 48 kHz sample, the bands `back` 48 kHz
    // samples before the newest, and where between the 48 kHz samples the
    // last tick's out1 and out2 lie (CoreUpsampler::read).
    bool coreTicked() const noexcept { return newCore; }
    float coreLow (int back) const noexcept { return up.recent (0, back); }
    float coreHigh (int back) const noexcept { return up.recent (1, back); }
    double corePosition() const noexcept { return coreTime; }

    // Core samples by which the squares reach the bands late (SquareEdges).
    int delay() const noexcept { return edges.delay(); }

    // The drawn step the squares' edges use (shared by every bank at the rate).
    const SquareEdges::Step& edgeStep() const noexcept { return edges.step(); }

private:
    inline void tickCore (float& low, float& high);
    void jumpSquares (std::int64_t coreSamples) noexcept; // phases on as that many core ticks move them

    SquareEdges edges;
    SquareSet<kNumOsc> squares;
    int warm = 1; // warmUp()
    bool upsampled = false;
    double coreStep = 1.0;  // core samples per output sample
    double coreTime = 0.0;  // since the newest core sample, in core samples
    bool newCore = false;   // the last tick made a core sample
    CoreUpsampler<2> up;

    // bandLow's and bandHigh's a1, a2, a3 as pairs, so both band-passes tick
    // in one vector register; kept in step with the filters by retune.
    alignas (16) float bandA1[4] = {}, bandA2[4] = {}, bandA3[4] = {};
    // What the two band-pass outputs are scaled by to peak as they do at
    // 48 kHz (metalvoicing::setBandPass); 1 at 48 kHz, so out1 and out2
    // stay the band-pass outputs themselves there.
    alignas (16) float bandGain[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
};

inline void MetalBank::tick()
{
    if (! upsampled)
    {
        tickCore (out1, out2);
        return;
    }
    coreTime += coreStep;
    newCore = coreTime >= 1.0; // at most one: the step is below 1
    if (newCore)
    {
        coreTime -= 1.0;
        float x[2];
        tickCore (x[0], x[1]);
        up.push (x);
    }
    float y[2];
    up.read (coreTime, y);
    out1 = y[0], out2 = y[1];
}

inline void MetalBank::tickCore (float& low, float& high)
{
    Square* const o[kNumOsc] = { &osc[0], &osc[1], &osc[2], &osc[3], &osc[4], &osc[5] };
    const float x = squares.tick (o, edges) * 0.16666667f;
#if VX_METAL_SSE2
    // SVF::tick for both band-passes at once: the same operations in the same
    // order, so the results are those of bandLow.tick (x) and bandHigh.tick (x).
    const __m128 ic1 = _mm_unpacklo_ps (_mm_load_ss (&bandLow.ic1eq), _mm_load_ss (&bandHigh.ic1eq));
    const __m128 ic2 = _mm_unpacklo_ps (_mm_load_ss (&bandLow.ic2eq), _mm_load_ss (&bandHigh.ic2eq));
    const __m128 a1 = _mm_load_ps (bandA1), a2 = _mm_load_ps (bandA2), a3 = _mm_load_ps (bandA3);
    const __m128 t = _mm_sub_ps (_mm_set1_ps (x), ic2);
    const __m128 bp = _mm_add_ps (_mm_mul_ps (a1, ic1), _mm_mul_ps (a2, t));
    const __m128 lp = _mm_add_ps (_mm_add_ps (ic2, _mm_mul_ps (a2, ic1)), _mm_mul_ps (a3, t));
    const __m128 two = _mm_set1_ps (2.0f);
    const __m128 ic1n = _mm_sub_ps (_mm_mul_ps (two, bp), ic1);
    const __m128 ic2n = _mm_sub_ps (_mm_mul_ps (two, lp), ic2);
    _mm_store_ss (&bandLow.ic1eq, ic1n);
    _mm_store_ss (&bandHigh.ic1eq, _mm_shuffle_ps (ic1n, ic1n, 1));
    _mm_store_ss (&bandLow.ic2eq, ic2n);
    _mm_store_ss (&bandHigh.ic2eq, _mm_shuffle_ps (ic2n, ic2n, 1));
    const __m128 out = _mm_mul_ps (bp, _mm_load_ps (bandGain));
    _mm_store_ss (&low, out);
    _mm_store_ss (&high, _mm_shuffle_ps (out, out, 1));
#else
    low = bandLow.tick (x).bp * bandGain[0];
    high = bandHigh.tick (x).bp * bandGain[1];
#endif
}

} // namespace vx
