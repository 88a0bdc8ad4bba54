// SPDX-License-Identifier: AGPL-3.0-or-later
// Rim shot (two very resonant filters struck together and saturated) or,
// switched, claves (one even more resonant filter, no envelope).
#pragma once

#include "Voice.h"

#include <cstdint>

namespace vx
{

class RimClave : public Voice
{
public:
    RimClave();
    void prepare (double sr) override;
    void onTrigger() override;
    float tick() override;

    bool claves = false;   // switch at trigger
    SVF res1;              // first resonator (both sounds)
    SVF res2;              // second resonator (rim shot only)
    float hpState = 0.0f;  // output high-pass state
    float hpCoef = 0.0f;
    float env = 0.0f;      // rim shot envelope (as far as the rings have run)
    float envDecay = 0.0f;

    // The rim shot rings and saturates at four times the rate and comes down
    // through two linear-phase half-band low-passes (4x to 2x, 2x to 1x), so
    // what the saturator makes above half the rate does not fold back. The
    // low-passes' centre lies kLookahead samples back from their newest
    // input, so the rings and the saturator run that many samples ahead of
    // the output: every output sample is the centre of what they made, and a
    // hit sounds from the very sample it is struck on. A strike while they
    // run ahead takes them back to the moment of the strike (their states
    // are kept for every sample they are ahead), forgets what they made from
    // there on and runs them ahead again with the new hit.
    static constexpr int kWidePairs = 5;    // 4x to 2x: non-zero taps either side of the centre
    static constexpr int kNarrowPairs = 12; // 2x to 1x
    static constexpr int kLookahead = (kNarrowPairs - 1) + (kWidePairs - 1) / 2; // samples at 1x
    static_assert ((kWidePairs - 1) % 2 == 0, "the two stages' centres must meet on a sample at 1x");

private:
    // Sample counts that follow the current rate, redone after a rate change
    // so a sounding hit carries on at the new one.
    void retime();
    double timedFor = 0.0; // rate the counts were made for; 0 = none yet
    int pulseEnd = 1;      // excitation while the hit's sample count is below this
    int last = 0;          // the hit ends once n exceeds this

    void makeSteps();               // the four-sample steps below, from res1 and res2
    struct Running; // the rings' state and envelope, held apart while a run of samples is made
    // One sample of the rings and the saturator at 4x, into the histories at
    // pos; `struck` while the hit's excitation may still be on.
    template <bool struck>
    void ring4x (Running& r, int hitSample, int pos);
    template <bool struck>
    void ringBlock (int fromHitSample); // kBlock samples of the rings, the saturator and the 4x to 2x stage
    void halveOne (int pos);        // the 4x to 2x stage for the sample at pos
    void halveTwo (int pos);        // and for pos and pos + 1 together
    void moveBack();                // the histories' latest kKeep samples back to their start
    void runAhead (int fromHitSample); // kLookahead samples of the rings, the saturator and the 4x to 2x stage
    void renderBlock();             // kBlock samples more of them, and the output's next kBlock samples
    void takeBack();                // the rings back to the output's sample, what they made since forgotten
    void clearLowPasses();

    // The rings' input is constant over the four samples of one sample at
    // the working rate, so the four steps of both rings are taken at once:
    // the state s = (res1.ic1eq, res1.ic2eq, res2.ic1eq, res2.ic2eq) gives
    // the four band-pass sums sum[k] = out[.][k] . s + outX[k] * x and the
    // state four steps on, next[.] . s + nextX * x (column j of each matrix
    // is the vector out[j] or next[j]). Worked out at every trigger. Between
    // runs of samples the rings' state lives here; res1 and res2 get it back
    // only when the rings stop or are taken back.
    alignas (16) float ring[4] = {};
    alignas (16) float out[4][4] = {}, outX[4] = {};
    alignas (16) float next[4][4] = {}, nextX[4] = {};

    // The envelope shapes the saturated ring at 4x too, so a strike that
    // restarts it over a ringing hit is band-limited like the rest.
    alignas (16) float envSteps[4] = {}; // its factor 0, 1, 2 and 3 samples on at 4x
    float envDecay4 = 0.0f;              // and four samples on

    // The output is made kBlock samples at a time: the rings run between
    // kLookahead and kLookahead + kBlock - 1 samples ahead of the output.
    static constexpr int kBlock = 8;
    static constexpr int kMostAhead = kLookahead + kBlock - 1;
    alignas (16) float block[kBlock] = {}; // the output's next samples, from the 2x to 1x stage
    int ready = 0;                         // of them not yet given out
    int aheadBy = 0;                       // samples the rings have made past the output's sample

    // The rings' state and the envelope before each of the last kStates
    // samples they made.
    static constexpr int kStates = 32; // a power of two above kMostAhead
    static_assert (kStates > kMostAhead, "the states must reach back to the output's sample");
    alignas (16) float states[kStates][4] = {};
    float envs[kStates] = {};
    std::uint32_t made = 0;            // samples the rings have made (their own count)
    bool ahead = false;                // the rings run ahead of the output

    // The low-passes' inputs, split by phase so every tap reads one
    // contiguous run across neighbouring outputs: at 4x the samples 0 and 2
    // (even) and 1 and 3 (odd) of each sample at 1x; at 2x the first (even)
    // and second (odd) of each. Only the odd phases meet the taps; the even
    // ones are the centres. Written from `at` (the next sample at 1x) on;
    // once full, the latest kKeep samples move back to the start, enough for
    // the taps and for what a strike takes back.
    static constexpr int kHistory = 256;  // samples at 1x
    static constexpr int kKeep = 64;
    static_assert (kKeep >= 2 * kNarrowPairs + kMostAhead + kBlock, "the histories must keep the taps' reach");
    static_assert (kHistory - kKeep >= kLookahead && kBlock % 4 == 0, "a run ahead or a block must fit");
    alignas (16) float evenWide[2 * kHistory] = {}, oddWide[2 * kHistory] = {};
    alignas (16) float evenNarrow[kHistory] = {}, oddNarrow[kHistory] = {};
    int at = kKeep;
    // The taps at odd distances 1, 3, 5 ... from the centre, each four times
    // over (one for each of the outputs worked out together).
    alignas (16) float wideTaps[kWidePairs][4] = {};
    alignas (16) float narrowTaps[kNarrowPairs][4] = {};
};

} // namespace vx
