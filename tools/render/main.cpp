// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaron-render: plays the processor headless, block by block as a host
// would, and writes 24-bit (or 32-bit float) WAV files as it goes. For people, scripts and tests.
#include "RenderOptions.h"
#include "plugin/PluginProcessor.h"

#include <cstdio>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    tessaron::render::Options opts;
    juce::String error;
    if (! tessaron::render::parseOptions (argc, argv, opts, error))
    {
        if (error.startsWith ("usage"))
        {
            std::printf ("%s", error.toRawUTF8());
            return 0;
        }
        std::fprintf (stderr, "tessaron-render: %s\n%s", error.toRawUTF8(), tessaron::render::usage().toRawUTF8());
        return 2;
    }

    juce::String warning;
    const int rc = tessaron::render::run (opts, error, warning);
    if (rc != 0)
        std::fprintf (stderr, "tessaron-render: %s\n", error.toRawUTF8());
    else if (! opts.quiet)
        std::printf ("%s\n", error.toRawUTF8());
    if (rc == 0 && warning.isNotEmpty())
        std::fprintf (stderr, "tessaron-render: warning: %s\n", warning.toRawUTF8());
    return rc;
}
