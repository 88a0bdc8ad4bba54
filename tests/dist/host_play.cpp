// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaron-hostplay: what a producer's DAW does first with an installed
// Tessaron: scan the bundle, load it, play one note and listen.
//
//   tessaron-hostplay BUNDLE [--note N] [--expect-version V]
//
// Prints the plug-in's name, maker and version and the peak of the main
// output after a bass drum (or note N) at full velocity. Exits non-zero when
// the bundle does not load, reports another version, or the note is silent.
#include "TestHost.h"

#include <cstdio>

namespace
{
int fail (const juce::String& message)
{
    std::fprintf (stderr, "tessaron-hostplay: %s\n", message.toRawUTF8());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    if (argc < 2)
        return fail ("usage: tessaron-hostplay BUNDLE [--note N] [--expect-version V]");

    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    int note = 36;
    juce::String expectVersion;
    for (int i = 2; i + 1 < argc; i += 2)
    {
        const juce::String opt (argv[i]);
        if (opt == "--note")
            note = juce::String (argv[i + 1]).getIntValue();
        else if (opt == "--expect-version")
            expectVersion = argv[i + 1];
        else
            return fail ("unknown option " + opt);
    }

    auto found = testhost::scan (bundle);
    if (found.size() != 1)
        return fail ("expected one plug-in in " + bundle.getFullPathName() + ", found " + juce::String (found.size()));
    const auto& d = *found[0];
    if (expectVersion.isNotEmpty() && d.version != expectVersion)
        return fail ("the bundle reports version " + d.version + ", expected " + expectVersion);

    const double rate = 48000.0;
    const int block = 512;
    juce::String error;
    auto plugin = testhost::load (bundle, rate, block, error);
    if (plugin == nullptr)
        return fail (error);
    if (! testhost::prepareAllOutputs (*plugin, rate, block, false))
        return fail ("the host's stereo layout was refused");

    // Silence first, then the note a quarter of a second in.
    const int total = (int) rate;
    const int at = total / 4;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 127), at);
    midi.addEvent (juce::MidiMessage::noteOff (10, note), at + block);
    auto out = testhost::render (*plugin, total, block, midi);
    plugin->releaseResources();

    const float before = out.getMagnitude (0, 0, at);
    const float after = std::max (out.getMagnitude (0, at, total - at), out.getMagnitude (1, at, total - at));
    std::printf ("%s %s by %s: note %d peak %.4f (before it %.6f)\n", d.name.toRawUTF8(), d.version.toRawUTF8(),
                 d.manufacturerName.toRawUTF8(), note, (double) after, (double) before);
    if (before > 1.0e-4f)
        return fail ("sound before the note");
    if (after < 0.01f)
        return fail ("the note is silent");
    return 0;
}
