// SPDX-License-Identifier: AGPL-3.0-or-later
// libjpeg's Windows configuration leaves out its own `boolean` when the
// Windows RPC headers already declared one (the same unsigned char). JUCE
// includes jpeglib.h inside a namespace of its own and expects the type
// there, so it is named in that scope too.
#pragma once
#include_next <jpeglib.h>
#if defined (__cplusplus) && defined (__RPCNDR_H__)
typedef ::boolean boolean;
#endif
