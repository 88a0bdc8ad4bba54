// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Variation.h"

#include <algorithm>
#include <climits>

namespace vx
{

namespace
{
// Each word is atomic on its own and no reader infers one field's state from another's, so no
// ordering between them is needed.
constexpr auto kRelaxed = std::memory_order_relaxed;

// Takes a wide type so that a large value is clamped before it is narrowed to int.
int clampLength (long long v)
{
    return (int) std::clamp<long long> (v, 1, Variation::kPartSteps);
}

bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::size_t skipSpace (const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size() && isSpace (s[i]))
        ++i;
    return i;
}

int hexDigit (char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendHex (std::string& out, std::uint32_t v)
{
    static constexpr char digits[] = "0123456789abcdef";
    char buf[8];
    int n = 0;
    // The body runs once even for zero, which gives "0" and not an empty piece. Digits come out
    // lowest first and are reversed below: 0x1a3 fills buf with 3, a, 1 and is written "1a3".
    // Eight digits are the most 32 bits can need.
    do
    {
        buf[n++] = digits[v & 0xFu];
        v >>= 4;
    } while (v != 0);
    while (n > 0)
        out += buf[--n];
}

void putLE32 (std::uint8_t* p, std::uint32_t v)
{
    // Shifts fix the byte order whatever the machine's own is, so saved records can move between
    // platforms.
    p[0] = (std::uint8_t) (v & 0xFFu);
    p[1] = (std::uint8_t) ((v >> 8) & 0xFFu);
    p[2] = (std::uint8_t) ((v >> 16) & 0xFFu);
    p[3] = (std::uint8_t) ((v >> 24) & 0xFFu);
}

std::uint32_t getLE32 (const std::uint8_t* p)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8)
         | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

int lengthFromByte (std::uint8_t b)
{
    // The byte is read as signed: 0xFF is -1 and gives 1, while 20 gives 16.
    return clampLength ((std::int8_t) b);
}
} // namespace

//==============================================================================
void Variation::clear()
{
    for (auto& r : rows)
        r.store (0, kRelaxed);
    last1.store (kPartSteps, kRelaxed);
    last2.store (kPartSteps, kRelaxed);
    part2.store (false, kRelaxed);
}

void Variation::set (int row, int bit, bool on)
{
    // Checked before the shift and the array access, since both would be undefined outside these
    // ranges.
    if (row < 0 || row >= kNumRows || bit < 0 || bit > 31)
        return;

    const std::uint32_t mask = 1u << bit;
    if (on)
    {
        rows[row].fetch_or (mask, kRelaxed);
        if (bit >= kSecondPartBit)
            part2.store (true, kRelaxed);
    }
    else
    {
        rows[row].fetch_and (~mask, kRelaxed);
    }
}

bool Variation::isEmpty() const
{
    // Looks at the rows alone, so a pattern with changed lengths or the second part on is still
    // empty while no bit is set.
    for (auto& r : rows)
        if (r.load (kRelaxed) != 0)
            return false;
    return true;
}

void Variation::copyFrom (const Variation& other)
{
    for (int i = 0; i < kNumRows; ++i)
        rows[i].store (other.rows[i].load (kRelaxed), kRelaxed);
    last1.store (other.last1.load (kRelaxed), kRelaxed);
    last2.store (other.last2.load (kRelaxed), kRelaxed);
    part2.store (other.part2.load (kRelaxed), kRelaxed);
}

int Variation::Shape::length() const
{
    // Summed in 64 bits: a length word stored by hand could be anything.
    const long long n = (long long) last1 + (part2 ? (long long) last2 : 0);
    // With last1 12 and last2 8 this gives 20, or 12 while the second part is off. The floor of 1
    // matters to callers that divide by the length, such as the sequencer's resync.
    return n < 1 ? 1 : (int) std::min<long long> (n, INT_MAX);
}

Variation::Shape Variation::shape() const
{
    Shape s;
    s.last1 = last1.load (kRelaxed);
    s.last2 = last2.load (kRelaxed);
    s.part2 = part2.load (kRelaxed);
    return s;
}

//==============================================================================
std::string Variation::formatRows (const std::uint32_t (&values)[kNumRows])
{
    std::string out;
    // Room for eight digits and a comma per row, so the string need not grow while it is built.
    out.reserve (kNumRows * 9);
    for (int i = 0; i < kNumRows; ++i)
    {
        if (i > 0)
            out += ',';
        appendHex (out, values[i]);
    }
    return out;
}

void Variation::readRows (const std::string& text)
{
    if (text.empty())
        return;

    int piece = 0;
    std::uint32_t value = 0;
    // The index runs one past the last character so that the end of the text closes the final
    // piece as a comma would. "1,,ff" sets row 0 to 1, row 1 to 0 and row 2 to 0xff; rows 3 and up
    // keep their values.
    for (std::size_t i = 0; i <= text.size() && piece < kNumRows; ++i)
    {
        if (i == text.size() || text[i] == ',')
        {
            rows[piece++].store (value, kRelaxed);
            value = 0;
            continue;
        }
        const int d = hexDigit (text[i]);
        // Older digits fall off the top: nine digits "123456789" leave 0x23456789.
        if (d >= 0)
            value = (value << 4) | (std::uint32_t) d;
    }
}

int Variation::parseLength (const std::optional<std::string>& text)
{
    if (! text)
        return kPartSteps;

    const std::string& s = *text;
    std::size_t i = skipSpace (s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';

    // Saturates instead of overflowing: anything past two digits clamps anyway.
    long long v = 0;
    // The cap is applied at every digit, so v * 10 stays far inside 64 bits however long the text
    // is. "12abc" stops at the a and gives 12; "-5" becomes -5 and is clamped to 1.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = std::min<long long> (v * 10 + (s[i] - '0'), INT_MAX);

    return clampLength (negative ? -v : v);
}

bool Variation::parseFlag (const std::optional<std::string>& text)
{
    if (! text)
        return false;

    const std::string& s = *text;
    const std::size_t i = skipSpace (s);
    if (i >= s.size())
        return false;
    // One character decides, so "true" and "1" are true while "false", "0" and "on" are false.
    const char c = s[i];
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

Variation::TextForm Variation::toText() const
{
    std::uint32_t values[kNumRows];
    for (int i = 0; i < kNumRows; ++i)
        values[i] = row (i);

    TextForm t;
    t.rows = formatRows (values);
    t.last1 = std::to_string (last1.load (kRelaxed));
    t.last2 = std::to_string (last2.load (kRelaxed));
    t.part2 = part2.load (kRelaxed) ? "1" : "0";
    return t;
}

void Variation::fromText (const TextForm& text)
{
    clear();
    if (text.rows)
        readRows (*text.rows);
    // Stored whether or not the attribute exists, because parseLength and parseFlag supply the
    // defaults themselves.
    last1.store (parseLength (text.last1), kRelaxed);
    last2.store (parseLength (text.last2), kRelaxed);
    part2.store (parseFlag (text.part2), kRelaxed);
}

void Variation::fromVersionText (const TextForm& text)
{
    clear();
    if (text.rows)
        readRows (*text.rows);
    // last2 and part2 keep what clear gave them, 16 and off.
    last1.store (parseLength (text.last1), kRelaxed);
}

//==============================================================================
Variation::Record Variation::toRecord() const
{
    Record r {};
    writeRecord (r.data());
    return r;
}

void Variation::writeRecord (std::uint8_t* dest) const
{
    // The twelve rows fill bytes 0 to 47, which is why the lengths start at 48. dest must have
    // room for all 51 bytes.
    for (int i = 0; i < kNumRows; ++i)
        putLE32 (dest + 4 * i, row (i));
    dest[48] = (std::uint8_t) last1.load (kRelaxed);
    dest[49] = (std::uint8_t) last2.load (kRelaxed);
    dest[50] = part2.load (kRelaxed) ? 1 : 0;
}

std::size_t Variation::readRecord (const std::uint8_t* data, std::size_t available)
{
    // A null pointer counts as no data whatever size came with it, so every read below falls back
    // to zero.
    if (data == nullptr)
        available = 0;

    auto byteAt = [&] (std::size_t i) -> std::uint8_t { return i < available ? data[i] : 0; };

    for (int i = 0; i < kNumRows; ++i)
    {
        const std::size_t at = 4 * (std::size_t) i;
        // A row cut off part way is dropped whole and not half read: with 6 bytes available, row 0
        // is decoded and row 1, which needs bytes 4 to 7, becomes 0.
        rows[i].store (at + 4 <= available ? getLE32 (data + at) : 0u, kRelaxed);
    }
    last1.store (lengthFromByte (byteAt (48)), kRelaxed);
    last2.store (lengthFromByte (byteAt (49)), kRelaxed);
    part2.store (byteAt (50) != 0, kRelaxed);

    // Never more than was available, so a caller stepping through several records can advance by
    // this amount without passing the end.
    return std::min (available, kRecordSize);
}

} // namespace vx
