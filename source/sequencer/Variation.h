// SPDX-License-Identifier: AGPL-3.0-or-later
// One rhythm pattern: twelve step rows by instrument plus the lengths of its
// two parts, and the two ways it is written out (the attribute text of preset
// files and the fixed binary record of the saved state).
//
// The message thread loads and edits patterns while the audio thread plays
// them, so every field is its own lock-free atomic word. A pattern being
// rewritten may be played for one step with some rows new and some still old;
// no word is ever torn, and nothing here takes a lock or allocates except the
// text conversions, which belong to the message thread.
// Plain C++17, no framework.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vx
{

static_assert (std::atomic<std::uint32_t>::is_always_lock_free, "pattern rows must be lock-free");
static_assert (std::atomic<std::int32_t>::is_always_lock_free, "pattern lengths must be lock-free");
static_assert (std::atomic<bool>::is_always_lock_free, "pattern flags must be lock-free");

struct Variation
{
    static constexpr int kNumRows = 12;       // accent + eleven sounds, by instrument number
    static constexpr int kPartSteps = 16;     // steps a part can hold
    static constexpr int kSecondPartBit = 16; // bit of step 1 of the second part
    static constexpr std::size_t kRecordSize = 51;

    // Row 0 is the accent row; rows 1..11 are the sounding instruments.
    // Bits 0..15 are the first part's steps 1..16, bits 16..31 the second's.
    std::atomic<std::uint32_t> rows[kNumRows] {};
    std::atomic<std::int32_t> last1 { kPartSteps }; // steps of the first part, 1..16
    std::atomic<std::int32_t> last2 { kPartSteps }; // steps of the second part, 1..16
    std::atomic<bool> part2 { false };              // the second part is played

    Variation() { clear(); }
    Variation (const Variation&) = delete;
    Variation& operator= (const Variation&) = delete;

    // All rows off, both parts 16 steps, no second part.
    void clear();

    // Sets or clears one step in a single atomic OR/AND of its row, so a tap
    // written by the audio thread and a step key pressed in the editor at the
    // same moment both survive. Setting a second-part step switches the second
    // part on; clearing never switches it off. row 0..11, bit 0..31; others are ignored.
    void set (int row, int bit, bool on);

    std::uint32_t row (int r) const { return rows[r].load (std::memory_order_relaxed); }
    bool isSet (int r, int bit) const { return ((row (r) >> bit) & 1u) != 0; }

    // All twelve rows zero, accent row included. Such a B variation or fill
    // pattern counts as absent when the sequencer picks what to play.
    bool isEmpty() const;

    // Copies word by word (each store atomic on its own).
    void copyFrom (const Variation& other);

    // The lengths as one snapshot, so a length and a step-to-bit mapping
    // computed together agree even if an editor changes a length meanwhile.
    struct Shape
    {
        int last1 = kPartSteps, last2 = kPartSteps;
        bool part2 = false;

        // Steps of one loop: last1, plus last2 with a second part; at least 1.
        int length() const;
        // Bit played at loop step s: s in the first part, then 16 + (s - last1);
        // not clamped (the sequencer clamps what it plays).
        int bitForStep (int s) const { return s < last1 ? s : kSecondPartBit + (s - last1); }
    };

    Shape shape() const;
    int length() const { return shape().length(); }
    int bitForStep (int s) const { return shape().bitForStep (s); }

    //==========================================================================
    // Text form: one attribute per field of an XML element (the element's tag,
    // which names the pattern, is the caller's). Written in this order.
    static constexpr const char* kAttrRows = "rows";
    static constexpr const char* kAttrLast1 = "last1";
    static constexpr const char* kAttrLast2 = "last2";
    static constexpr const char* kAttrPart2 = "part2";

    // Attribute values; nullopt is an attribute the element does not have.
    struct TextForm
    {
        std::optional<std::string> rows, last1, last2, part2;
    };

    // Every attribute present: rows as lowercase hex without leading zeros
    // joined by ",", the lengths in decimal, part2 "1" or "0".
    TextForm toText() const;

    // Clears, then decodes whatever attributes are present. Never fails:
    // unreadable values fall back as the readers below describe.
    void fromText (const TextForm& text);

    // What a pattern version takes from its element: clears, then reads only
    // "rows" and "last1"; the second part stays off whatever the element says.
    void fromVersionText (const TextForm& text);

    // The pieces of the readers, for callers that hold single attributes.
    static std::string formatRows (const std::uint32_t (&values)[kNumRows]);
    // Piece i (split at every ",") sets row i for at most twelve pieces; rows
    // without a piece are left alone, so an empty text changes nothing. Hex
    // digits shift in (the last eight count); other characters are skipped.
    void readRows (const std::string& text);
    // Decimal after optional white space and sign, up to the first other
    // character (nothing readable is 0), clamped to 1..16; absent gives 16.
    static int parseLength (const std::optional<std::string>& text);
    // True when the first character after white space is 1, t, T, y or Y.
    static bool parseFlag (const std::optional<std::string>& text);

    //==========================================================================
    // Binary record, 51 bytes: rows 0..11 as 32-bit little-endian words, then
    // last1, last2 and part2 (1 or 0) as one byte each.
    using Record = std::array<std::uint8_t, kRecordSize>;

    Record toRecord() const;
    void writeRecord (std::uint8_t* dest) const; // writes kRecordSize bytes

    // Reads one record from the first `available` bytes of `data` (which may
    // be null when nothing is left). Data that ends early reads as zero: a row
    // not available in full is 0, a missing length byte becomes 1 after
    // clamping, a missing flag false. Length bytes are signed and clamped to
    // 1..16; any non-zero flag byte is true. Returns the bytes consumed.
    std::size_t readRecord (const std::uint8_t* data, std::size_t available);
};

} // namespace vx
