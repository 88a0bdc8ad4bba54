// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaron-render: plays the processor headless, block by block as a host
// would, and writes 24-bit WAV files. For people, scripts and tests.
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

    const int rc = tessaron::render::run (opts, error);
    if (rc != 0)
        std::fprintf (stderr, "tessaron-render: %s\n", error.toRawUTF8());
    else if (! opts.quiet)
        std::printf ("%s\n", error.toRawUTF8());
    return rc;
}
