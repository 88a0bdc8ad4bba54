// SPDX-License-Identifier: AGPL-3.0-or-later
// The renderer's command line: the input split at zero bytes into arguments
// (any bytes, UTF-8 or not), parsed as tessaron-render parses its argv, then
// the length of the render worked out as run() works it out. Whatever it is
// given, the parser either refuses with one line or hands over options that
// a render can use.
#include "MidiInput.h"
#include "RenderOptions.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
[[noreturn]] void broken (const char* what, const juce::String& detail = {})
{
    std::fprintf (stderr, "property broken: %s %s\n", what, detail.toRawUTF8());
    std::abort();
}

bool sameOptions (const tessaron::render::Options& a, const tessaron::render::Options& b)
{
    return a.output == b.output && a.rate == b.rate && a.block == b.block && a.seconds == b.seconds
        && a.midi == b.midi && a.stems == b.stems && a.state == b.state && a.saveState == b.saveState
        && a.preset == b.preset && a.bars == b.bars && a.start == b.start && a.hostBpm == b.hostBpm
        && a.hostPpq == b.hostPpq && a.sync == b.sync && a.savePreset == b.savePreset && a.midiOut == b.midiOut
        && a.clip == b.clip && a.demo == b.demo && a.quiet == b.quiet && a.floatSamples == b.floatSamples
        && a.info == b.info && a.showUsage == b.showUsage;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // argv[0], then one argument per zero-terminated run of bytes.
    std::vector<std::string> words { "tessaron-render" };
    std::string word;
    for (std::size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0)
        {
            words.push_back (word);
            word.clear();
        }
        else
            word += (char) data[i];
    }
    if (! word.empty())
        words.push_back (word);
    if (words.size() > 64)
        return 0;
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back (w.data());
    argv.push_back (nullptr);
    const int argc = (int) words.size();

    tessaron::render::Options opts;
    juce::String error;
    const bool ok = tessaron::render::parseOptions (argc, argv.data(), opts, error);

    // The same command line gives the same answer.
    tessaron::render::Options again;
    juce::String error2;
    if (tessaron::render::parseOptions (argc, argv.data(), again, error2) != ok || error2 != error
        || ! sameOptions (opts, again))
        broken ("parsing twice gave two answers");

    if (! ok)
    {
        if (error.isEmpty() || error.containsAnyOf ("\r\n"))
            broken ("a refusal is not one line:", error);
        return 0;
    }
    if (error.isNotEmpty())
        broken ("accepted with an error:", error);
    if (opts.info.isNotEmpty())
        return 0; // --help or --version: nothing is rendered

    if (opts.output == juce::File())
        broken ("accepted without an output");
    if (! (opts.rate >= 1000.0 && opts.rate <= 768000.0))
        broken ("sample rate out of range:", juce::String (opts.rate));
    if (opts.block < 1 || opts.block > 65536)
        broken ("block size out of range:", juce::String (opts.block));
    if (! (opts.seconds == -1.0 || (opts.seconds >= 0.0 && opts.seconds <= tessaron::render::kMaxSeconds)))
        broken ("length out of range:", juce::String (opts.seconds));
    if (! (opts.bars == -1.0 || (opts.bars >= 0.0 && opts.bars <= 10000.0)))
        broken ("bars out of range:", juce::String (opts.bars));
    if (opts.seconds >= 0.0 && opts.bars >= 0.0)
        broken ("both a length and bars");
    if (opts.preset < -1)
        broken ("preset number below zero:", juce::String (opts.preset));
    if (opts.clip < 0 || opts.clip > 3)
        broken ("clip kind out of range:", juce::String (opts.clip));
    if (opts.clip != 0 && opts.midiOut == juce::File())
        broken ("a clip kind without a MIDI file");
    if (opts.sync && ! (opts.hostBpm >= 1.0 && opts.hostBpm <= 1000.0))
        broken ("sync without a host tempo");
    if (! std::isfinite (opts.hostPpq))
        broken ("host position not finite");

    // The length run() would work out, at the tempo in force.
    const double tempo = opts.sync ? opts.hostBpm : 120.0;
    int samples = -1;
    juce::String why;
    if (tessaron::render::renderLength ({ opts.seconds, opts.bars, tempo, 0.0, 2.5 }, opts.rate, samples, why))
    {
        if (samples < 0 || (double) samples > tessaron::render::kMaxSeconds * opts.rate + 1.0)
            broken ("render length out of range:", juce::String (samples));
    }
    else if (why.isEmpty() || why.containsAnyOf ("\r\n"))
        broken ("a refused length is not one line:", why);
    return 0;
}
