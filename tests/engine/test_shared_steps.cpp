// SPDX-License-Identifier: AGPL-3.0-or-later
// The squares' drawn steps are built once per rate and shared by every kit in
// the process: kits at one rate read one table, a kit at another rate gets its
// own, a step stays whole while anything holds it, and sharing changes no
// sample of what a kit plays.
#include "engine/Kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{

// Every instrument struck together every 50 ms, then the global tune moved
// half-way through: every slot of every sample, as the kit renders them.
std::vector<float> playAll (vx::Kit& kit, double rate, int samples)
{
    std::vector<float> trace;
    trace.reserve ((size_t) samples * VxInst::count);
    const int every = (int) (0.05 * rate);
    for (int i = 0; i < samples; ++i)
    {
        if (i % every == 0)
            for (int inst = VxInst::BD; inst <= VxInst::CH; ++inst)
                kit.trigger (inst, ((inst + i / every) & 1) != 0);
        if (i == samples / 2)
            kit.setGlobalTune (5.0f);
        float out[VxInst::count] = {};
        kit.tickSplit (out);
        trace.insert (trace.end(), std::begin (out), std::end (out));
    }
    return trace;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

TEST (SharedSteps, OneStepPerRateAcrossKitsAndEdges)
{
    struct Case
    {
        double rate;
        double otherRate; // a rate whose step differs
    };
    for (const auto c : { Case { 48000.0, 44100.0 }, Case { 44100.0, 22050.0 }, Case { 96000.0, 32000.0 } })
    {
        SCOPED_TRACE (c.rate);
        auto a = std::make_unique<vx::Kit>(), b = std::make_unique<vx::Kit>(), other = std::make_unique<vx::Kit>();
        a->prepare (c.rate);
        b->prepare (c.rate);
        other->prepare (c.otherRate);
        EXPECT_EQ (&a->metal.edgeStep(), &b->metal.edgeStep());
        EXPECT_EQ (a->metal.edgeStep().rate, a->metal.coreRate());
        EXPECT_NE (&a->metal.edgeStep(), &other->metal.edgeStep());
        EXPECT_EQ (other->metal.edgeStep().rate, other->metal.coreRate());

        vx::SquareEdges lone, atOther;
        lone.prepare (a->metal.coreRate());
        atOther.prepare (other->metal.coreRate());
        EXPECT_EQ (&lone.step(), &a->metal.edgeStep());
        EXPECT_EQ (&atOther.step(), &other->metal.edgeStep());
        EXPECT_EQ (lone.delay(), lone.step().half - 1);
    }

    // Above 48 kHz the bank's squares run at 48 kHz, on the 48 kHz step.
    vx::Kit at48, at96, at882;
    at48.prepare (48000.0);
    at96.prepare (96000.0);
    at882.prepare (88200.0);
    EXPECT_EQ (&at96.metal.edgeStep(), &at48.metal.edgeStep());
    EXPECT_EQ (&at882.metal.edgeStep(), &at48.metal.edgeStep());
}

TEST (SharedSteps, AStepStaysWholeWhileHeldAndIsBuiltAgainTheSame)
{
    constexpr double rate = 50000.0; // a rate no other test keeps a step of
    auto first = std::make_unique<vx::SquareEdges>();
    first->prepare (rate);
    const vx::SquareEdges::Step* held = &first->step();
    const auto copy = std::make_unique<vx::SquareEdges::Step> (*held);
    EXPECT_GT (copy->half, 1);

    // Another holder moves on to another rate and back, a third comes and
    // goes: the step `first` reads is the same object, unchanged.
    auto second = std::make_unique<vx::SquareEdges>();
    second->prepare (rate);
    second->prepare (60000.0);
    EXPECT_NE (&second->step(), held);
    second->prepare (rate);
    EXPECT_EQ (&second->step(), held);
    second.reset();
    EXPECT_EQ (&first->step(), held);
    EXPECT_EQ (std::memcmp (copy.get(), held, sizeof (*copy)), 0);

    // Once nobody holds it, the next edges at the rate get a step built
    // afresh, identical to the first.
    first.reset();
    vx::SquareEdges again;
    again.prepare (rate);
    EXPECT_EQ (std::memcmp (copy.get(), &again.step(), sizeof (*copy)), 0);
}

TEST (SharedSteps, EdgesPreparedOnManyThreadsAtOnceShareOneStep)
{
    constexpr double rate = 64000.0;
    constexpr int kThreads = 8;
    std::vector<std::unique_ptr<vx::SquareEdges>> edges;
    for (int i = 0; i < kThreads; ++i)
        edges.push_back (std::make_unique<vx::SquareEdges>());
    std::vector<std::thread> threads;
    for (auto& e : edges)
        threads.emplace_back ([&e] { e->prepare (rate); });
    for (auto& t : threads)
        t.join();
    for (const auto& e : edges)
        EXPECT_EQ (&e->step(), &edges.front()->step());
    EXPECT_EQ (edges.front()->step().rate, rate);
}

// A kit that finds its step already built (and in use by a kit that plays
// along) plays sample for sample what a kit that built it alone played.
TEST (SharedSteps, SharingChangesNoSample)
{
    for (const double rate : { 52000.0, 104000.0 }) // rates no other test keeps a step of
    {
        SCOPED_TRACE (rate);
        const int samples = (int) (0.4 * rate);
        std::vector<float> alone;
        {
            auto kit = std::make_unique<vx::Kit>();
            kit->prepare (rate);
            alone = playAll (*kit, rate, samples);
        }
        auto along = std::make_unique<vx::Kit>(), kit = std::make_unique<vx::Kit>();
        along->prepare (rate);
        kit->prepare (rate);
        ASSERT_EQ (&along->metal.edgeStep(), &kit->metal.edgeStep());
        along->trigger (VxInst::CY, true);
        for (int i = 0; i < 1000; ++i)
        {
            float out[VxInst::count] = {};
            along->tickSplit (out);
        }
        EXPECT_TRUE (sameBits (playAll (*kit, rate, samples), alone));
    }
}

} // namespace
