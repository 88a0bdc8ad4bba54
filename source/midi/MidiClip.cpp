// SPDX-License-Identifier: AGPL-3.0-or-later
#include "MidiClip.h"

#include "plugin/PluginProcessor.h"
#include "sequencer/Sequencer.h"

#include <algorithm>
#include <cmath>
#include <string>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <cstdlib>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace tessaron
{

const char* const kMidiDragFolderName = "Tessaron MIDI";

namespace
{

// One pattern as read at the moment the clip is built: each word loaded once,
// so the steps and lengths of one pattern in the clip agree with each other.
struct Snapshot
{
    std::uint32_t rows[vx::Variation::kNumRows] {};
    int last1 = vx::Variation::kPartSteps;
    int last2 = vx::Variation::kPartSteps;
    bool part2 = false;
};

Snapshot snapshotOf (const vx::Variation& v)
{
    Snapshot s;
    for (int r = 0; r < vx::Variation::kNumRows; ++r)
        s.rows[r] = v.row (r);
    // Every writer keeps the lengths in 1..16; a word stored by other means
    // is taken at the nearest bound so a clip can never outgrow two parts.
    s.last1 = std::clamp ((int) v.last1.load (std::memory_order_relaxed), 1, vx::Variation::kPartSteps);
    s.last2 = std::clamp ((int) v.last2.load (std::memory_order_relaxed), 1, vx::Variation::kPartSteps);
    s.part2 = v.part2.load (std::memory_order_relaxed);
    return s;
}

bool bitSet (std::uint32_t row, int bit) { return bit >= 0 && bit < 32 && ((row >> bit) & 1u) != 0; }

// Adds one pattern at tick `offset` and returns where the next one starts:
// the pattern's length rounded up to a whole beat, so every pattern of a
// combined clip begins on a beat whatever its step count.
int addPattern (juce::MidiMessageSequence& seq, const Snapshot& p, bool basic, int offset, int stepTicks,
                int swingTicks, const int (&notes)[vx::Variation::kNumRows])
{
    const int steps = std::max (1, basic && p.part2 ? p.last1 + p.last2 : p.last1);
    // One tick short of a step, so repeated hits of one note never overlap.
    const int noteTicks = stepTicks < 2 ? 1 : stepTicks - 1;

    for (int i = 0; i < steps; ++i)
    {
        const int bit = basic && i >= p.last1 ? i - p.last1 + vx::Variation::kSecondPartBit : i;
        const auto velocity = (juce::uint8) (bitSet (p.rows[0], bit) ? kAccentVelocity : kPlainVelocity);
        // An offbeat step starts late but still ends where a plain one does.
        const int late = vx::Sequencer::isOffbeat (i) ? swingTicks : 0;
        const int on = offset + i * stepTicks + late;
        const int off = std::max (on + 1, offset + i * stepTicks + noteTicks);

        for (int inst = 1; inst < vx::Variation::kNumRows; ++inst)
        {
            if (! bitSet (p.rows[inst], bit))
                continue;
            seq.addEvent (juce::MidiMessage::noteOn (kMidiDrumChannel, notes[inst], velocity), on);
            seq.addEvent (juce::MidiMessage::noteOff (kMidiDrumChannel, notes[inst], (juce::uint8) 0),
                          off);
        }
    }

    const int length = steps * stepTicks;
    const int beats = (length + kMidiTicksPerQuarter - 1) / kMidiTicksPerQuarter;
    return offset + beats * kMidiTicksPerQuarter;
}

float rawValue (const TessaronAudioProcessor& processor, const char* id, float fallback)
{
    const auto* v = processor.apvts.getRawParameterValue (id);
    return v != nullptr ? v->load (std::memory_order_relaxed) : fallback;
}

//==============================================================================
#if ! JUCE_WINDOWS

class ScopedFd
{
public:
    ScopedFd() noexcept = default;
    explicit ScopedFd (int f) noexcept : fd (f) {}
    ~ScopedFd() { reset(); }
    ScopedFd (ScopedFd&& o) noexcept : fd (o.fd) { o.fd = -1; }
    ScopedFd& operator= (ScopedFd&& o) noexcept
    {
        if (this != &o) { reset(); fd = o.fd; o.fd = -1; }
        return *this;
    }
    ScopedFd (const ScopedFd&) = delete;
    ScopedFd& operator= (const ScopedFd&) = delete;

    int get() const noexcept { return fd; }
    bool valid() const noexcept { return fd >= 0; }
    void reset() noexcept
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }
    // Closes and reports whether the close itself went well (it can carry
    // a late write error).
    bool close() noexcept
    {
        const int f = fd;
        fd = -1;
        return f < 0 || ::close (f) == 0;
    }

private:
    int fd = -1;
};

// A base folder for our private one: an existing folder that belongs to us and
// that nobody else may write into. Links are followed here (a user may keep
// ~/.cache on another disk), but what they lead to must pass the same test.
// Optionally created first, with mode 0700.
ScopedFd openBaseFolder (const juce::String& path, bool create)
{
    if (! juce::File::isAbsolutePath (path))
        return ScopedFd();

    const auto utf8 = path.toStdString();
    if (create)
        ::mkdir (utf8.c_str(), 0700); // an existing folder is fine; it is checked below

    ScopedFd fd (::open (utf8.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (! fd.valid() || ::fstat (fd.get(), &st) != 0 || ! S_ISDIR (st.st_mode)
        || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return ScopedFd();
    return fd;
}

// The drag folder inside a base folder, created 0700 if missing. A link or a
// non-folder at that name, or a folder owned by someone else, is refused; the
// folder is opened without following links and checked to be the very entry
// that was looked at, so nothing can be swapped in between.
ScopedFd openDragFolderIn (int baseFd)
{
    if (::mkdirat (baseFd, kMidiDragFolderName, 0700) != 0 && errno != EEXIST)
        return ScopedFd();

    struct stat entry {};
    if (::fstatat (baseFd, kMidiDragFolderName, &entry, AT_SYMLINK_NOFOLLOW) != 0
        || S_ISLNK (entry.st_mode) || ! S_ISDIR (entry.st_mode) || entry.st_uid != ::geteuid())
        return ScopedFd();

    ScopedFd fd (::openat (baseFd, kMidiDragFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (! fd.valid() || ::fstat (fd.get(), &st) != 0 || st.st_dev != entry.st_dev || st.st_ino != entry.st_ino
        || st.st_uid != ::geteuid())
        return ScopedFd();

    // Ours, so we may tighten it: mkdir's mode is narrowed by the umask and an
    // older folder of ours may have been made with a looser one.
    if ((st.st_mode & 07777) != 0700 && ::fchmod (fd.get(), 0700) != 0)
        return ScopedFd();
    return fd;
}

struct DragFolder
{
    ScopedFd fd;
    juce::File path;
};

DragFolder openDragFolder()
{
    const char* runtime = std::getenv ("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != 0)
    {
        const auto base = juce::String (juce::CharPointer_UTF8 (runtime));
        if (auto baseFd = openBaseFolder (base, false); baseFd.valid())
            if (auto fd = openDragFolderIn (baseFd.get()); fd.valid())
                return { std::move (fd), juce::File (base).getChildFile (kMidiDragFolderName) };
    }

    // ~/.cache, next to the application-data folder (~/.config).
    const auto cache = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                           .getSiblingFile (".cache");
    if (auto baseFd = openBaseFolder (cache.getFullPathName(), true); baseFd.valid())
        if (auto fd = openDragFolderIn (baseFd.get()); fd.valid())
            return { std::move (fd), cache.getChildFile (kMidiDragFolderName) };

    return {};
}

bool writeAll (int fd, const void* data, size_t size)
{
    auto* p = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto n = ::write (fd, p, size);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= (size_t) n;
    }
    return true;
}

// Writes a fresh file of its own beside the target (created exclusively, so
// neither an existing file nor a link can be opened in its place) and renames
// it over the target. rename replaces whatever entry has the target's name,
// a link included, without following it.
bool replaceFile (int dirFd, const std::string& name, const juce::MemoryBlock& bytes)
{
    juce::Random random (juce::Time::getHighResolutionTicks() ^ (juce::int64) ::getpid());
    std::string temp;
    ScopedFd fd;
    for (int attempt = 0; attempt < 16 && ! fd.valid(); ++attempt)
    {
        temp = ".tessaron-" + juce::String::toHexString (random.nextInt64()).toStdString() + ".tmp";
        fd = ScopedFd (::openat (dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (! fd.valid() && errno != EEXIST)
            return false;
    }
    if (! fd.valid())
        return false;

    const bool written = writeAll (fd.get(), bytes.getData(), bytes.getSize()) && fd.close();
    if (! written || ::renameat (dirFd, temp.c_str(), dirFd, name.c_str()) != 0)
    {
        ::unlinkat (dirFd, temp.c_str(), 0);
        return false;
    }
    return true;
}

#endif // ! JUCE_WINDOWS

} // namespace

//==============================================================================
const char* clipTag (int kind)
{
    static const char* const tag[] = { "PLAY", "1st", "2nd", "PLAY-1st-2nd" };
    return tag[std::clamp (kind, 0, 3)];
}

juce::String midiClipName (const juce::String& presetName, int kind)
{
    return "Tessaron " + presetName + " " + clipTag (kind);
}

int clipNote (int instrument, bool alternate)
{
    // GM drum notes by instrument; the second column is the alternate sound.
    static constexpr int notes[vx::Variation::kNumRows][2] = {
        { 0, 0 },   // accent: no note of its own
        { 36, 36 }, // bass drum
        { 38, 38 }, // snare drum
        { 41, 64 }, // low tom / low conga
        { 45, 63 }, // mid tom / mid conga
        { 48, 62 }, // hi tom / hi conga
        { 37, 75 }, // rim shot / claves
        { 39, 70 }, // hand clap / maracas
        { 56, 56 }, // cowbell
        { 49, 49 }, // cymbal
        { 46, 46 }, // open hi-hat
        { 42, 42 }, // closed hi-hat
    };
    if (instrument < 0 || instrument >= vx::Variation::kNumRows)
        return 0;
    return notes[instrument][alternate ? 1 : 0];
}

int clipStepTicks (int prescale)
{
    return juce::roundToInt (kMidiTicksPerQuarter * vx::Sequencer::stepQuarters (std::clamp (prescale, 0, 3)));
}

int clipSwingTicks (int prescale, int shuffle)
{
    const int p = std::clamp (prescale, 0, 3);
    if (p != 1 && p != 2)
        return 0;
    return clipStepTicks (p) * std::clamp (shuffle, 0, 6) / 12;
}

int clipTempoMicroseconds (double bpm)
{
    constexpr int slowest = 3000000; // 20 BPM
    if (! (bpm > 20.0))
        return slowest;
    return std::max (1, juce::roundToInt (60000000.0 / bpm));
}

juce::MidiFile makeMidi (const ClipSource& source, int kind)
{
    const int stepTicks = clipStepTicks (source.prescale);
    const int swingTicks = clipSwingTicks (source.prescale, source.shuffle);

    int notes[vx::Variation::kNumRows] {};
    for (int inst = 1; inst < vx::Variation::kNumRows; ++inst)
    {
        // Switch k belongs to instrument 3 + k (LT, MT, HT, RS, CP).
        const int sw = inst - 3;
        notes[inst] = clipNote (inst, sw >= 0 && sw < (int) source.alternate.size() && source.alternate[(size_t) sw]);
    }

    juce::MidiMessageSequence seq;
    seq.addEvent (juce::MidiMessage::textMetaEvent (3, midiClipName (source.presetName, kind)), 0);
    seq.addEvent (juce::MidiMessage::tempoMetaEvent (clipTempoMicroseconds (source.tempo)), 0);

    int offset = 0;
    if ((kind == kClipPlay || kind == kClipAll) && source.basic != nullptr)
        offset = addPattern (seq, snapshotOf (*source.basic), true, offset, stepTicks, swingTicks, notes);
    if ((kind == kClipFirst || kind == kClipAll) && source.versions[0] != nullptr)
        offset = addPattern (seq, snapshotOf (*source.versions[0]), false, offset, stepTicks, swingTicks, notes);
    if ((kind == kClipSecond || kind == kClipAll) && source.versions[1] != nullptr)
        offset = addPattern (seq, snapshotOf (*source.versions[1]), false, offset, stepTicks, swingTicks, notes);

    seq.updateMatchedPairs();
    seq.addEvent (juce::MidiMessage::endOfTrack(), offset);

    juce::MidiFile file;
    file.setTicksPerQuarterNote (kMidiTicksPerQuarter);
    file.addTrack (seq);
    return file;
}

juce::MemoryBlock midiFileBytes (const juce::MidiFile& file)
{
    juce::MemoryOutputStream out;
    file.writeTo (out, 1);
    return out.getMemoryBlock();
}

//==============================================================================
#if JUCE_WINDOWS

juce::File midiDragFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (kMidiDragFolderName);
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder.isDirectory() ? folder : juce::File();
}

juce::File writeMidiForDrag (const ClipSource& source, int kind)
{
    const auto folder = midiDragFolder();
    if (folder == juce::File())
        return {};

    const auto target = folder.getChildFile (juce::File::createLegalFileName (midiClipName (source.presetName, kind)) + ".mid");
    const auto bytes = midiFileBytes (makeMidi (source, kind));

    bool written = false;
    {
        juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
        {
            juce::FileOutputStream out (temp.getFile());
            written = out.openedOk() && out.write (bytes.getData(), bytes.getSize());
            out.flush();
            written = written && out.getStatus().wasOk();
        }
        written = written && temp.overwriteTargetFileWithTemporary();
    }
    if (! written)
        target.deleteFile();
    return target;
}

#else

juce::File midiDragFolder()
{
    return openDragFolder().path;
}

juce::File writeMidiForDrag (const ClipSource& source, int kind)
{
    auto folder = openDragFolder();
    if (! folder.fd.valid())
        return {};

    const auto name = juce::File::createLegalFileName (midiClipName (source.presetName, kind)) + ".mid";
    const auto target = folder.path.getChildFile (name);
    const auto utf8 = name.toStdString();

    if (! replaceFile (folder.fd.get(), utf8, midiFileBytes (makeMidi (source, kind))))
        ::unlinkat (folder.fd.get(), utf8.c_str(), 0); // never hand on an older clip of that name
    return target;
}

#endif

//==============================================================================
ClipSource clipSourceOf (const TessaronAudioProcessor& processor)
{
    ClipSource s;
    s.presetName = processor.presetName (processor.currentPreset.load (std::memory_order_relaxed));

    const auto& seq = processor.sequencer;
    const int slot = std::clamp ((int) seq.selectedBasic.load (std::memory_order_relaxed), 0,
                                 vx::Sequencer::kNumBasic - 1);
    const int variation = (int) rawValue (processor, "basicVar", 0.0f) < 1 ? 0 : 1;
    s.basic = &seq.patterns[slot][variation];
    s.versions[0] = &seq.versions[0];
    s.versions[1] = &seq.versions[1];

    s.prescale = std::clamp ((int) rawValue (processor, "prescale", 2.0f), 0, 3);
    s.tempo = rawValue (processor, "tempo", 120.0f);
    s.shuffle = std::clamp ((int) rawValue (processor, "shuffle", 0.0f), 0, 6);
    static const char* const switches[] = { "sw_LT", "sw_MT", "sw_HT", "sw_RS", "sw_CP" };
    for (size_t k = 0; k < s.alternate.size(); ++k)
        s.alternate[k] = rawValue (processor, switches[k], 0.0f) > 0.5f;
    return s;
}

juce::String midiClipName (const TessaronAudioProcessor& processor, int kind)
{
    return midiClipName (processor.presetName (processor.currentPreset.load (std::memory_order_relaxed)), kind);
}

juce::MidiFile makeMidi (const TessaronAudioProcessor& processor, int kind)
{
    return makeMidi (clipSourceOf (processor), kind);
}

juce::File writeMidiForDrag (const TessaronAudioProcessor& processor, int kind)
{
    return writeMidiForDrag (clipSourceOf (processor), kind);
}

//==============================================================================
juce::File midiSaveFolder()
{
    for (auto location : { juce::File::userDesktopDirectory, juce::File::userDocumentsDirectory,
                           juce::File::userHomeDirectory })
        if (const auto folder = juce::File::getSpecialLocation (location); folder.isDirectory())
            return folder;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

bool saveMidiFile (const juce::MidiFile& clip, const juce::File& target)
{
    const auto bytes = midiFileBytes (clip);
    juce::TemporaryFile fresh (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (fresh.getFile());
        if (! out.openedOk() || ! out.write (bytes.getData(), bytes.getSize()))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return fresh.getFile().getSize() == (juce::int64) bytes.getSize() && fresh.overwriteTargetFileWithTemporary();
}

} // namespace tessaron
