// SPDX-License-Identifier: AGPL-3.0-or-later
#include "MetalBank.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

namespace vx
{

//==============================================================================
namespace metalvoicing
{
namespace
{
// A corner limited as SVF::set limits it.
double limited (double hz, double sampleRate)
{
    return std::min (std::max (hz, 5.0), 0.49 * sampleRate);
}

double dampingFor (double q) { return q > 0.05 ? 1.0 / q : 20.0; }

// 1 / |H|^2 - 1 of a low-pass with prewarped gain g and damping k at
// t = tan (pi f / rate); the high-pass is the same at g / t for t / g.
double lowPassExcess (double w, double k) { return w * w * (k * k - 2.0) + w * w * w * w; }

// The low-pass (or high-pass) through the two points (t1, r1), (t2, r2) of
// 1 / |H|^2 - 1: with s = t^2 (low-pass, c = 1 / g^2) or 1 / t^2 (high-pass,
// c = g^2), r / s = (k^2 - 2) c + c^2 s, a line in s. False if it has none.
bool throughTwoPoints (SVF& f, bool highPass, double t1, double r1, double t2, double r2)
{
    const double s1 = highPass ? 1.0 / (t1 * t1) : t1 * t1;
    const double s2 = highPass ? 1.0 / (t2 * t2) : t2 * t2;
    const double cc = (r2 / s2 - r1 / s1) / (s2 - s1);
    if (! (cc > 0.0))
        return false;
    const double c = std::sqrt (cc);
    const double kk = (r1 / s1 - cc * s1) / c + 2.0;
    if (! (kk > 0.0))
        return false;
    f.setG (highPass ? std::sqrt (c) : 1.0 / std::sqrt (c), std::sqrt (kk));
    return true;
}

} // namespace

double setBandPass (SVF& f, double hz, double q, double sampleRate)
{
    if (isReference (sampleRate))
    {
        f.set (hz, q, sampleRate);
        return 1.0;
    }
    // A band-pass's -3 dB edges lie at w = sqrt (1 + k^2 / 4) -+ k / 2 of
    // its prewarped centre; their product is the centre's square and their
    // distance its bandwidth, at any rate.
    const double g48 = std::tan (kPi * limited (hz, kRate) / kRate), k = dampingFor (q);
    const double mid = std::sqrt (1.0 + 0.25 * k * k);
    const double f1 = kRate / kPi * std::atan ((mid - 0.5 * k) * g48);
    const double f2 = kRate / kPi * std::atan ((mid + 0.5 * k) * g48);
    if (f2 >= 0.49 * sampleRate)
    {
        f.set (hz, q, sampleRate);
        return 1.0;
    }
    const double t1 = std::tan (kPi * f1 / sampleRate), t2 = std::tan (kPi * f2 / sampleRate);
    const double g = std::sqrt (t1 * t2);
    f.setG (g, (t2 - t1) / g);
    return f.k / k; // the band-pass output peaks at 1 / k
}

void setHighPass (SVF& f, double hz, double q, double sampleRate)
{
    if (isReference (sampleRate))
    {
        f.set (hz, q, sampleRate);
        return;
    }
    // Met at the corner, where the 48 kHz design peaks at its q, and half an
    // octave below, in the skirt that shapes what it lets through. A corner
    // so close to 24 kHz that no high-pass meets both keeps its own design.
    const double corner = limited (hz, kRate);
    const double g48 = std::tan (kPi * corner / kRate), k = dampingFor (q);
    const double at[2] = { corner, corner * 0.70710678 };
    if (corner < 0.45 * std::min (sampleRate, kRate))
    {
        double t[2], r[2];
        for (int i = 0; i < 2; ++i)
        {
            const double t48 = std::tan (kPi * at[i] / kRate);
            r[i] = lowPassExcess (g48 / t48, k);
            t[i] = std::tan (kPi * at[i] / sampleRate);
        }
        if (throughTwoPoints (f, true, t[0], r[0], t[1], r[1]))
            return;
    }
    f.set (hz, q, sampleRate);
}

} // namespace metalvoicing

//==============================================================================

namespace
{
// Modified Bessel function I0, for the Kaiser window.
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 60 && term > 1.0e-17 * sum; ++k)
    {
        const double r = x / (2.0 * k);
        term *= r * r;
        sum += term;
    }
    return sum;
}

// Running integral of y on a grid of step dx (trapezoids), into g.
void integrate (const std::vector<double>& y, double dx, std::vector<double>& g)
{
    g.assign (y.size(), 0.0);
    for (size_t i = 1; i < y.size(); ++i)
        g[i] = g[i - 1] + 0.5 * (y[i - 1] + y[i]) * dx;
}

// g at grid position `at` (in grid steps), linearly interpolated, held at the ends.
double valueAt (const std::vector<double>& g, double at)
{
    if (at <= 0.0) return g.front();
    const double last = (double) (g.size() - 1);
    if (at >= last) return g.back();
    const size_t i = (size_t) at;
    const double f = at - (double) i;
    return g[i] + (g[i + 1] - g[i]) * f;
}

// y through a moving average `width` grid steps wide.
void boxAverage (std::vector<double>& y, double width)
{
    std::vector<double> g;
    integrate (y, 1.0, g);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = (valueAt (g, (double) i + 0.5 * width) - valueAt (g, (double) i - 0.5 * width)) / width;
}
} // namespace

namespace
{
// Draws the step for rate `sr` into `out`.
void buildStep (SquareEdges::Step& out, double sr)
{
    constexpr int kPhases = SquareEdges::kPhases, kMaxHalf = SquareEdges::kMaxHalf;
    constexpr double kTopHz = SquareEdges::kTopHz, kTransitionHz = SquareEdges::kTransitionHz;
    constexpr double kStopDb = SquareEdges::kStopDb, kSoftRate = SquareEdges::kSoftRate;
    auto& table = out.table;
    out.rate = sr;
    // Below 44.1 kHz the step of 44.1 kHz, slowed down to the rate; far above
    // 384 kHz one squeezed into kMaxHalf taps.
    const double slow = std::min (1.0, sr / 44100.0);
    const double topHz = kTopHz * slow, transitionHz = kTransitionHz * slow;
    const double softSeconds = 1.0 / (kSoftRate * slow);
    // Kaiser's estimate of the windowed sinc's length for the stop band.
    const double beta = 0.1102 * (kStopDb - 8.7);
    const double lengthSeconds = (kStopDb - 8.0) / (2.285 * 2.0 * kPi * transitionHz);
    double rate = sr;
    const double reachSeconds = 0.5 * lengthSeconds + softSeconds;
    if (std::ceil (reachSeconds * rate) + 1.0 > kMaxHalf)
        rate = (kMaxHalf - 1.0) / reachSeconds;
    const double lpHalf = 0.5 * lengthSeconds * rate; // in samples
    const double soft = softSeconds * rate;
    const int half = std::min (kMaxHalf, (int) std::ceil (lpHalf + soft) + 1);
    const int taps = 2 * half;
    out.half = half;
    out.taps = taps;

    // The step on a fine grid from -(half + 1) to half + 1 samples.
    constexpr int kFine = 4 * kPhases; // grid points per sample
    const int reach = (half + 1) * kFine;
    const double dx = 1.0 / kFine;
    const double fc = topHz / rate; // cycles per sample
    std::vector<double> h ((size_t) (2 * reach + 1));
    const double norm = besselI0 (beta);
    for (int i = 0; i < (int) h.size(); ++i)
    {
        const double x = (i - reach) * dx;
        const double r = x / lpHalf;
        if (std::fabs (r) >= 1.0)
            continue;
        const double arg = 2.0 * kPi * fc * x;
        const double sinc = std::fabs (arg) < 1.0e-12 ? 1.0 : std::sin (arg) / arg;
        h[(size_t) i] = 2.0 * fc * sinc * besselI0 (beta * std::sqrt (1.0 - r * r)) / norm;
    }
    boxAverage (h, soft * kFine); // two box averages make the triangle
    boxAverage (h, soft * kFine);
    std::vector<double> step;
    integrate (h, dx, step);
    const double total = step.back();

    for (int row = 0; row <= kPhases; ++row)
        for (int j = 0; j < 2 * kMaxHalf; ++j)
        {
            if (j >= taps)
            {
                table[row][j] = 0.0f;
                continue;
            }
            // j - half + row / kPhases samples from the edge, on the grid.
            const int at = (j - half) * kFine + row * (kFine / kPhases);
            const double s = step[(size_t) (at + reach)] / total;
            // The plain step is there from the edge on; the last row stands
            // for the sample just before the next one's edge position.
            const bool after = row < kPhases ? at >= 0 : at > 0;
            table[row][j] = (float) (s - (after ? 1.0 : 0.0));
        }
}

// The steps in use, one per rate. A step lives while some SquareEdges holds
// it; the store only remembers where it is (weakly), and forgets a rate once
// nothing holds its step. So an instance that outlives the store (a host
// that frees plug-ins after the module's statics are gone) still lets go of
// its step without touching the store, and the store itself is freed with
// the module's statics when the module is unloaded.
struct StepStore
{
    std::mutex lock;
    std::map<double, std::weak_ptr<const SquareEdges::Step>> steps;

    std::shared_ptr<const SquareEdges::Step> get (double rate)
    {
        const std::lock_guard<std::mutex> hold (lock);
        for (auto it = steps.begin(); it != steps.end();)
            it = it->second.expired() ? steps.erase (it) : std::next (it);
        auto& slot = steps[rate];
        if (auto held = slot.lock())
            return held;
        // Not make_shared: the store's weak reference would keep the table's
        // memory allocated after the last holder lets go.
        std::shared_ptr<SquareEdges::Step> made (new SquareEdges::Step());
        buildStep (*made, rate);
        slot = made;
        return made;
    }

    static StepStore& instance()
    {
        static StepStore store;
        return store;
    }
};

// Draws nothing: the step before any prepare.
const std::shared_ptr<const SquareEdges::Step>& unpreparedStep()
{
    static const std::shared_ptr<const SquareEdges::Step> step (new SquareEdges::Step());
    return step;
}
} // namespace

SquareEdges::SquareEdges()
    : shared (unpreparedStep()), rows (shared->table), half (shared->half), taps (shared->taps)
{
}

void SquareEdges::prepare (double sr)
{
    shared = StepStore::instance().get (sr);
    rows = shared->table;
    half = shared->half;
    taps = shared->taps;
    clear();
}



void SquareEdges::clear() noexcept
{
    std::fill (std::begin (acc), std::end (acc), 0.0f);
    cur = half - 1;
}

void SquareEdges::rewind() noexcept
{
    // The samples still being drawn move to the front.
    const int from = cur + 1 - half, count = 2 * half - 1;
    std::copy (acc + from, acc + from + count, acc);
    std::fill (acc + count, acc + kBuffer, 0.0f);
    cur = half - 1;
}

//==============================================================================

const CoreInterpolation& CoreInterpolation::get()
{
    static const CoreInterpolation table = [] {
        CoreInterpolation t;
        constexpr double kStopDb = 70.0;
        const double beta = 0.1102 * (kStopDb - 8.7), norm = besselI0 (beta);
        for (int row = 0; row <= kRows; ++row)
        {
            const double after = (double) row / kRows;
            double sum = 0.0, w[kTaps];
            for (int j = 0; j < kTaps; ++j)
            {
                const double x = j + 1 - kHalf - after;
                const double r = x / kHalf;
                const double window = std::fabs (r) < 1.0 ? besselI0 (beta * std::sqrt (1.0 - r * r)) / norm : 0.0;
                const double sinc = std::fabs (x) < 1.0e-12 ? 1.0 : std::sin (kPi * x) / (kPi * x);
                w[j] = sinc * window;
                sum += w[j];
            }
            for (int j = 0; j < kTaps; ++j)
                t.rows[row][j] = (float) (w[j] / sum); // each row passes DC exactly
        }
        return t;
    }();
    return table;
}

//==============================================================================

void MetalBank::prepare (double sr)
{
    sampleRate = sr;
    upsampled = sr > kUpsampleFrom;
    coreStep = upsampled ? kUpsampleFrom / sr : 1.0;
    coreTime = 0.0;
    for (int i = 0; i < kNumOsc; ++i)
        osc[i].phase = kStartPhase[i];
    edges.prepare (coreRate());
    retune (pitch); // keeps the tuning it had
    Square* const o[kNumOsc] = { &osc[0], &osc[1], &osc[2], &osc[3], &osc[4], &osc[5] };
    squares.prime (o, edges); // the bank sounds from its spread phases
    // Long enough, at every pitch and rate, for what a jump leaves behind
    // (squares' edges half drawn, the bands' old ringing) to die away to
    // within float rounding of the bank ticked all along: measured at 44.1 to
    // 192 kHz from two octaves down to two up, 16 ms leaves at most -127 dB
    // of the bands' level (8 ms left -103 dB with the bands tuned up two
    // octaves, which ring longest against the top of the rate).
    warm = (int) std::ceil (0.016 * coreRate()) + 2 * edges.delay() + 2 + (upsampled ? CoreInterpolation::kTaps : 0);
    if (upsampled)
    {
        // The first sample reads the bands at the moment they start, as the
        // 48 kHz bank's first sample is: the interpolator reaches kHalf
        // samples ahead, and before their start the bands were silent.
        CoreInterpolation::get();
        up.clear();
        for (int i = 0; i <= CoreInterpolation::kHalf; ++i)
        {
            float x[2];
            tickCore (x[0], x[1]);
            up.push (x);
        }
        coreTime = -coreStep;
    }
}

void MetalBank::retune (double p)
{
    const double rate = coreRate();
    for (int i = 0; i < kNumOsc; ++i)
        osc[i].inc = kOscHz[i] * p / rate;
    Square* const o[kNumOsc] = { &osc[0], &osc[1], &osc[2], &osc[3], &osc[4], &osc[5] };
    squares.retune (o);
    bandGain[0] = (float) metalvoicing::setBandPass (bandLow, kBandLowHz * p, kBandQ, rate);
    bandGain[1] = (float) metalvoicing::setBandPass (bandHigh, kBandHighHz * p, kBandQ, rate);
    bandA1[0] = bandLow.a1, bandA1[1] = bandHigh.a1;
    bandA2[0] = bandLow.a2, bandA2[1] = bandHigh.a2;
    bandA3[0] = bandLow.a3, bandA3[1] = bandHigh.a3;
    pitch = p;

}

void MetalBank::jumpSquares (std::int64_t coreSamples) noexcept
{
    for (auto& o : osc)
    {
        const double t = o.phase + std::fmod ((double) coreSamples * o.inc, 1.0);
        o.phase = t - std::floor (t);
        if (o.phase >= 1.0)
            o.phase = 0.0;
    }
    Square* const o[kNumOsc] = { &osc[0], &osc[1], &osc[2], &osc[3], &osc[4], &osc[5] };
    squares.retune (o); // the plain sum and the quiet count at the new phases
}

void MetalBank::skip (std::int64_t samples) noexcept
{
    if (samples <= 0)
        return;
    if (! upsampled)
    {
        if (samples > warm)
        {
            jumpSquares (samples - warm);
            samples = warm;
        }
        for (std::int64_t i = 0; i < samples; ++i)
            tickCore (out1, out2);
        return;
    }
    // Above 48 kHz the skipped samples make a core sample each time coreTime
    // passes 1; only the last of them is read from the interpolator, so a
    // catch-up costs the same at every rate.
    const double t = coreTime + (double) samples * coreStep;
    const double whole = std::floor (t);
    std::int64_t cores = (std::int64_t) whole;
    coreTime = t - whole;
    if (cores > warm)
    {
        jumpSquares (cores - warm);
        cores = warm;
    }
    for (std::int64_t i = 0; i < cores; ++i)
    {
        float x[2];
        tickCore (x[0], x[1]);
        up.push (x);
    }
    newCore = cores > 0 && coreTime < coreStep; // as the last tick would have left it
    float y[2];
    up.read (coreTime, y);
    out1 = y[0], out2 = y[1];
}

} // namespace vx
