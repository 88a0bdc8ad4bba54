// SPDX-License-Identifier: AGPL-3.0-or-later
// Windows under Wine: lets the framework's windows close. JUCE 8 runs a
// thread per monitor that waits for the display's vertical blank through
// IDXGIOutput::WaitForVBlank and leaves its loop only after a wait succeeds.
// Wine 8 answers that call with E_NOTIMPL, so the thread never ends, and the
// first window the framework closes (the standalone app's window while it
// starts, a plug-in editor when the host closes it) waits for it forever.
// Where the call fails on Wine, it is given a stand-in that waits one 60 Hz
// frame and succeeds, as a display would. On Windows, and on a Wine whose
// wait works, nothing is changed.
#pragma once

namespace tessaron
{
// Idempotent and cheap after the first call; message thread. True when the
// stand-in is in place.
bool letVBlankThreadsFinish();
} // namespace tessaron
