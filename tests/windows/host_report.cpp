// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaron-hostreport: loads a built Tessaron.vst3 through the framework's
// VST3 hosting, as a DAW does, and writes down everything a host sees of it:
// identity, buses, every parameter with its default, value, flags and text,
// and the saved state of a fresh instance. Then it plays the module with a
// running host transport and writes the main output to a WAV file.
// Built for Linux and for Windows from the same source, so the two reports
// and the two renders can be compared (tests/windows/test_windows_parity.cpp).
//
//   tessaron-hostreport BUNDLE REPORT.txt OUT.wav [--state FILE] [--bars N]
//
// --state restores a saved state (written by either platform) before
// playing; the report then also lists every parameter as restored.
#include "TestHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <optional>

namespace
{
// A host transport playing 4/4 from the song's start at a fixed tempo.
struct PlayingTransport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setPpqPosition (ppq);
        info.setTimeInSamples ((juce::int64) samples);
        info.setTimeInSeconds (samples / rate);
        info.setIsPlaying (true);
        return info;
    }
    double bpm = 120.0, ppq = 0.0, samples = 0.0, rate = 48000.0;
};

juce::String describeParameters (juce::AudioPluginInstance& plugin)
{
    juce::String out;
    const auto& params = plugin.getParameters();
    out << "parameters " << params.size() << "\n";
    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = params[i];
        out << i << " \"" << p->getName (100) << "\" label=\"" << p->getLabel() << "\""
            << " default=" << juce::String (p->getDefaultValue(), 6)
            << " value=" << juce::String (p->getValue(), 6)
            << " text=\"" << p->getCurrentValueAsText() << "\""
            << " steps=" << p->getNumSteps()
            << " automatable=" << (int) p->isAutomatable()
            << " discrete=" << (int) p->isDiscrete()
            << " boolean=" << (int) p->isBoolean() << "\n";
    }
    return out;
}

juce::String describe (juce::AudioPluginInstance& plugin, const juce::PluginDescription& d)
{
    juce::String out;
    out << "name \"" << d.name << "\"\n"
        << "manufacturer \"" << d.manufacturerName << "\"\n"
        << "version \"" << d.version << "\"\n"
        << "category \"" << d.category << "\"\n"
        << "instrument " << (int) d.isInstrument << "\n"
        << "inputs " << d.numInputChannels << " outputs " << d.numOutputChannels << "\n"
        // (Not the framework's "deprecated" identifier: it hashes the class
        // identifier's bytes as they lie in memory, which is COM order on
        // Windows, so it differs between platforms by design.)
        << "uid " << juce::String::toHexString (d.uniqueId) << "\n"
        << "instance name \"" << plugin.getName() << "\"\n"
        << "midi in " << (int) plugin.acceptsMidi() << " out " << (int) plugin.producesMidi() << "\n"
        << "editor " << (int) plugin.hasEditor() << "\n"
        << "tail " << juce::String (plugin.getTailLengthSeconds(), 6) << "\n"
        << "programs " << plugin.getNumPrograms() << "\n";
    for (const bool input : { true, false })
    {
        out << (input ? "input" : "output") << " buses " << plugin.getBusCount (input) << "\n";
        for (int i = 0; i < plugin.getBusCount (input); ++i)
            if (auto* bus = plugin.getBus (input, i))
                out << "  " << i << " \"" << bus->getName() << "\" default "
                    << bus->getDefaultLayout().getDescription() << " enabled " << (int) bus->isEnabled() << "\n";
    }
    out << describeParameters (plugin);
    return out;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    const float* chans[] = { audio.getReadPointer (0), audio.getReadPointer (1) };
    return writer->writeFromFloatArrays (chans, 2, audio.getNumSamples());
}

int fail (const juce::String& message)
{
    std::fprintf (stderr, "tessaron-hostreport: %s\n", message.toRawUTF8());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    if (argc < 4)
        return fail ("usage: tessaron-hostreport BUNDLE REPORT.txt OUT.wav [--state FILE] [--bars N]");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto bundle = cwd.getChildFile (argv[1]);
    const auto reportFile = cwd.getChildFile (argv[2]);
    const auto wavFile = cwd.getChildFile (argv[3]);
    juce::File stateFile;
    double bars = 2.0;
    for (int i = 4; i + 1 < argc; i += 2)
    {
        const juce::String opt (argv[i]);
        if (opt == "--state")
            stateFile = cwd.getChildFile (argv[i + 1]);
        else if (opt == "--bars")
            bars = juce::String (argv[i + 1]).getDoubleValue();
        else
            return fail ("unknown option " + opt);
    }

    const double rate = 48000.0;
    const int block = 480;
    auto found = testhost::scan (bundle);
    if (found.size() != 1)
        return fail ("expected one plug-in in " + bundle.getFullPathName() + ", found " + juce::String (found.size()));
    juce::String error;
    auto plugin = testhost::load (bundle, rate, block, error);
    if (plugin == nullptr)
        return fail (error);

    juce::String report = describe (*plugin, *found[0]);

    juce::MemoryBlock fresh;
    plugin->getStateInformation (fresh);
    report << "fresh state " << (int) fresh.getSize() << " bytes " << fresh.toBase64Encoding() << "\n";

    if (stateFile != juce::File())
    {
        juce::MemoryBlock data;
        if (! stateFile.loadFileAsData (data))
            return fail ("cannot read " + stateFile.getFullPathName());
        // A host keeps the module's own state as the component's chunk of its
        // project; this is how JUCE's VST3 hosting stores and restores it.
        juce::XmlElement project ("VST3PluginState");
        project.createNewChildElement ("IComponent")->addTextElement (data.toBase64Encoding());
        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (project, hostState);
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());

        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        report << "restored from a state of " << (int) data.getSize() << " bytes\n"
               << describeParameters (*plugin)
               << "saved by the host " << (int) saved.getSize() << " bytes " << saved.toBase64Encoding() << "\n";
    }

    PlayingTransport transport;
    transport.rate = rate;
    plugin->setPlayHead (&transport);
    if (! testhost::prepareAllOutputs (*plugin, rate, block, true))
        return fail ("the layout with every output was refused");

    const int total = (int) std::llround (bars * 4.0 * 60.0 / transport.bpm * rate);
    const int channels = plugin->getTotalNumOutputChannels();
    juce::AudioBuffer<float> out (2, total), buffer (channels, block);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < total; pos += block)
    {
        const int n = std::min (block, total - pos);
        buffer.setSize (channels, n, false, false, true);
        buffer.clear();
        midi.clear();
        plugin->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, pos, buffer, c, 0, n);
        transport.samples += n;
        transport.ppq += n * transport.bpm / 60.0 / rate;
    }
    plugin->releaseResources();
    plugin->setPlayHead (nullptr);

    if (! reportFile.replaceWithText (report))
        return fail ("cannot write " + reportFile.getFullPathName());
    if (! writeWav (wavFile, out, rate))
        return fail ("cannot write " + wavFile.getFullPathName());
    std::printf ("main output peak %.4f over %d samples\n", (double) out.getMagnitude (0, total), total);
    return 0;
}
