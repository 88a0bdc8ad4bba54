// SPDX-License-Identifier: AGPL-3.0-or-later
// The Windows SDK gives DWRITE_GLYPH_IMAGE_FORMATS constexpr bit operators
// (JUCE's colour glyph drawing combines the flags in a constant); MinGW-w64's
// dcommon.h has none.
#pragma once
#include_next <dcommon.h>
#ifdef __cplusplus
constexpr DWRITE_GLYPH_IMAGE_FORMATS operator| (DWRITE_GLYPH_IMAGE_FORMATS a, DWRITE_GLYPH_IMAGE_FORMATS b)
{
    return (DWRITE_GLYPH_IMAGE_FORMATS) ((int) a | (int) b);
}
constexpr DWRITE_GLYPH_IMAGE_FORMATS operator& (DWRITE_GLYPH_IMAGE_FORMATS a, DWRITE_GLYPH_IMAGE_FORMATS b)
{
    return (DWRITE_GLYPH_IMAGE_FORMATS) ((int) a & (int) b);
}
constexpr DWRITE_GLYPH_IMAGE_FORMATS operator~ (DWRITE_GLYPH_IMAGE_FORMATS a)
{
    return (DWRITE_GLYPH_IMAGE_FORMATS) ~(int) a;
}
inline DWRITE_GLYPH_IMAGE_FORMATS& operator|= (DWRITE_GLYPH_IMAGE_FORMATS& a, DWRITE_GLYPH_IMAGE_FORMATS b) { return a = a | b; }
inline DWRITE_GLYPH_IMAGE_FORMATS& operator&= (DWRITE_GLYPH_IMAGE_FORMATS& a, DWRITE_GLYPH_IMAGE_FORMATS b) { return a = a & b; }
#endif
