// SPDX-License-Identifier: AGPL-3.0-or-later
// Hands a preset from the message thread to the audio thread in one piece.
//
// A preset changes four patterns, the two versions and up to every parameter
// the block reads. The message thread writes all of it into the image first;
// then the patterns go into the sequencer's store at a block boundary, and
// until the message thread has written every parameter through the host's
// path the audio thread plays the image's values instead of the half-written
// ones. So a block plays the preset before the load or the one after it,
// never a mixture.
//
// Who copies the image into the store: the audio thread at the start of its
// next block, or the message thread itself while no block runs (a host that
// has stopped calling the audio callback). A block that starts while the
// message thread is copying plays from the image. The parameters are written
// only once the hold is on, after every block that read them without it. The stage word and the
// block word below order this without a lock: the audio thread never waits; the
// message thread waits (yielding) only for the end of one block's processing.
#pragma once

#include "sequencer/Sequencer.h"

#include <array>
#include <atomic>
#include <thread>

namespace tessaron
{

template <int NumValues>
struct PresetImage
{
    int basicSlot = 0, fillSlot = 12;
    vx::Variation basic[2], fill[2], versions[2];
    bool replacesVersion[2] { false, false };
    std::array<float, NumValues> values {};
    std::array<bool, NumValues> held {};
};

template <int NumValues>
class PresetHandover
{
public:
    using Image = PresetImage<NumValues>;

    //==========================================================================
    // Message thread.

    // The image to fill for the next load, once the audio thread reads nothing of it.
    Image& beginWrite()
    {
        waitUntil ([this] {
            const int b = block.load();
            return stage.load() == Idle && b != Deciding && b != OnImage;
        });
        return image;
    }

    // The image is complete: from the next block on the audio thread plays it.
    // Returns once the patterns are in the store (or are being played from the
    // image) and the hold is on, so the parameters may be written.
    void publish (vx::Sequencer& seq)
    {
        stage.store (Ready);
        waitUntil ([this, &seq] { return stage.load() == Held || (tryInstall (seq) && stage.load() == Held); });
    }

    // Every parameter has been written: the block reads its own values again.
    void finish() { stage.store (Idle); }

    //==========================================================================
    // Audio thread, at the start and the end of every block.

    // The values the block must read instead of the parameters', or nullptr.
    const Image* beginBlock (vx::Sequencer& seq)
    {
        block.store (Deciding);
        int s = stage.load();
        if (s == Ready)
        {
            int expected = Ready;
            if (stage.compare_exchange_strong (expected, Installing))
            {
                install (seq);
                stage.store (Held);
                s = Held;
            }
            else
            {
                s = expected;
            }
        }
        if (s == MsgInstalling)
        {
            seq.overlay = { image.basicSlot, image.fillSlot, image.basic, image.fill,
                            { image.replacesVersion[0] ? &image.versions[0] : nullptr,
                              image.replacesVersion[1] ? &image.versions[1] : nullptr } };
            block.store (OnImage, std::memory_order_release);
            return &image;
        }
        if (s == Held)
        {
            block.store (OnImage, std::memory_order_release);
            return &image;
        }
        block.store (OnStore, std::memory_order_release);
        return nullptr;
    }

    void endBlock (vx::Sequencer& seq)
    {
        seq.overlay = {};
        block.store (Outside, std::memory_order_release);
    }

private:
    enum Stage : int { Idle, Ready, Installing, MsgInstalling, Held };
    // Where the audio thread's current block plays from. Deciding: it has
    // started and is reading the stage; the message thread waits that out.
    enum Block : int { Outside, Deciding, OnStore, OnImage };

    template <typename Condition>
    static void waitUntil (Condition done);

    // Copies the image into the store while no block plays from the store;
    // false when a block is running on the store (the audio thread then takes it).
    bool tryInstall (vx::Sequencer& seq)
    {
        int expected = Ready;
        if (! stage.compare_exchange_strong (expected, MsgInstalling))
            return false;
        int b;
        while ((b = block.load()) == Deciding)
            std::this_thread::yield();
        if (b == OnStore)
        {
            stage.store (Ready);
            return false;
        }
        install (seq);
        stage.store (Held);
        return true;
    }

    void install (vx::Sequencer& seq)
    {
        for (int v = 0; v < 2; ++v)
        {
            seq.patterns[image.basicSlot][v].copyFrom (image.basic[v]);
            seq.patterns[image.fillSlot][v].copyFrom (image.fill[v]);
            if (image.replacesVersion[v])
                seq.versions[v].copyFrom (image.versions[v]);
        }
    }

    Image image;
    // Deciding and the stage are stored and read in one total order (so that
    // the message thread and a block starting never both miss each other);
    // the outcome of a decision only needs to be seen after it.
    std::atomic<int> stage { Idle };
    std::atomic<int> block { Outside };
};

} // namespace tessaron

template <int N>
template <typename Condition>
void tessaron::PresetHandover<N>::waitUntil (Condition done)
{
    while (! done())
        std::this_thread::yield();
}
