// SPDX-License-Identifier: AGPL-3.0-or-later
// Reading XML that comes from outside (saved states in shared songs, preset
// files that people trade) without trusting it. The framework's XML reader
// and number parser assume well-formed input: they can read past a truncated
// UTF-8 sequence, loop on a processing instruction inside an element, recurse
// once per nesting level, and overflow on huge exponents. Everything here
// checks the bytes first and reads numbers with parsers of its own, so bad
// input is simply refused.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace tessaron::SafeXml
{
struct Limits
{
    std::size_t maxBytes;
    int maxDepth = 32;                // our documents nest three deep
    int maxAttributesPerElement = 256; // ours carry at most eight
    int maxElements = 20000;          // ours hold about seventy
};

constexpr std::size_t kMaxStateBytes = 16u << 20;
constexpr std::size_t kMaxPresetFileBytes = 1u << 20;

// True when the bytes are strict UTF-8 (no truncated or overlong sequences,
// no surrogates, nothing above U+10FFFF, no zero byte).
bool isValidUtf8 (const char* text, std::size_t size);

// True when the text is UTF-8 and the markup stays within the limits: an XML
// declaration only at the start, no other processing instruction, no DTD,
// comments and CDATA closed, no '<' inside a tag (a value writes it "&lt;",
// so every '<' outside comments and CDATA starts markup, wherever a damaged
// attribute leaves the reader), every '&' a complete reference to a character
// other than U+0000, nesting, attributes and elements bounded.
bool isAcceptable (const char* text, std::size_t size, const Limits& limits);

// The text inside the framework's binary frame of a saved state ("VC2!",
// 32-bit length, the text, a zero byte), unchecked; false when the frame is
// not one or claims more than kMaxStateBytes.
bool stateFrameText (const void* data, std::size_t size, const char*& text, std::size_t& length);

// The XML document of a saved state in the framework's binary frame ("VC2!",
// 32-bit length, the text, a zero byte), or null when the frame or the text
// is refused or does not parse.
std::unique_ptr<juce::XmlElement> parseStateFrame (const void* data, std::size_t size);

// A document from a file of at most kMaxPresetFileBytes, or null.
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

// A document from text already in memory, or null; also null when an
// element carries an attribute twice.
std::unique_ptr<juce::XmlElement> parseText (const char* text, std::size_t size, const Limits& limits);

// A decimal number as the framework writes them ("120.0", "0.5", "-3.25",
// "1e-05"): leading white space and a "+" are skipped and trailing text is
// ignored, as the framework's reader does. Text that holds no number gives 0;
// a result that is not finite (NaN, infinity, out of double's range) gives
// nullopt.
std::optional<double> parseNumber (const juce::String& text);

// The decimal size prefix ("1740.") of the framework's base64 text, when it
// is plain digits no larger than maxBytes; else nullopt.
std::optional<std::size_t> base64Size (const juce::String& text, std::size_t maxBytes);
} // namespace tessaron::SafeXml
