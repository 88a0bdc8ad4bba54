// SPDX-License-Identifier: AGPL-3.0-or-later
#include "SafeXml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace tessaron::SafeXml
{
namespace
{
// Needs p <= end, since a negative distance would turn into a huge size. The length test comes
// first, so memcmp stays inside the text.
bool startsWith (const char* p, const char* end, const char* prefix)
{
    const auto n = std::strlen (prefix);
    return (std::size_t) (end - p) >= n && std::memcmp (p, prefix, n) == 0;
}

// The first position of `what` at or after p, or null.
const char* find (const char* p, const char* end, const char* what)
{
    const auto n = std::strlen (what);
    // Stops once fewer than n bytes remain, so a match has to fit whole before end. The same p <=
    // end precondition applies as in startsWith.
    for (; (std::size_t) (end - p) >= n; ++p)
        if (std::memcmp (p, what, n) == 0)
            return p;
    return nullptr;
}

bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The length of the character or entity reference at p ("&amp;", "&#60;",
// "&#x3c;"), or 0 when it is not one. The reader steps over whatever follows
// a broken reference, past the end of the text when the reference ends it.
std::size_t referenceLength (const char* p, const char* end)
{
    // p must point at the '&'; it is not checked here.
    const char* q = p + 1;
    if (q < end && *q == '#')
    {
        ++q;
        const bool hex = q < end && (*q == 'x' || *q == 'X');
        if (hex)
            ++q;
        std::uint32_t code = 0;
        int digits = 0;
        for (; q < end && *q != ';'; ++q, ++digits)
        {
            const char c = *q;
            int d = -1;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            // Seven digits are enough for the largest code point in decimal (1114111), and seven
            // hex digits still fit 32 bits, so code cannot wrap. An eighth digit is refused even
            // after leading zeros.
            if (d < 0 || digits >= 7)
                return 0;
            code = code * (hex ? 16u : 10u) + (std::uint32_t) d;
        }
        // q == end means the ';' is missing. The surrogate range is refused too, matching what
        // isValidUtf8 does with raw bytes.
        if (q == end || digits == 0 || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return 0;
        // Counts from the '&' through the ';': "&#60;" has q at offset 4 and gives 5.
        return (std::size_t) (q + 1 - p);
    }
    // The names include their ';', so an unterminated "&amp" matches none of them. "&amp;" gives 1
    // + 4 = 5.
    for (const char* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        if (startsWith (q, end, name))
            return 1 + std::strlen (name);
    return 0;
}

bool referencesOk (const char* p, const char* end)
{
    // Jumps from one '&' to the next and steps over each reference whole. When p reaches end the
    // search length is 0 and the loop finishes, so text without '&' passes.
    while ((p = static_cast<const char*> (std::memchr (p, '&', (std::size_t) (end - p)))) != nullptr)
    {
        const auto n = referenceLength (p, end);
        if (n == 0)
            return false;
        p += n;
    }
    return true;
}
} // namespace

bool isValidUtf8 (const char* text, std::size_t size)
{
    const auto* s = reinterpret_cast<const unsigned char*> (text);
    std::size_t i = 0;
    while (i < size)
    {
        const unsigned c = s[i];
        if (c == 0)
            return false;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        int extra;
        std::uint32_t cp;
        // C0 and C1 are left out because they could lead only overlong forms of ASCII, which is
        // why two-byte sequences need no overlong test further down. Leads above F4 would exceed
        // U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF)      { extra = 1; cp = c & 0x1Fu; }
        else if (c >= 0xE0 && c <= 0xEF) { extra = 2; cp = c & 0x0Fu; }
        else if (c >= 0xF0 && c <= 0xF4) { extra = 3; cp = c & 0x07u; }
        else return false; // continuation byte first, or an overlong or out-of-range lead
        // The lead byte counts too: with 2 bytes left and extra = 2, the third byte is missing.
        if (size - i <= (std::size_t) extra)
            return false; // truncated at the end
        for (int k = 1; k <= extra; ++k)
        {
            const unsigned b = s[i + (std::size_t) k];
            if ((b & 0xC0u) != 0x80u)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (b & 0x3Fu);
        }
        // The lead alone cannot settle these: E0 80 80 decodes to 0, F4 90 80 80 to 0x110000, and
        // ED A0 80 to the surrogate 0xD800.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += (std::size_t) extra + 1;
    }
    return true;
}

bool isAcceptable (const char* text, std::size_t size, const Limits& limits)
{
    // UTF-8 has to be settled before the scan below, which compares single bytes: in valid UTF-8 a
    // '<', '&' or quote byte cannot be part of a longer character.
    if (size > limits.maxBytes || ! isValidUtf8 (text, size))
        return false;

    const char* p = text;
    const char* const end = text + size;
    if (startsWith (p, end, "\xEF\xBB\xBF"))
        p += 3;
    while (p < end && isSpace (*p))
        ++p;
    // The character after "<?xml" must end the name. Otherwise "<?xml-stylesheet" would pass as a
    // declaration; this way it reaches the loop and is refused there.
    if (startsWith (p, end, "<?xml") && p + 5 < end && (isSpace (p[5]) || p[5] == '?'))
    {
        const char* close = find (p + 5, end, "?>");
        if (close == nullptr || std::memchr (p + 1, '<', (std::size_t) (close - p - 1)) != nullptr)
            return false;
        p = close + 2;
    }

    // One pass of the loop takes the text up to the next '<' and then one piece of markup, leaving
    // p just behind it. depth counts open elements. Closing names are not compared with opening
    // ones, and depth may end above zero, so acceptance does not mean the document is well formed.
    int depth = 0, elements = 0;
    for (;;)
    {
        const char* next = static_cast<const char*> (std::memchr (p, '<', (std::size_t) (end - p)));
        if (! referencesOk (p, next != nullptr ? next : end)) // the text before it
            return false;
        if (next == nullptr)
            break;
        p = next;
        if (startsWith (p, end, "<!--"))
        {
            // The search starts behind the opener so that its own dashes cannot close it: "<!-->"
            // is still an open comment.
            p = find (p + 4, end, "-->");
            if (p == nullptr)
                return false;
            p += 3;
            continue;
        }
        if (startsWith (p, end, "<![CDATA["))
        {
            p = find (p + 9, end, "]]>");
            if (p == nullptr)
                return false;
            p += 3;
            continue;
        }
        // Must follow the comment and CDATA branches, because both of those also begin with "<!".
        if (startsWith (p, end, "<!") || startsWith (p, end, "<?"))
            return false; // a DTD or a processing instruction past the declaration
        if (startsWith (p, end, "</"))
        {
            const char* close = static_cast<const char*> (std::memchr (p, '>', (std::size_t) (end - p)));
            // depth drops only after the tag proved complete; a close with nothing open takes it
            // to -1 and is refused.
            if (close == nullptr || std::memchr (p + 1, '<', (std::size_t) (close - p - 1)) != nullptr || --depth < 0)
                return false;
            p = close + 1;
            continue;
        }

        // An opening tag: up to its '>' outside quotes.
        int attributes = 0;
        // quote holds the character that opened the current value, or 0 outside one. last is the
        // latest non-space character outside values, so <a b="x/"> ends with last at the quote and
        // is not mistaken for a self-closing tag.
        char quote = 0, last = 0;
        for (++p;; ++p)
        {
            if (p == end)
                return false;
            const char c = *p;
            if (c == '<')
                return false; // markup inside a tag, or a raw '<' in a value (written as "&lt;")
            if (c == '&')
            {
                const auto n = referenceLength (p, end);
                if (n == 0)
                    return false;
                // One short of the full length, because the loop's ++p adds the rest.
                p += n - 1;
                continue;
            }
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
                continue;
            }
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '=')
                ++attributes;
            else if (c == '>')
                break;
            if (! isSpace (c))
                last = c;
        }
        ++p;
        if (attributes > limits.maxAttributesPerElement || ++elements > limits.maxElements)
            return false;
        // A self-closing element has no closing tag to lower depth again, so it must not raise it.
        if (last != '/' && ++depth > limits.maxDepth)
            return false;
    }
    return true;
}

namespace
{
// XML forbids an attribute twice in one element; the framework's reader keeps
// both, its element answers with the first and its value tree with the last,
// so the two would disagree about the document.
bool hasDuplicateAttributes (const juce::XmlElement& e)
{
    const int n = e.getNumAttributes();
    if (n > 1)
    {
        std::vector<juce::String> names;
        names.reserve ((size_t) n);
        for (int i = 0; i < n; ++i)
            names.push_back (e.getAttributeName (i));
        // Sorting puts equal names side by side, so one pass over neighbours finds a repeat.
        std::sort (names.begin(), names.end());
        if (std::adjacent_find (names.begin(), names.end()) != names.end())
            return true;
    }
    for (auto* child : e.getChildIterator()) // nesting is bounded by the checks before parsing
        if (hasDuplicateAttributes (*child))
            return true;
    return false;
}
} // namespace

// The order matters: the raw bytes are checked before the framework's parser sees them, while
// duplicates need the finished tree. The cast to int relies on maxBytes fitting an int, as both
// limits used in this file do.
std::unique_ptr<juce::XmlElement> parseText (const char* text, std::size_t size, const Limits& limits)
{
    if (text == nullptr || ! isAcceptable (text, size, limits))
        return {};
    auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) size));
    if (xml != nullptr && hasDuplicateAttributes (*xml))
        return {};
    return xml;
}

// On success text points into data, without a copy, so it is valid only as long as data is. On
// failure text and length are left untouched. length can be 0 when the first text byte is zero.
bool stateFrameText (const void* data, std::size_t size, const char*& text, std::size_t& length)
{
    constexpr std::uint32_t kMagic = 0x21324356; // "VC2!"
    if (data == nullptr || size <= 8)
        return false;
    const auto* bytes = static_cast<const unsigned char*> (data);
    // Builds the word from bytes, lowest first, so neither the alignment of data nor the machine's
    // byte order matters.
    auto word = [bytes] (std::size_t at)
    {
        return (std::uint32_t) bytes[at] | (std::uint32_t) bytes[at + 1] << 8
             | (std::uint32_t) bytes[at + 2] << 16 | (std::uint32_t) bytes[at + 3] << 24;
    };
    if (word (0) != kMagic)
        return false;
    const std::uint32_t claimed = word (4);
    if (claimed == 0 || claimed > (std::uint32_t) kMaxStateBytes)
        return false;
    // A claim longer than the data is cut to what is there: 108 bytes claiming 500 give n = 100.
    std::size_t n = std::min ((std::size_t) claimed, size - 8);
    // The text is a C string inside the frame: it ends at the first zero byte.
    if (const void* zero = std::memchr (bytes + 8, 0, n))
        n = (std::size_t) (static_cast<const unsigned char*> (zero) - (bytes + 8));
    text = reinterpret_cast<const char*> (bytes + 8);
    length = n;
    return true;
}

std::unique_ptr<juce::XmlElement> parseStateFrame (const void* data, std::size_t size)
{
    const char* text = nullptr;
    std::size_t n = 0;
    if (! stateFrameText (data, size, text, n))
        return {};
    // Only maxBytes is set; the other limits keep their defaults.
    return parseText (text, n, { kMaxStateBytes });
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > (juce::int64) kMaxPresetFileBytes)
        return {};
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    // At most the size checked above, should the file grow meanwhile.
    const auto size = (std::size_t) file.getSize();
    juce::MemoryBlock bytes (size);
    const int got = in.read (bytes.getData(), (int) size);
    if (got < 0)
        return {};
    // Passes on got rather than size, so after a short read the unfilled end of the block is not
    // parsed.
    return parseText (static_cast<const char*> (bytes.getData()), (std::size_t) got, { kMaxPresetFileBytes });
}

std::optional<double> parseNumber (const juce::String& text)
{
    const std::string s = text.toStdString();
    const char* p = s.c_str();
    const char* const end = p + s.size();
    // from_chars skips neither white space nor a '+', so both are stepped over by hand. It also
    // ignores the locale, so the decimal separator stays a point.
    while (p < end && (isSpace (*p) || *p == '\f' || *p == '\v'))
        ++p;
    if (p < end && *p == '+')
        ++p;
    double value = 0.0;
    const auto r = std::from_chars (p, end, value, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument)
        return 0.0;
    // "1e999" fails with a range error, whereas "inf" and "nan" parse without one, hence the
    // separate isfinite test.
    if (r.ec != std::errc() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<std::size_t> base64Size (const juce::String& text, std::size_t maxBytes)
{
    const int dot = text.indexOfChar ('.');
    // A missing dot gives -1 and a leading one 0, both refused. At most nine digits, so n stays
    // below 10^9 and cannot overflow even a 32-bit size_t.
    if (dot <= 0 || dot > 9)
        return std::nullopt;
    std::size_t n = 0;
    for (int i = 0; i < dot; ++i)
    {
        const auto c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        // "1740." runs through 1, 17, 174, 1740. The data behind the dot is not looked at.
        n = n * 10 + (std::size_t) (c - '0');
    }
    if (n > maxBytes)
        return std::nullopt;
    return n;
}
} // namespace tessaron::SafeXml
