// SPDX-License-Identifier: AGPL-3.0-or-later
#include "sequencer/Variation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using vx::Variation;

namespace
{
// A value with bits set in all four bytes, so a row that a clear or a reader failed to touch
// stands out against the expected zeros.
constexpr std::uint32_t kJunk = 0xDEADBEEFu;

// Gives every field a value that differs from the cleared state: non-zero rows, a set flag, and
// lengths that are neither 16 nor equal to each other, so swapped lengths show up too. Tests call
// it on the target first, since a fresh pattern would already look cleared.
void fillJunk (Variation& v)
{
    // The row index changes only the low four bits, so the rows are all different and none is
    // zero: row 0 holds 0xDEADBEEF and row 11 holds 0xDEADBEE4.
    for (int i = 0; i < Variation::kNumRows; ++i)
        v.rows[i].store (kJunk ^ (std::uint32_t) i);
    v.last1.store (3);
    v.last2.store (5);
    v.part2.store (true);
}

// Stores the words directly, with no clamping, which lets tests plant lengths such as -20 or
// 0x110. The rows are left alone.
void setShape (Variation& v, int last1, int last2, bool part2)
{
    v.last1.store (last1);
    v.last2.store (last2);
    v.part2.store (part2);
}

// Lengths in the range the readers produce, rows anything.
void fillRandom (Variation& v, std::mt19937& rng)
{
    for (auto& r : v.rows)
        r.store ((std::uint32_t) rng());
    // The remainder 0..15 plus 1 gives 1..16, so the readers' clamp never alters these lengths and
    // a round trip can be compared exactly. The three draws are arguments of one call, so the
    // compiler picks their order; tests should compare against the filled pattern, not against
    // fixed numbers.
    setShape (v, 1 + (int) (rng() % 16), 1 + (int) (rng() % 16), (rng() & 1) != 0);
}

// Uses EXPECT rather than ASSERT throughout, so one run reports every field that differs.
void expectSame (const Variation& a, const Variation& b)
{
    for (int i = 0; i < Variation::kNumRows; ++i)
        EXPECT_EQ (a.row (i), b.row (i)) << "row " << i;
    EXPECT_EQ (a.last1.load(), b.last1.load());
    EXPECT_EQ (a.last2.load(), b.last2.load());
    EXPECT_EQ (a.part2.load(), b.part2.load());
}

// Cleared means zero rows but full lengths: both lengths go to 16, not 0, and the second part is
// off.
void expectCleared (const Variation& v)
{
    for (int i = 0; i < Variation::kNumRows; ++i)
        EXPECT_EQ (v.row (i), 0u) << "row " << i;
    EXPECT_EQ (v.last1.load(), 16);
    EXPECT_EQ (v.last2.load(), 16);
    EXPECT_FALSE (v.part2.load());
}

std::string twelveZeros() { return "0,0,0,0,0,0,0,0,0,0,0,0"; }
} // namespace

//==============================================================================
TEST (Variation, ConstructedAndClearedPatternIsSilentAndSixteenSteps)
{
    Variation v;
    expectCleared (v);
    EXPECT_TRUE (v.isEmpty());
    EXPECT_EQ (v.length(), 16);

    fillJunk (v);
    EXPECT_FALSE (v.isEmpty());
    v.clear();
    expectCleared (v);
    EXPECT_TRUE (v.isEmpty());
}

TEST (Variation, AccentRowAloneMakesPatternNonEmpty)
{
    Variation v;
    v.set (0, 7, true);
    EXPECT_FALSE (v.isEmpty());
    v.set (0, 7, false);
    EXPECT_TRUE (v.isEmpty());
    // The last row and the highest bit, the opposite corner of the grid from the accent row.
    v.set (11, 31, true);
    EXPECT_FALSE (v.isEmpty());
}

TEST (Variation, SettingSecondPartStepOnClearedPatternMakesItThirtyTwoSteps)
{
    Variation v;
    // Bit 20 lies in the upper half of the word (16..31), so set() also switches the second part
    // on and the length becomes 16 + 16.
    v.set (3, 20, true);
    EXPECT_EQ (v.row (3), 1u << 20);
    EXPECT_TRUE (v.part2.load());
    EXPECT_EQ (v.length(), 32);
    // Step 5 of the second part is loop step 16 + 4.
    EXPECT_EQ (v.bitForStep (20), 20);
    EXPECT_TRUE (v.isSet (3, v.bitForStep (20)));
}

TEST (Variation, SetTouchesOnlyItsBitAndClearingKeepsSecondPart)
{
    Variation v;
    // A direct store bypasses set(), so the second part stays off although bits above 15 are
    // already present. That leaves the flag free to show what the calls below do to it.
    v.rows[5].store (0xF0F0F0F0u);

    v.set (5, 0, true);
    EXPECT_EQ (v.row (5), 0xF0F0F0F1u);
    EXPECT_FALSE (v.part2.load()) << "first-part bit must not switch the second part on";
    // Bit 4 is the lowest bit of the second hex digit, so that digit goes from F to E.
    v.set (5, 4, false);
    EXPECT_EQ (v.row (5), 0xF0F0F0E1u);
    // Bit 15 is the last one of the first part and is already set here; what matters is that the
    // flag stays off right at the boundary.
    v.set (5, 15, true);
    EXPECT_FALSE (v.part2.load());
    // One bit further is the first of the second part, and this is the call that turns the flag
    // on.
    v.set (5, 16, true);
    EXPECT_TRUE (v.part2.load());
    v.set (5, 31, false);
    EXPECT_EQ (v.row (5), 0x70F1F0E1u);
    EXPECT_TRUE (v.part2.load()) << "clearing never switches the second part off";

    // Setting a bit already set, or clearing a clear one, changes nothing.
    v.set (5, 0, true);
    v.set (5, 1, false);
    EXPECT_EQ (v.row (5), 0x70F1F0E1u);

    // Other rows untouched throughout.
    for (int r = 0; r < Variation::kNumRows; ++r)
    {
        if (r == 5)
            continue;
        EXPECT_EQ (v.row (r), 0u) << "row " << r;
    }
}

TEST (Variation, SetIgnoresOutOfRangeRowsAndBits)
{
    Variation v;
    // The first four pairs each step just past one edge: valid rows are 0..11 and valid bits
    // 0..31.
    const std::pair<int, int> bad[] = { { -1, 0 }, { 12, 0 }, { 0, -1 }, { 0, 32 }, { 100, 100 } };
    for (auto [row, bit] : bad)
        v.set (row, bit, true);
    // Also checks the flag: bits 32 and 100 are above 15, yet a rejected call must not switch the
    // second part on.
    expectCleared (v);
}

TEST (Variation, ConcurrentWritersOnOneRowBothTakeEffect)
{
    // Two writers set disjoint bits of the same rows at the same time, each
    // bit exactly once; a read-modify-write that is not atomic loses bits of
    // the other writer for good.
    constexpr int kPatterns = 4000;
    std::unique_ptr<Variation[]> pats (new Variation[kPatterns]);
    // Starts at -1 so that neither writer counts as having arrived at pattern 0 before it says so.
    std::atomic<int> reached[2] { { -1 }, { -1 } };
    auto writer = [&] (int firstBit) {
        // First bit 0 gives slot 0 and first bit 16 gives slot 1, so each thread publishes its own
        // progress and watches the other's.
        const int self = firstBit / 16;
        for (int p = 0; p < kPatterns; ++p)
        {
            // Keep both writers on the same pattern so they really collide.
            reached[self].store (p);
            // Each writer announces p before it waits, so the two cannot block each other. The
            // test is "less than" because the other may already have finished this pattern and
            // announced the next.
            while (reached[1 - self].load() < p) {}
            for (int row = 0; row < Variation::kNumRows; ++row)
                for (int b = firstBit; b < firstBit + 16; ++b)
                    pats[p].set (row, b, true);
        }
    };
    // The lambda captures the patterns and counters by reference, so both threads must be joined
    // before these locals go away. The joins also make all their writes visible to the check
    // below.
    std::thread a (writer, 0), b (writer, 16);
    a.join();
    b.join();
    // Counts damaged rows and checks once at the end, instead of printing up to 4000 * 12 separate
    // failures.
    int incomplete = 0;
    for (int p = 0; p < kPatterns; ++p)
        for (int row = 0; row < Variation::kNumRows; ++row)
            incomplete += pats[p].row (row) != 0xFFFFFFFFu;
    EXPECT_EQ (incomplete, 0);
}

//==============================================================================
TEST (Variation, LengthAndStepToBitMapping)
{
    struct Case
    {
        int last1, last2;
        bool part2;
        int length;
        std::vector<std::pair<int, int>> stepToBit;
    };
    // With the second part on, steps from last1 onwards jump to bit 16: for last1 = 12, step 12 is
    // bit 16 and step 27 is 16 + (27 - 12) = 31. With it off, last2 does not count. The minimum
    // applies to the sum, not to each length: -3 + 2 = -1 gives 1, whereas clamping each first
    // would give 1 + 2 = 3.
    const Case cases[] = {
        { 16, 16, false, 16, { { 0, 0 }, { 15, 15 } } },
        { 12, 16, false, 12, { { 0, 0 }, { 11, 11 } } },
        { 12, 16, true, 28, { { 11, 11 }, { 12, 16 }, { 27, 31 } } },
        { 16, 8, true, 24, { { 15, 15 }, { 16, 16 }, { 23, 23 } } },
        { 1, 1, true, 2, { { 0, 0 }, { 1, 16 } } },
        { 3, 5, false, 3, { { 2, 2 } } },
        // Words stored by hand outside the readers' range: length at least 1.
        { 0, 16, false, 1, {} },
        { -3, 2, true, 1, {} },
        { -20, -20, true, 1, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "last1 " << c.last1 << " last2 " << c.last2 << " part2 " << c.part2);
        Variation v;
        setShape (v, c.last1, c.last2, c.part2);
        EXPECT_EQ (v.length(), c.length);
        for (auto [s, bit] : c.stepToBit)
            EXPECT_EQ (v.bitForStep (s), bit) << "step " << s;
    }
}

TEST (Variation, CopyFromCopiesEveryWord)
{
    // The fixed seed gives the same generator sequence on every run, so a failure can be repeated.
    std::mt19937 rng (7);
    Variation a, b;
    fillRandom (a, rng);
    fillJunk (b);
    b.copyFrom (a);
    expectSame (a, b);
}

//==============================================================================
TEST (VariationText, ClearedPatternWritesTwelveZerosAndDefaults)
{
    Variation v;
    const auto t = v.toText();
    // An ASSERT, because the lines below dereference these optionals and must not run if one is
    // empty.
    ASSERT_TRUE (t.rows && t.last1 && t.last2 && t.part2);
    EXPECT_EQ (*t.rows, twelveZeros());
    EXPECT_EQ (*t.last1, "16");
    EXPECT_EQ (*t.last2, "16");
    EXPECT_EQ (*t.part2, "0");
}

TEST (VariationText, RowsAreLowercaseHexWithoutLeadingZeros)
{
    Variation v;
    v.rows[1].store (0x1111u); // bass drum on steps 1, 5, 9, 13
    v.rows[0].store (0xFFFFFFFFu);
    // Zeros at the front are dropped but those at the end are kept, so this becomes "abc000".
    v.rows[2].store (0x00ABC000u);
    v.rows[11].store (0x80000000u);
    setShape (v, 12, 4, true);

    const auto t = v.toText();
    EXPECT_EQ (*t.rows, "ffffffff,1111,abc000,0,0,0,0,0,0,0,0,80000000");
    EXPECT_EQ (*t.last1, "12");
    EXPECT_EQ (*t.last2, "4");
    EXPECT_EQ (*t.part2, "1");
}

TEST (VariationText, RoundTripGivesBackEveryField)
{
    std::mt19937 rng (12345);
    for (int n = 0; n < 200; ++n)
    {
        Variation a, b;
        fillRandom (a, rng);
        // The index n % 12 over multiples of 5 visits all twelve rows within the first 60 rounds
        // (0, 5, 10, 3, 8, ...), so a zero is tried in every position.
        if (n % 5 == 0)
            a.rows[n % 12].store (0); // "0" pieces among the others
        fillJunk (b);
        b.fromText (a.toText());
        expectSame (a, b);
    }
}

TEST (VariationText, AbsentAttributesGiveClearedValues)
{
    Variation v;
    fillJunk (v);
    // An empty form has no attribute at all, and the result is the cleared state, not the junk
    // that was there before.
    v.fromText ({});
    expectCleared (v);

    fillJunk (v);
    Variation::TextForm t;
    t.rows = "ff";
    v.fromText (t);
    EXPECT_EQ (v.row (0), 0xFFu);
    for (int i = 1; i < Variation::kNumRows; ++i)
        EXPECT_EQ (v.row (i), 0u) << "the reader clears before it decodes";
    EXPECT_EQ (v.last1.load(), 16);
    EXPECT_EQ (v.last2.load(), 16);
    EXPECT_FALSE (v.part2.load());
}

TEST (VariationText, ForgivingRowsReader)
{
    constexpr std::uint32_t J = kJunk;
    struct Case
    {
        const char* text;
        std::vector<std::uint32_t> expected; // rows 0.. in order; the rest keep J
    };
    // Each digit shifts the value up by four bits, so in "123456789" the leading 1 falls out at
    // the top. Commas alone separate pieces: "1," has two, the second empty and read as 0. Pieces
    // after the twelfth are dropped.
    const Case cases[] = {
        { "ff,,1", { 0xFF, 0, 1 } },
        { "0x10", { 16 } },                             // the x is skipped
        { "", {} },                                     // no pieces at all
        { ",", { 0, 0 } },                              // two empty pieces
        { "1,", { 1, 0 } },
        { "123456789", { 0x23456789 } },                // only the last eight digits count
        { "FFFFFFFF", { 0xFFFFFFFF } },
        { "A b-C", { 0xABC } },                         // mixed case, junk between digits
        { "zz,g,  ", { 0, 0, 0 } },                     // pieces without digits read 0
        { "1,2,3,4,5,6,7,8,9,a,b,c,d,e", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } },
        { " 1111 , 8000 ", { 0x1111, 0x8000 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("rows \"") + c.text + "\"");
        Variation v;
        // Every row gets the same marker here, so a single value tells "not written" from "written
        // as 0".
        for (auto& r : v.rows)
            r.store (J);
        // Called directly, the rows reader does not clear first; rows without a piece keep their
        // old value. Through fromText() they end up 0, because that clears before decoding.
        v.readRows (c.text);
        for (int i = 0; i < Variation::kNumRows; ++i)
        {
            const std::uint32_t want = i < (int) c.expected.size() ? c.expected[(std::size_t) i] : J;
            EXPECT_EQ (v.row (i), want) << "row " << i;
        }
        EXPECT_EQ (v.last1.load(), 16) << "the rows reader touches rows only";
        EXPECT_EQ (v.last2.load(), 16);
        EXPECT_FALSE (v.part2.load());
    }
}

TEST (VariationText, ForgivingLengthReader)
{
    // Absent and unreadable differ: no attribute gives the default 16, while text without a
    // leading number counts as 0 and is raised to 1. Reading stops at the first character that is
    // not a digit, so "0x10" is 0 and becomes 1. Very long numbers end at the nearest limit
    // instead of wrapping round.
    const std::pair<std::optional<std::string>, int> cases[] = {
        { std::nullopt, 16 },
        { "12", 12 }, { "1", 1 }, { "16", 16 },
        { "0", 1 }, { "-4", 1 }, { "99", 16 }, { "17", 16 },
        { "  7", 7 }, { "\t\r\n 9", 9 }, { "+3", 3 },
        { "5abc", 5 }, { "3.9", 3 }, { "1 6", 1 },
        { "abc", 1 }, { "", 1 }, { "   ", 1 }, { "-", 1 }, { "- 5", 1 }, { "0x10", 1 },
        { "99999999999999999999999", 16 }, { "-99999999999999999999999", 1 },
        { "0000000000000000000012", 12 },
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ (Variation::parseLength (text), want) << "\"" << text.value_or ("<absent>") << "\"";
}

TEST (VariationText, ForgivingFlagReader)
{
    // The first character after any white space decides: 1, y, Y, t or T means true. So "10" is
    // true, while "2" and " x1" are false.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        { std::nullopt, false },
        { "1", true }, { "0", false },
        { "yes", true }, { "Y", true }, { "t", true }, { "T", true }, { "  true", true }, { "\ty", true },
        { "10", true },
        { "on", false }, { "no", false }, { "false", false }, { "", false }, { "   ", false },
        { "2", false }, { " x1", false },
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ (Variation::parseFlag (text), want) << "\"" << text.value_or ("<absent>") << "\"";
}

TEST (VariationText, FullReaderAppliesEachAttribute)
{
    Variation v;
    fillJunk (v);
    Variation::TextForm t;
    t.rows = "1,2,3";
    // Both lengths are out of range on purpose, one on each side: "0" must come back as 1 and "99"
    // as 16.
    t.last1 = "0";
    t.last2 = "99";
    t.part2 = " yes";
    v.fromText (t);
    EXPECT_EQ (v.row (0), 1u);
    EXPECT_EQ (v.row (1), 2u);
    EXPECT_EQ (v.row (2), 3u);
    EXPECT_EQ (v.row (3), 0u);
    EXPECT_EQ (v.last1.load(), 1);
    EXPECT_EQ (v.last2.load(), 16);
    EXPECT_TRUE (v.part2.load());
}

TEST (VariationText, VersionReaderTakesOnlyRowsAndFirstLength)
{
    Variation v;
    fillJunk (v);
    Variation::TextForm t;
    t.rows = "8000,1111";
    t.last1 = "12";
    // This and the flag below are given values that differ from the defaults, so the checks for 16
    // and false prove that the reader ignored them rather than happened to agree.
    t.last2 = "4";
    t.part2 = "1";
    v.fromVersionText (t);
    EXPECT_EQ (v.row (0), 0x8000u);
    EXPECT_EQ (v.row (1), 0x1111u);
    EXPECT_EQ (v.row (2), 0u);
    EXPECT_EQ (v.last1.load(), 12);
    EXPECT_EQ (v.last2.load(), 16);
    EXPECT_FALSE (v.part2.load());

    fillJunk (v);
    v.fromVersionText ({});
    expectCleared (v);
}

//==============================================================================
TEST (VariationRecord, LayoutIsLittleEndianRowsThenThreeBytes)
{
    Variation v;
    // Adds 0x10 to every byte per row, so row 11 is 0xB4B3B2B1. No byte carries into the next and
    // all 48 bytes are different, so any swap of rows or bytes is caught.
    for (int i = 0; i < Variation::kNumRows; ++i)
        v.rows[i].store (0x04030201u + 0x10101010u * (std::uint32_t) i);
    setShape (v, 12, 7, true);

    const auto rec = v.toRecord();
    // Twelve rows of four bytes make 48, followed by one byte each for the two lengths and the
    // flag. It is an ASSERT because the indexing below relies on the size.
    ASSERT_EQ (rec.size(), 51u);
    for (int i = 0; i < Variation::kNumRows; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (rec[(std::size_t) (4 * i + 0)], 0x01 + 0x10 * i);
        EXPECT_EQ (rec[(std::size_t) (4 * i + 1)], 0x02 + 0x10 * i);
        EXPECT_EQ (rec[(std::size_t) (4 * i + 2)], 0x03 + 0x10 * i);
        EXPECT_EQ (rec[(std::size_t) (4 * i + 3)], 0x04 + 0x10 * i);
    }
    EXPECT_EQ (rec[48], 12);
    EXPECT_EQ (rec[49], 7);
    EXPECT_EQ (rec[50], 1);

    v.part2.store (false);
    EXPECT_EQ (v.toRecord()[50], 0);
}

TEST (VariationRecord, RoundTripGivesBackEveryField)
{
    std::mt19937 rng (99);
    for (int n = 0; n < 200; ++n)
    {
        Variation a, b;
        fillRandom (a, rng);
        fillJunk (b);
        const auto rec = a.toRecord();
        // The return value is the number of bytes consumed, which the back-to-back test uses to
        // find the next record.
        EXPECT_EQ (b.readRecord (rec.data(), rec.size()), 51u);
        expectSame (a, b);
    }
}

TEST (VariationRecord, RecordsReadBackToBackFromOneStream)
{
    std::mt19937 rng (3);
    Variation a, b, c, d;
    fillRandom (a, rng);
    fillRandom (b, rng);

    // The spare byte at the end means the second read is offered 52 bytes and must still take only
    // 51; otherwise the total below would not be 102.
    std::vector<std::uint8_t> blob (2 * Variation::kRecordSize + 1, 0xAA);
    a.writeRecord (blob.data());
    b.writeRecord (blob.data() + Variation::kRecordSize);

    std::size_t at = 0;
    at += c.readRecord (blob.data() + at, blob.size() - at);
    at += d.readRecord (blob.data() + at, blob.size() - at);
    EXPECT_EQ (at, 102u);
    expectSame (a, c);
    expectSame (b, d);
}

TEST (VariationRecord, LengthBytesAreSignedAndClampedAnyFlagByteIsTrue)
{
    struct Case { std::uint8_t lengthByte; int length; std::uint8_t flagByte; bool flag; };
    // The sign matters before the clamp: 200 is read as -56 and raised to 1, where an unsigned
    // reading would have been cut to 16.
    const Case cases[] = {
        { 200, 1, 0, false }, // -56
        { 255, 1, 1, true },  // -1
        { 128, 1, 2, true },  // -128
        { 0, 1, 255, true },
        { 1, 1, 0x80, true },
        { 5, 5, 0, false },
        { 16, 16, 1, true },
        { 17, 16, 0, false },
        { 127, 16, 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.lengthByte);
        Variation src;
        // Starts from a valid record of a cleared pattern and replaces only the last three bytes.
        auto rec = src.toRecord();
        rec[48] = c.lengthByte;
        rec[49] = c.lengthByte;
        rec[50] = c.flagByte;
        Variation v;
        fillJunk (v);
        v.readRecord (rec.data(), rec.size());
        EXPECT_EQ (v.last1.load(), c.length);
        EXPECT_EQ (v.last2.load(), c.length);
        EXPECT_EQ (v.part2.load(), c.flag);
    }
}

TEST (VariationRecord, ShortDataReadsMissingPartsAsZero)
{
    Variation src;
    // All four bytes of each row are equal and non-zero, so a row pieced together from part of its
    // bytes could not pass for 0.
    for (int i = 0; i < Variation::kNumRows; ++i)
        src.rows[i].store (0x11111111u * (std::uint32_t) (i + 1));
    setShape (src, 9, 10, true);
    const auto rec = src.toRecord();

    for (std::size_t avail = 0; avail <= 51; ++avail)
    {
        SCOPED_TRACE (avail);
        Variation v;
        fillJunk (v);
        EXPECT_EQ (v.readRecord (rec.data(), avail), avail);
        for (int i = 0; i < Variation::kNumRows; ++i)
        {
            // A row counts only when all four of its bytes are there. With 6 bytes, row 0 is read
            // and row 1 is 0 as a whole, not the two bytes that did arrive.
            const bool whole = (std::size_t) (4 * i + 4) <= avail;
            EXPECT_EQ (v.row (i), whole ? src.row (i) : 0u) << "row " << i;
        }
        // A missing length byte reads as 0 and is clamped to 1, not set to the cleared default of
        // 16. With 49 bytes the first length is 9, the second is 1 and the flag is off.
        EXPECT_EQ (v.last1.load(), avail > 48 ? 9 : 1);
        EXPECT_EQ (v.last2.load(), avail > 49 ? 10 : 1);
        EXPECT_EQ (v.part2.load(), avail > 50);
    }

    Variation v;
    fillJunk (v);
    // A null pointer consumes nothing but still overwrites the pattern: the junk must be gone,
    // just as with zero bytes available.
    EXPECT_EQ (v.readRecord (nullptr, 51), 0u) << "no data, whatever the count says";
    for (int i = 0; i < Variation::kNumRows; ++i)
        EXPECT_EQ (v.row (i), 0u);
    EXPECT_EQ (v.last1.load(), 1);
    EXPECT_FALSE (v.part2.load());
}

TEST (VariationRecord, LengthsOutsideByteRangeAreWrittenAsTheirLowByte)
{
    // Only the readers' range (1..16) is ever stored in practice; a word set by
    // hand is cut to its low byte and comes back clamped, never out of range.
    Variation v;
    // 0x110 keeps its low byte 0x10, which reads back as 16. -1 becomes 0xFF, reads back as -1 and
    // is clamped to 1.
    setShape (v, 0x110, -1, false);
    const auto rec = v.toRecord();
    EXPECT_EQ (rec[48], 0x10);
    EXPECT_EQ (rec[49], 0xFF);
    Variation back;
    back.readRecord (rec.data(), rec.size());
    EXPECT_EQ (back.last1.load(), 16);
    EXPECT_EQ (back.last2.load(), 1);
}
