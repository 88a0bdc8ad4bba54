// SPDX-License-Identifier: AGPL-3.0-or-later
// JUCE includes the Windows SDK's spelling; MinGW-w64's file is lower case,
// which matters on a case-sensitive file system.
#pragma once
#include <dbghelp.h>
