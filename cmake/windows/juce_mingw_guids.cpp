// SPDX-License-Identifier: AGPL-3.0-or-later
// Class identifiers that JUCE's Windows code uses and that MSVC takes from a
// Windows SDK library (sapi.lib) which MinGW-w64 does not have. The values
// are the ones in MinGW-w64's own sapi.h. Selectany, so that a program which
// links both of our JUCE libraries holds one copy.
#include <windows.h>

extern "C" const GUID __declspec (selectany) CLSID_SpVoice = { 0x96749377, 0x3391, 0x11d2, { 0x9e, 0xe3, 0x00, 0xc0, 0x4f, 0x79, 0x73, 0x96 } };
