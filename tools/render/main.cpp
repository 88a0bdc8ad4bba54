// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaron-render: plays the processor headless, block by block as a host
// would, and writes 24-bit (or 32-bit float) WAV files as it goes. For people, scripts and tests.
#include "RenderOptions.h"
#include "plugin/PluginProcessor.h"

#include <cstdio>

#if ! JUCE_WINDOWS
 #include <csignal>
#endif

int main (int argc, char** argv)
{
#if ! JUCE_WINDOWS
    // Past the file size limit a write fails with EFBIG, which the renderer
    // reports like a full disk, instead of the signal ending it mid-file.
    std::signal (SIGXFSZ, SIG_IGN);
#endif
    juce::ScopedJuceInitialiser_GUI juceInit;

    tessaron::render::Options opts;
    juce::String error;
    if (! tessaron::render::parseOptions (argc, argv, opts, error))
    {
        std::fprintf (stderr, "tessaron-render: %s\n%s", error.toRawUTF8(),
                      opts.showUsage ? tessaron::render::usage().toRawUTF8() : "");
        return 2;
    }
    if (opts.info.isNotEmpty())
    {
        std::printf ("%s", opts.info.toRawUTF8());
        return 0;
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
