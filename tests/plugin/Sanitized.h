// SPDX-License-Identifier: AGPL-3.0-or-later
// Whether this test binary runs under AddressSanitizer or ThreadSanitizer,
// which make painting and the message loop several times slower: tests that
// count timer ticks in a fixed time ask only that the timer ran.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TESSARON_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define TESSARON_SANITIZED 1
 #endif
#endif

#ifdef TESSARON_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
