// SPDX-License-Identifier: AGPL-3.0-or-later
// Whether this test binary is optimised and runs without a sanitizer. Debug
// and sanitized builds run the kit several times slower; the tests that play
// a great deal of audio to measure levels (the same data in every build) play
// a part of it there, which still takes the whole path.
#pragma once

namespace kittest
{
#if ! defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOptimised = false;
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kOptimised = false;
 #else
constexpr bool kOptimised = true;
 #endif
#else
constexpr bool kOptimised = true;
#endif
} // namespace kittest
