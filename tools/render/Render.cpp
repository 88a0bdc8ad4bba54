// SPDX-License-Identifier: AGPL-3.0-or-later
#include "RenderOptions.h"
#include "RenderOutput.h"
#include "MidiInput.h"
#include "midi/MidiClip.h"
#include "plugin/PluginProcessor.h"
#include "plugin/SafeXml.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace tessaron::render
{
// Also the head of help(). The text is typed by hand, so an option added to parseOptions() needs
// its own entry here and in help().
juce::String usage()
{
    return "usage: tessaron-render -o FILE.wav [--rate HZ] [--block N] [--seconds S | --bars B] [--midi FILE.mid]\n"
           "                       [--stems DIR] [--state FILE] [--save-state FILE] [--preset N] [--start]\n"
           "                       [--host BPM[:PPQ]] [--sync] [--save-preset NAME] [--midi-out FILE.mid [--clip KIND]]\n"
           "                       [--shuffle N] [--midi-control] [--demo] [--float] [--quiet] [--version] [--help]\n"
           "  KIND: 0 PLAY, 1 1st, 2 2nd, 3 PLAY-1st-2nd (or those names)\n";
}

// The ranges shown repeat the limits that parseOptions() and renderLength() enforce; change them
// together.
juce::String help()
{
    return usage()
         + "\n"
           "Plays Tessaron headless, block by block as a host would, and writes WAV files as it goes.\n"
           "\n"
           "  -o FILE.wav          the main output (stereo, 24-bit); its folder is created if missing\n"
           "  --rate HZ            sample rate, 1000 to 768000 (48000)\n"
           "  --block N            samples per block, 1 to 65536 (512)\n"
           "  --seconds S          length in seconds, up to 3600\n"
           "  --bars B             length in 4/4 bars at the tempo in force\n"
           "  --midi FILE.mid      play the notes of a Standard MIDI File\n"
           "  --stems DIR          also write each sound group to its own stereo file in DIR\n"
           "  --state FILE         start from a saved state (as --save-state writes it)\n"
           "  --save-state FILE    save the state after the render; its folder is created if missing\n"
           "  --preset N           load preset N: 0 INIT, 1-400 the factory rhythms, 401 and up the user presets\n"
           "  --start              press START/STOP before the first block\n"
           "  --host BPM[:PPQ]     a playing host transport at this tempo, from this song position\n"
           "  --sync               DAW sync on (needs --host)\n"
           "  --shuffle N          shuffle 0-6: every second step n/12 of a step late (1/16 and 1/32 only)\n"
           "  --midi-control       program change, bank select and the key-switch notes of --midi work the machine\n"
           "  --save-preset NAME   save the machine as a user preset of this name\n"
           "  --midi-out FILE.mid  write the rhythm as a MIDI clip\n"
           "  --clip KIND          the kind of clip --midi-out writes (needs --midi-out)\n"
           "  --demo               play every instrument of the note map in turn, then a short beat\n"
           "  --float              32-bit float WAVs instead of 24-bit, keeping samples above full scale\n"
           "  --quiet              print nothing when the render succeeds\n"
           "  --version            print the version and exit\n"
           "  -h, --help           print this help and exit\n"
           "\n"
           "Exit status: 0 done, 1 the render failed, 2 the options were refused.\n";
}

juce::String versionText()
{
    return juce::String ("tessaron-render ") + TESSARON_VERSION + "\n";
}

namespace
{
// Accepts the text only if all of it, apart from spaces around it, is a number from lo to hi, both
// included. out is written only on success, so a refused value never reaches the options.
bool parseNumber (const juce::String& text, double lo, double hi, double& out)
{
    const auto t = text.trim();
    // Keeps out words such as nan and inf. A NaN would get through the range test below, since
    // both of its comparisons are false for it.
    if (t.isEmpty() || ! t.containsOnly ("0123456789.+-eE"))
        return false;
    const auto v = SafeXml::parseNumber (t); // the framework's reader overflows on huge exponents
    if (! v.has_value() || *v < lo || *v > hi)
        return false;
    out = *v;
    return true;
}

// Text from the command line as a refusal shows it: on the one line, with
// control characters (a line break, a tab, an escape) written as \xNN.
juce::String shown (const juce::String& text)
{
    juce::String out;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        // A tab is shown as \x09 and an escape as \x1b; the padding keeps two digits for codes
        // below 16.
        const auto c = *p;
        if (c < 0x20 || c == 0x7f)
            out << "\\x" << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
        else
            out << juce::String::charToString (c);
    }
    return out;
}

// A relative path is taken from the current directory and an absolute one stays as it is. The rest
// of the code uses an empty juce::File to mean that the option was not given.
juce::File fileArg (const juce::String& arg)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (arg);
}
} // namespace

// Reads the arguments once from left to right, so a repeated option takes its last value. Checks
// that involve two options wait until after the loop, which lets them come in any order. On false,
// error holds the reason and opts may be half filled. When info is set, parsing stopped early and
// the required output was not checked, so the caller has to look at info before it calls run().
bool parseOptions (int argc, char** argv, Options& opts, juce::String& error)
{
    opts.info = {};
    opts.showUsage = false;
    // Returns false so that a caller can refuse in one statement. Only a missing value, an unknown
    // option or a missing -o asks for the usage text; a bad value gives just its reason.
    auto syntaxError = [&] (const juce::String& text)
    {
        error = text;
        opts.showUsage = true;
        return false;
    };
    // Arguments are UTF-8, as the terminal and the file system hand them over;
    // anything else would reach a file name or a preset name mangled. (Our
    // own check: the framework's reads past a sequence cut short at the end.)
    auto utf8 = [] (const char* text, juce::String& out)
    {
        if (text == nullptr || ! SafeXml::isValidUtf8 (text, std::strlen (text)))
            return false;
        out = juce::String::fromUTF8 (text);
        return true;
    };

    bool haveOutput = false;
    bool haveClip = false;
    for (int i = 1; i < argc; ++i)
    {
        juce::String arg;
        if (! utf8 (argv[i], arg))
        {
            // Gives the argument's position, because its bytes cannot be shown as text.
            error = "argument " + juce::String (i) + " is not UTF-8 text";
            return false;
        }
        // Takes the next argument by moving the loop's own i, so the loop does not read it again
        // as an option. Whatever follows is the value, even with a dash in front: -o --quiet names
        // a file called --quiet. Both failures set error, so callers just return false.
        auto value = [&] (juce::String& out) -> bool
        {
            if (i + 1 >= argc) return syntaxError ("missing value after " + shown (arg));
            if (! utf8 (argv[++i], out)) { error = "the value after " + shown (arg) + " is not UTF-8 text"; return false; }
            return true;
        };
        juce::String v;
        double d = 0.0;

        // Help and version end the parsing at once and need no -o, but a bad argument in front of
        // them is still refused first.
        if (arg == "-h" || arg == "--help") { opts.info = help(); return true; }
        else if (arg == "--version") { opts.info = versionText(); return true; }
        else if (arg == "--quiet") opts.quiet = true;
        else if (arg == "--float") opts.floatSamples = true;
        else if (arg == "--demo") opts.demo = true;
        else if (arg == "-o") { if (! value (v)) return false; opts.output = fileArg (v); haveOutput = true; }
        else if (arg == "--rate")
        {
            if (! value (v)) return false;
            if (! parseNumber (v, 1000.0, 768000.0, d)) { error = "bad sample rate: " + shown (v); return false; }
            opts.rate = d;
        }
        else if (arg == "--block")
        {
            if (! value (v)) return false;
            // The comparison with floor refuses fractions such as 256.5, so the cast below loses
            // nothing.
            if (! parseNumber (v, 1.0, 65536.0, d) || d != std::floor (d)) { error = "bad block size: " + shown (v); return false; }
            opts.block = (int) d;
        }
        else if (arg == "--seconds")
        {
            if (! value (v)) return false;
            if (! parseNumber (v, 0.0, 3600.0, d)) { error = "bad length in seconds: " + shown (v); return false; }
            opts.seconds = d;
        }
        else if (arg == "--bars")
        {
            if (! value (v)) return false;
            // Only a coarse bound, as the tempo is not known yet: 10000 bars at 120 BPM would be
            // 20000 s, which renderLength() refuses later.
            if (! parseNumber (v, 0.0, 10000.0, d)) { error = "bad number of bars: " + shown (v); return false; }
            opts.bars = d;
        }
        else if (arg == "--preset")
        {
            if (! value (v)) return false;
            // The upper bound depends on this user's presets: run() checks it.
            if (! parseNumber (v, 0.0, 1.0e6, d) || d != std::floor (d)) { error = "bad preset number: " + shown (v); return false; }
            opts.preset = (int) d;
        }
        else if (arg == "--host")
        {
            if (! value (v)) return false;
            double bpm = 0.0, ppq = 0.0;
            const auto bpmText = v.upToFirstOccurrenceOf (":", false, false);
            // 120:16 gives 120 BPM from quarter note 16, and 120 alone starts at 0. With 120: the
            // position is empty text, which parseNumber() refuses. A negative position is allowed.
            const auto ppqText = v.containsChar (':') ? v.fromFirstOccurrenceOf (":", false, false) : juce::String ("0");
            if (! parseNumber (bpmText, 1.0, 1000.0, bpm) || ! parseNumber (ppqText, -1.0e6, 1.0e9, ppq))
            {
                error = "bad host transport (BPM[:PPQ]): " + shown (v);
                return false;
            }
            opts.hostBpm = bpm;
            opts.hostPpq = ppq;
        }
        else if (arg == "--start") opts.start = true;
        else if (arg == "--sync") opts.sync = true;
        else if (arg == "--midi-control") opts.midiControl = true;
        else if (arg == "--shuffle")
        {
            if (! value (v)) return false;
            if (! parseNumber (v, 0.0, 6.0, d) || d != std::floor (d)) { error = "bad shuffle (0-6): " + shown (v); return false; }
            opts.shuffle = (int) d;
        }
        else if (arg == "--save-preset")
        {
            if (! value (v)) return false;
            opts.savePreset = v;
        }
        else if (arg == "--midi-out") { if (! value (v)) return false; opts.midiOut = fileArg (v); }
        else if (arg == "--clip")
        {
            if (! value (v)) return false;
            // Remembered for the check after the loop, so --clip may come before --midi-out.
            haveClip = true;
            const juce::StringArray kinds { "PLAY", "1st", "2nd", "PLAY-1st-2nd" };
            // The place in the list is the kind's number, so the order must match the one in
            // usage(). Case is ignored: play gives 0 and 2ND gives 2. A plain number from 0 to 3
            // is tried only when no name fits.
            if (kinds.contains (v, true)) opts.clip = kinds.indexOf (v, true);
            else if (parseNumber (v, 0.0, 3.0, d) && d == std::floor (d)) opts.clip = (int) d;
            else { error = "bad clip kind (0-3, PLAY, 1st, 2nd or PLAY-1st-2nd): " + shown (v); return false; }
        }
        else if (arg == "--midi") { if (! value (v)) return false; opts.midi = fileArg (v); }
        else if (arg == "--stems") { if (! value (v)) return false; opts.stems = fileArg (v); }
        else if (arg == "--state") { if (! value (v)) return false; opts.state = fileArg (v); }
        else if (arg == "--save-state") { if (! value (v)) return false; opts.saveState = fileArg (v); }
        else return syntaxError ("unknown option: " + shown (arg));
    }
    if (! haveOutput) return syntaxError ("an output file is required (-o FILE.wav)");
    if (haveClip && opts.midiOut == juce::File()) { error = "--clip needs --midi-out FILE.mid"; return false; }
    if (opts.sync && opts.hostBpm < 0.0) { error = "--sync needs a host transport (--host BPM[:PPQ])"; return false; }
    if (opts.seconds >= 0.0 && opts.bars >= 0.0) { error = "give --seconds or --bars, not both"; return false; }
    return true;
}

namespace
{
// Every note of the note map once, a quarter note apart, then two bars of a
// plain beat at 120 BPM with accents on the downbeats.
void addDemoNotes (juce::MidiMessageSequence& seq, double& endSeconds)
{
    const int solo[] = { 36, 38, 43, 47, 50, 37, 39, 56, 49, 46, 42, 64, 63, 62, 75, 70 };
    // The 16 single notes take 0.5 s each, so the beat starts at 8.0 s.
    double t = 0.0;
    for (int n : solo)
    {
        seq.addEvent (juce::MidiMessage::noteOn (10, n, (juce::uint8) 96), t);
        t += 0.5;
    }
    // A sixteenth at 120 BPM; 32 of them make the two bars, 4.0 s.
    const double step = 0.125;
    for (int s = 0; s < 32; ++s)
    {
        const double at = t + s * step;
        const bool down = s % 4 == 0;
        // Note 36 falls on steps 0, 8, 16 and 24 at velocity 110, and on 14 and 30 at 90, since
        // those two are not multiples of 4.
        if (s % 8 == 0 || s == 14 || s == 30)
            seq.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) (down ? 110 : 90)), at);
        if (s % 8 == 4)
            seq.addEvent (juce::MidiMessage::noteOn (10, 38, (juce::uint8) 100), at);
        // Every second step; note 46 takes the place of 42 once, on step 30.
        if (s % 2 == 0)
            seq.addEvent (juce::MidiMessage::noteOn (10, s == 30 ? 46 : 42, (juce::uint8) (down ? 100 : 80)), at);
    }
    // One closing hit on the downbeat after the beat, at 8.0 + 4.0 = 12.0 s.
    seq.addEvent (juce::MidiMessage::noteOn (10, 49, (juce::uint8) 110), t + 32 * step);
    // With --midi given too, seq already holds the file's events, and run() needs the merged list
    // in time order. endSeconds keeps the later of the two ends.
    seq.sort();
    endSeconds = std::max (endSeconds, t + 32 * step);
}
// A saved state restored as a host restores it, after checking that the file
// is one: the framework's frame whole and the machine's document inside it.
// The size is checked before anything is read.
bool restoreState (TessaronAudioProcessor& proc, const juce::File& file, juce::String& error)
{
    const auto name = file.getFullPathName();
    juce::FileInputStream in (file);
    if (! file.existsAsFile() || ! in.openedOk())
    {
        error = "cannot read state file " + name;
        return false;
    }
    const auto size = in.getTotalLength();
    constexpr juce::int64 frame = 9; // magic, length, the closing zero byte
    if (size > (juce::int64) SafeXml::kMaxStateBytes + frame)
    {
        error = "not a Tessaron state file (" + juce::String (size) + " bytes, larger than any state): " + name;
        return false;
    }
    juce::MemoryBlock data;
    // A count other than the size means the read stopped partway, and the data must not go on to
    // the parser.
    if (size > 0 && in.readIntoMemoryBlock (data, (ssize_t) size) != (size_t) size)
    {
        error = "cannot read state file " + name;
        return false;
    }
    // Parsed only to check it. The processor gets the raw bytes below and reads them itself, as it
    // would from a host.
    const auto xml = SafeXml::parseStateFrame (data.getData(), data.getSize());
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("Tessaron"))
    {
        error = "not a Tessaron state file, or a damaged or incomplete one: " + name;
        return false;
    }
    proc.setStateInformation (data.getData(), (int) data.getSize());
    return true;
}

// A host transport that plays on from a song position at a fixed tempo.
struct RenderPlayHead : juce::AudioPlayHead
{
    // Reports whatever ppq holds and does not move on by itself: run() has to advance it after
    // each block.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        return info;
    }
    double bpm = 120.0, ppq = 0.0;
};
} // namespace

// Applies the state, then the preset, then the single settings, whatever their order on the
// command line, so the later ones act on top of the earlier. Next come the notes, the bus layout
// and the length, and only then are files opened and blocks rendered. Returns the exit status,
// with the reason or the summary in message.
int run (const Options& opts, juce::String& message, juce::String& warning)
{
    warning = {};
    TessaronAudioProcessor proc;

    if (opts.state != juce::File() && ! restoreState (proc, opts.state, message))
        return 1;

    if (opts.preset >= 0)
    {
        // With 400 factory presets and 3 user presets the last is 403, and --preset 404 is
        // refused. The user range is named only if there are user presets.
        const int last = TessaronAudioProcessor::kNumFactoryPresets + proc.numUserPresets();
        if (opts.preset > last)
        {
            message = "there is no preset " + juce::String (opts.preset) + " (0 INIT, 1-"
                    + juce::String (TessaronAudioProcessor::kNumFactoryPresets) + " factory"
                    + (last > TessaronAudioProcessor::kNumFactoryPresets
                           ? ", " + juce::String (TessaronAudioProcessor::kNumFactoryPresets + 1) + "-" + juce::String (last) + " user"
                           : juce::String())
                    + ")";
            // Status 2, not 1: the option is at fault, although this can be known only once the
            // processor exists.
            return 2;
        }
        proc.loadPreset (opts.preset);
    }
    if (opts.sync)
        proc.dawSync.store (true);
    // The host call takes a value from 0 to 1, so the step number has to be converted first.
    if (opts.shuffle >= 0)
        if (auto* p = proc.apvts.getParameter ("shuffle"))
            p->setValueNotifyingHost (p->convertTo0to1 ((float) opts.shuffle));
    if (opts.midiControl)
        proc.setMidiControl (true);

    // The processor keeps only a pointer to it, so head must stay in this scope for as long as
    // blocks are rendered.
    RenderPlayHead head;
    if (opts.hostBpm > 0.0)
    {
        head.bpm = opts.hostBpm;
        head.ppq = opts.hostPpq;
        proc.setPlayHead (&head);
    }

    juce::MidiMessageSequence notes;
    double midiEnd = 0.0;
    if (opts.midi != juce::File() && ! readMidiFile (opts.midi, notes, midiEnd, message))
        return 1;
    // Added to the notes of --midi, not in place of them: with both options the two play together.
    if (opts.demo)
        addDemoNotes (notes, midiEnd);

    const bool stems = opts.stems != juce::File();
    if (stems)
        for (int g = 0; g < kNumGroups; ++g)
            if (auto* p = proc.apvts.getParameter (outParamId (g)))
                p->setValueNotifyingHost (1.0f);

    // Every bus stereo and enabled, as a host offering all outputs would set it.
    auto layout = proc.getBusesLayout();
    for (auto& set : layout.outputBuses)
        set = juce::AudioChannelSet::stereo();
    // The layout has to be settled before prepareToPlay(), and the rate and block size are stored
    // separately because calling prepareToPlay() directly does not record them in the base class.
    proc.setBusesLayout (layout);
    proc.setRateAndBufferSizeDetails (opts.rate, opts.block);
    proc.prepareToPlay (opts.rate, opts.block);

    // Read after the state and the preset, which can change the tempo. A host tempo counts only
    // with --sync: --host 90 --sync --bars 3 lasts 3 * 4 * 60 / 90 = 8 s, while without --sync the
    // machine's own tempo sets the length.
    const double tempoInForce = opts.sync ? opts.hostBpm : (double) proc.apvts.getRawParameterValue ("tempo")->load();
    int total = 0;
    // Checked before any file is opened, so a refused length leaves no output behind. The values
    // fill LengthRequest by position; 2.5 is the tail in seconds.
    if (! renderLength ({ opts.seconds, opts.bars, tempoInForce, midiEnd, 2.5 }, opts.rate, total, message))
        return 1;
    if (opts.start)
        proc.startStopRequest.store (true);
    // Asked for after the layout is set, since the block needs two channels for each bus.
    const int numChannels = proc.getTotalNumOutputChannels();

    // Every block goes to the files as soon as it is rendered.
    juce::StringArray stemNames;
    // The number in front keeps the files in group order when sorted by name, and spaces become
    // underscores.
    if (stems)
        for (int g = 0; g < kNumGroups; ++g)
            stemNames.add (juce::String (g + 1).paddedLeft ('0', 2) + "-" + auxName (g).replaceCharacter (' ', '_') + ".wav");
    RenderOutput files;
    if (! files.open (opts.output, stems ? opts.stems : juce::File(), stemNames, opts.rate, opts.floatSamples, message))
        return 1;

    juce::AudioBuffer<float> block (numChannels, opts.block);
    juce::MidiBuffer midi;
    int nextNote = 0;

    // pos is 64 bits wide because total may be close to INT_MAX, where adding another block would
    // overflow an int.
    for (juce::int64 pos = 0; pos < total; pos += opts.block)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 give 512 and then 488.
        const int n = (int) std::min ((juce::int64) opts.block, total - pos);
        // The final true keeps the memory already allocated, so a shorter last block causes no new
        // allocation.
        block.setSize (numChannels, n, false, false, true);
        midi.clear();
        const double blockEnd = (pos + n) / opts.rate;
        // nextNote carries on from block to block, which works only because the list is sorted. An
        // event at or after blockEnd waits for a later block, and one past the end of the render
        // is never sent.
        while (nextNote < notes.getNumEvents())
        {
            const auto& msg = notes.getEventPointer (nextNote)->message;
            if (msg.getTimeStamp() >= blockEnd)
                break;
            // At 48000 Hz an event at 0.0125 s is sample 600: the first block of 512 leaves it,
            // and the second places it at 600 - 512 = 88. The limits keep the offset inside the
            // block when rounding puts an event just across its edge.
            const int offset = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n - 1,
                                                   (juce::int64) std::floor (msg.getTimeStamp() * opts.rate) - pos);
            midi.addEvent (msg, offset);
            ++nextNote;
        }
        proc.processBlock (block, midi);
        proc.flushAudioRequests(); // what a host's message thread does between blocks
        // Moved on after the block, so the processor sees the position of the block's first
        // sample. At 120 BPM and 48000 Hz, 512 samples add about 0.0213 quarter notes.
        head.ppq += n * head.bpm / 60.0 / opts.rate;
        if (! files.write (block, n, message))
        {
            files.discard();
            return 1;
        }
    }
    proc.releaseResources();
    // Closing can fail as writing can, so success is reported only after it.
    if (! files.close (message))
    {
        files.discard();
        return 1;
    }

    // From here message collects the summary. A later failure replaces it and returns 1, but the
    // WAV files already closed stay.
    message = "wrote " + opts.output.getFullPathName();
    if (stems)
        message << " and 10 stems in " << opts.stems.getFullPathName();
    message << "; peak " << dbfsText (files.mainPeak());
    // With --float nothing is clipped, so the warning stays empty even when there are overs.
    if (files.mainOvers() > 0)
        warning = opts.floatSamples ? juce::String()
                                    : "the main output went above full scale in " + juce::String (files.mainOvers())
                                          + " samples and was clipped (--float keeps the overs)";

    if (opts.midiOut != juce::File())
    {
        // Made from the processor as it stands after the render.
        const auto bytes = tessaron::midiFileBytes (tessaron::makeMidi (proc, opts.clip));
        opts.midiOut.getParentDirectory().createDirectory();
        if (! opts.midiOut.replaceWithData (bytes.getData(), bytes.getSize()))
        {
            message = "cannot write MIDI file " + opts.midiOut.getFullPathName();
            return 1;
        }
        message << "; MIDI clip \"" << tessaron::midiClipName (proc, opts.clip) << "\" in " << opts.midiOut.getFullPathName();
    }

    if (opts.savePreset.isNotEmpty())
    {
        if (! proc.saveUserPreset (opts.savePreset))
        {
            message = "could not save the preset \"" + opts.savePreset + "\"";
            return 1;
        }
        // Reads the name back through currentPreset, so the line shows what the processor holds
        // and not the text typed.
        message << "; saved preset " << proc.presetName (proc.currentPreset.load());
    }

    // Comes last, so the state is taken after the render and after any preset was saved.
    // restoreState() reads these same bytes back for --state.
    if (opts.saveState != juce::File())
    {
        juce::MemoryBlock data;
        proc.getStateInformation (data);
        opts.saveState.getParentDirectory().createDirectory();
        if (! opts.saveState.replaceWithData (data.getData(), data.getSize()))
        {
            message = "cannot write state file " + opts.saveState.getFullPathName();
            return 1;
        }
    }
    return 0;
}
} // namespace tessaron::render
