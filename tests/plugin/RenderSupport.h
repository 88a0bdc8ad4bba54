// SPDX-License-Identifier: AGPL-3.0-or-later
// Runs the headless renderer as people and scripts run it.
#pragma once

#include <juce_core/juce_core.h>

struct RenderResult { int exitCode; juce::String output; };

inline RenderResult runRender (const juce::StringArray& args)
{
    juce::StringArray cmd { TESSARON_RENDER_EXE };
    cmd.addArray (args);
    juce::ChildProcess child;
    if (! child.start (cmd, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start" };
    const auto out = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    return { (int) child.getExitCode(), out };
}
