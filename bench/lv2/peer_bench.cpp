// SPDX-License-Identifier: AGPL-3.0-or-later
// Tessaron beside other drum machines on Linux, through one small lilv host:
// each plays the same MIDI rhythm for 60 s at 48 kHz in blocks of 512 (kick
// on every beat, snare on 2 and 4, closed hat on every 16th, 120 BPM, GM
// notes on channel 10), and its CPU time is printed as a multiple of
// Tessaron's, with the process's peak memory.
//
// The peers are the Debian packages avldrums.lv2 (x42's AVL Drums, which
// plays its own soundfont) and drumkv1-lv2 (a sampler, given three short
// samples synthesised here into a temporary folder: its "GEN1_SAMPLE" port
// picks the note whose sample a patch:Set of P101_SAMPLE_FILE loads). A
// plug-in that is not installed is skipped with one line.
//
// Every render runs in a process of its own (this program started again
// with --play), so that each one's peak memory is its own; the plug-ins take
// turns over the rounds, each round starting with the next one, and the
// ratios are taken within each round (their median is printed). What is
// timed is the process's CPU time over the 60 s of rhythm, helper threads
// included; loading, the samples and a second of warm-up are left out.
//
//   LV2_PATH=build:/usr/lib/lv2 peer_bench [rounds = 5]
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kSeconds = 60;
constexpr double kBpm = 120.0;
constexpr int kKick = 36, kSnare = 38, kClosedHat = 42;

// The URI is both the key lilv looks the plug-in up by and the argument handed to the child
// process; the name is used for printing. Both point at string literals, so copies of a Peer stay
// valid for the whole run.
struct Peer
{
    const char* name;
    const char* uri;
};
// The first entry is the reference: main divides each round's CPU times by those of index 0 and
// gives up when that plug-in is not found, while a later entry that is absent is skipped. Keep it
// first when adding peers.
const Peer kPeers[] = {
    { "Tessaron", TESSARON_LV2_URI },
    { "AVL Drums (Black Pearl)", "http://gareus.org/oss/lv2/avldrums#BlackPearl" },
    { "drumkv1", "http://drumkv1.sourceforge.net/lv2" },
};
// Used to recognise the sampler in the child, which needs its samples loaded before it can sound,
// and as the prefix of its sample-file property.
constexpr const char* kDrumkv1 = "http://drumkv1.sourceforge.net/lv2";

//==============================================================================
// The three samples for the sampler: 16-bit mono WAVs at 48 kHz.
void writeWav (const std::string& path, const std::vector<float>& samples)
{
    FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
        return;
    auto u32 = [f] (std::uint32_t v) { std::fwrite (&v, 4, 1, f); };
    auto u16 = [f] (std::uint16_t v) { std::fwrite (&v, 2, 1, f); };
    // Two bytes per sample: the 19200 samples of the kick give 38400 bytes of data.
    const auto bytes = (std::uint32_t) (samples.size() * 2);
    std::fwrite ("RIFF", 1, 4, f);
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the fmt chunk and 8
    // of the data chunk's header make 36, so the kick writes 38436.
    u32 (36 + bytes);
    std::fwrite ("WAVEfmt ", 1, 8, f);
    // The fmt chunk in the order the format fixes: its length (16), PCM (1), one channel, sample
    // rate, bytes per second, bytes per frame, bits per sample. The last three follow from 16-bit
    // mono and must change together with it.
    u32 (16);
    u16 (1);
    u16 (1);
    u32 ((std::uint32_t) kRate);
    u32 ((std::uint32_t) kRate * 2);
    u16 (2);
    u16 (16);
    std::fwrite ("data", 1, 4, f);
    u32 (bytes);
    // Full scale is 32767 on both sides, so -1.0 becomes -32767. The clamp keeps a sample beyond
    // full scale from wrapping round to the opposite sign.
    for (float s : samples)
        u16 ((std::uint16_t) (std::int16_t) std::lrint (std::clamp (s, -1.0f, 1.0f) * 32767.0f));
    std::fclose (f);
}

void writeSamples (const std::string& dir)
{
    // A fixed seed makes each run write the same samples. The snare and the hat draw from one
    // sequence, so changing the snare's length also changes the hat's noise.
    std::uint32_t seed = 1;
    // The multiplication wraps modulo 2^32. The upper 24 bits divided by 2^23 lie in 0 to just
    // under 2, which the subtraction moves to -1 to just under 1.
    auto noise = [&seed] { seed = seed * 1664525u + 1013904223u; return (float) (seed >> 8) / 8388608.0f - 1.0f; };

    std::vector<float> kick ((size_t) (0.4 * kRate)), snare ((size_t) (0.25 * kRate)), hat ((size_t) (0.08 * kRate));
    double phase = 0.0;
    for (size_t i = 0; i < kick.size(); ++i)
    {
        const double t = (double) i / kRate;
        // The pitch falls from 150 Hz towards 50 Hz (about 55 Hz after 0.1 s), so the phase is
        // summed sample by sample; multiplying the momentary frequency by t would give a
        // different, wrong sweep.
        phase += 2.0 * M_PI * (50.0 + 100.0 * std::exp (-t * 30.0)) / kRate;
        kick[i] = (float) (0.9 * std::sin (phase) * std::exp (-t * 9.0));
    }
    for (size_t i = 0; i < snare.size(); ++i)
    {
        const double t = (double) i / kRate;
        // The two weights add up to 0.9, which keeps the sum inside full scale before the decay is
        // applied.
        snare[i] = (float) ((0.4 * std::sin (2.0 * M_PI * 185.0 * t) + 0.5 * noise()) * std::exp (-t * 18.0));
    }
    float last = 0.0f;
    for (size_t i = 0; i < hat.size(); ++i)
    {
        const float n = noise();
        // The difference of neighbouring noise values is a simple high-pass that leaves mostly the
        // bright part. It can reach nearly 2 in size, hence the factor 0.5.
        hat[i] = (float) (0.5 * (n - last) * std::exp (-(double) i / kRate * 60.0));
        last = n;
    }
    writeWav (dir + "/kick.wav", kick);
    writeWav (dir + "/snare.wav", snare);
    writeWav (dir + "/hat.wav", hat);
}

//==============================================================================
long statusKb (const char* field)
{
    FILE* f = std::fopen ("/proc/self/status", "r");
    if (f == nullptr)
        return 0;
    char line[256];
    long kb = 0;
    // A line counts only when the name is followed directly by a colon, so a field whose name
    // merely begins the same way does not match. atol then skips the blanks and stops before the
    // unit; a field that is not found gives 0.
    const size_t n = std::strlen (field);
    while (std::fgets (line, sizeof line, f) != nullptr)
        if (std::strncmp (line, field, n) == 0 && line[n] == ':')
            kb = std::atol (line + n + 1);
    std::fclose (f);
    return kb;
}

double processCpuSeconds()
{
    timespec ts {};
    // The process clock adds up the time of all threads, so work a plug-in hands to a thread of
    // its own is still charged to it. Only differences between two readings are meaningful.
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1e-9;
}

// Gives each URI a small number, counted from 1 because LV2 reserves 0 for "no URID". The map
// finds the number of a URI and the vector the URI of a number; the two grow together and nothing
// is removed, so a number keeps its meaning for the life of the host.
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const auto it = ids.find (uri);
        if (it != ids.end())
            return it->second;
        // Appending first makes the new size the new number: the first URI gets 1 and sits at
        // index 0, which is why unmapping reads index id - 1.
        uris.emplace_back (uri);
        return ids[uri] = (LV2_URID) uris.size();
    }
    // Both features carry the address of this object, so it must not move while a plug-in may call
    // them.
    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) -> const char*
                                  {
                                      auto* m = static_cast<UridMap*> (h);
                                      return id >= 1 && id <= m->uris.size() ? m->uris[id - 1].c_str() : nullptr;
                                  } };

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

// One plug-in as a plain LV2 host runs it: every port connected, MIDI and
// patch messages in the atom input, and a worker that does its jobs in the
// same thread right after each run.
class Host
{
public:
    Host (LilvWorld* world, const LilvPlugin* p) : plugin (p)
    {
        // All three lengths are the same because run() passes exactly kBlock each time. The
        // options hold pointers to these members, so the values must be set before instantiation
        // and stay in place after it.
        maxBlock = minBlock = nominalBlock = kBlock;
        sampleRate = (float) kRate;
        const auto intType = urids.map (LV2_ATOM__Int);
        options[0] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), intType, &maxBlock };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (std::int32_t), intType, &minBlock };
        options[2] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (std::int32_t), intType, &nominalBlock };
        options[3] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), urids.map (LV2_ATOM__Float), &sampleRate };
        // An entry with key 0 and no value ends the options array.
        options[4] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        // The job's bytes are copied, since the plug-in's data need only last for the call; run()
        // carries the copies out afterwards.
        schedule = { this, [] (LV2_Worker_Schedule_Handle h, std::uint32_t size, const void* data)
                     {
                         auto* self = static_cast<Host*> (h);
                         const auto* d = static_cast<const char*> (data);
                         self->jobs.emplace_back (d, d + size);
                         return LV2_WORKER_SUCCESS;
                     } };
        featureList = { { LV2_URID__map, &urids.mapFeature },
                        { LV2_URID__unmap, &urids.unmapFeature },
                        { LV2_OPTIONS__options, options },
                        { LV2_BUF_SIZE__boundedBlockLength, nullptr },
                        { LV2_WORKER__schedule, &schedule } };
        // Pointers are taken only now that featureList has its final size; adding to it later
        // could move the elements and leave them dangling. The null entry after the loop ends the
        // list as LV2 expects.
        for (auto& f : featureList)
            features.push_back (&f);
        features.push_back (nullptr);

        // Once, as hosts do: initialising a forge maps a few dozen URIs.
        lv2_atom_forge_init (&forge, &urids.mapFeature);

        // On failure the constructor stops here with no port connected. Callers must check ok()
        // before anything that reaches the instance.
        instance = lilv_plugin_instantiate (plugin, kRate, features.data());
        if (instance == nullptr)
            return;
        // Null when the plug-in offers no worker interface, in which case run() skips the whole
        // worker part.
        worker = static_cast<const LV2_Worker_Interface*> (lilv_instance_get_extension_data (instance, LV2_WORKER__interface));

        LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        // Sized once for every port index, because the ports are given addresses of elements in
        // it; resizing it later would leave them pointing at freed memory.
        controls.resize (numPorts, 0.0f);
        audio.reserve (numPorts);
        for (std::uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const bool input = lilv_port_is_a (plugin, port, inputClass);
            if (lilv_port_is_a (plugin, port, audioClass))
            {
                audio.emplace_back ((size_t) kBlock, 0.0f);
                lilv_instance_connect_port (instance, i, audio.back().data());
                // Only output ports are listed, as this is what blockPeak() measures; audio inputs
                // are connected to buffers that stay silent.
                if (! input)
                    outputs.push_back (audio.back().data());
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                if (input)
                    lilv_instance_connect_port (instance, i, atomIn.data());
                else
                {
                    // 8192 words of 8 bytes make a 64 KiB buffer, and the element type gives it
                    // the 8-byte alignment atoms need.
                    atomOuts.emplace_back (8192);
                    lilv_instance_connect_port (instance, i, atomOuts.back().data());
                }
            }
            else
            {
                if (lilv_port_is_a (plugin, port, controlClass) && input)
                {
                    LilvNode *def = nullptr, *min = nullptr;
                    lilv_port_get_range (plugin, port, &def, &min, nullptr);
                    // An input control starts at the plug-in's default, failing that at its
                    // minimum, failing that at 0. Control outputs skip this and get their slot as
                    // a place to write.
                    controls[i] = def != nullptr ? lilv_node_as_float (def) : min != nullptr ? lilv_node_as_float (min) : 0.0f;
                    lilv_node_free (def);
                    lilv_node_free (min);
                }
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
        }
        lilv_node_free (audioClass);
        lilv_node_free (atomClass);
        lilv_node_free (controlClass);
        lilv_node_free (inputClass);
        // Activation has to come before the first run() and is matched by the deactivation in the
        // destructor.
        lilv_instance_activate (instance);
    }

    ~Host()
    {
        // The instance is freed here, before the members are destroyed, so the buffers, options
        // and URID map it points to are still alive while it shuts down.
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }
    // The plug-in and the features hold addresses inside this object, which a copy would neither
    // share nor update.
    Host (const Host&) = delete;
    Host& operator= (const Host&) = delete;

    bool ok() const { return instance != nullptr; }

    // Writes into the slot the port is connected to, so the plug-in sees the value at its next
    // run(). A symbol the plug-in does not have is ignored.
    void setControl (LilvWorld* world, const char* symbol, float value)
    {
        LilvNode* s = lilv_new_string (world, symbol);
        if (const auto* port = lilv_plugin_get_port_by_symbol (plugin, s))
            controls[lilv_port_get_index (plugin, port)] = value;
        lilv_node_free (s);
    }

    void note (int frame, bool on, int note)
    {
        // The low four bits are the channel counted from 0, so 9 means channel 10: status 0x99 for
        // a note on, 0x89 for a note off. The empty property marks the event as MIDI for run().
        events.push_back ({ frame, { (std::uint8_t) ((on ? 0x90 : 0x80) | 9), (std::uint8_t) note, (std::uint8_t) (on ? 100 : 0) }, {}, {} });
    }
    // Queued at frame 0. Events are written in the order they were queued and a sequence must not
    // go back in time, so call this before queuing a note later in the same block.
    void setPath (const std::string& property, const std::string& path) { events.push_back ({ 0, {}, property, path }); }

    // One block: the pending events, run, then the worker's jobs and replies.
    void run()
    {
        // Each block starts again at the beginning of the input buffer, overwriting the last
        // block's sequence.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (atomIn.data()), atomIn.size() * sizeof (atomIn[0]));
        LV2_Atom_Forge_Frame seq;
        lv2_atom_forge_sequence_head (&forge, &seq, 0);
        for (const auto& e : events)
        {
            lv2_atom_forge_frame_time (&forge, e.frame);
            if (e.property.empty())
            {
                // The header announces 3 bytes, and the write that follows also pads them to the
                // 8-byte boundary where the next event must start.
                lv2_atom_forge_atom (&forge, 3, midiEvent);
                lv2_atom_forge_write (&forge, e.midi, 3);
            }
            else
            {
                // A patch:Set message: one key names the property, the other carries the file path
                // as its new value. Popping the frame closes the object before the next event.
                LV2_Atom_Forge_Frame obj;
                lv2_atom_forge_object (&forge, &obj, 0, urids.map (LV2_PATCH__Set));
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
                lv2_atom_forge_urid (&forge, urids.map (e.property.c_str()));
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
                lv2_atom_forge_path (&forge, e.path.c_str(), (std::uint32_t) e.path.size());
                lv2_atom_forge_pop (&forge, &obj);
            }
        }
        lv2_atom_forge_pop (&forge, &seq);
        events.clear();
        for (auto& out : atomOuts)
        {
            // Before each run an output atom port must state its room as a chunk of that size. The
            // plug-in overwrites this header with its own sequence, so it is set anew for every
            // block: 65536 bytes less the 8 of the header.
            auto* a = reinterpret_cast<LV2_Atom*> (out.data());
            a->type = chunk;
            a->size = (std::uint32_t) (out.size() * sizeof (out[0]) - sizeof (LV2_Atom));
        }

        lilv_instance_run (instance, (std::uint32_t) kBlock);

        if (worker != nullptr && ! jobs.empty())
        {
            // The list is taken over before the work starts, so a job that schedules another adds
            // it to the fresh list for the next block instead of growing the one being walked.
            auto todo = std::move (jobs);
            jobs.clear();
            for (const auto& job : todo)
                worker->work (lilv_instance_get_handle (instance),
                              [] (LV2_Worker_Respond_Handle h, std::uint32_t size, const void* data)
                              {
                                  const auto* d = static_cast<const char*> (data);
                                  static_cast<Host*> (h)->replies.emplace_back (d, d + size);
                                  return LV2_WORKER_SUCCESS;
                              },
                              this, (std::uint32_t) job.size(), job.data());
        }
        if (worker != nullptr)
        {
            // Replies go back in the same block, outside the plug-in's run function but on the
            // same thread, so the two cannot overlap. end_run follows even when there was no
            // reply.
            for (const auto& reply : replies)
                if (worker->work_response != nullptr)
                    worker->work_response (lilv_instance_get_handle (instance), (std::uint32_t) reply.size(), reply.data());
            replies.clear();
            if (worker->end_run != nullptr)
                worker->end_run (lilv_instance_get_handle (instance));
        }
    }

    // Covers the block rendered last, over all audio outputs; the next run() overwrites the
    // buffers, so it has to be read after each one.
    float blockPeak() const
    {
        float peak = 0.0f;
        for (const float* out : outputs)
            for (int i = 0; i < kBlock; ++i)
                peak = std::max (peak, std::abs (out[i]));
        return peak;
    }

private:
    // One pending message for the next block, at a frame from 0 to kBlock - 1. With an empty
    // property the three MIDI bytes count, otherwise property and path do.
    struct Event
    {
        int frame;
        std::uint8_t midi[3];
        std::string property, path;
    };

    const LilvPlugin* plugin;
    LilvInstance* instance = nullptr;
    const LV2_Worker_Interface* worker = nullptr;
    // Must stay declared before the two URIDs below: members are initialised in order of
    // declaration, and those call map() on it.
    UridMap urids;
    LV2_URID midiEvent = urids.map (LV2_MIDI__MidiEvent), chunk = urids.map (LV2_ATOM__Chunk);
    LV2_Atom_Forge forge {};
    std::int32_t maxBlock, minBlock, nominalBlock;
    float sampleRate;
    LV2_Options_Option options[5] {};
    LV2_Worker_Schedule schedule {};
    std::vector<LV2_Feature> featureList;
    std::vector<const LV2_Feature*> features;
    std::vector<std::vector<float>> audio;
    std::vector<const float*> outputs;
    std::vector<float> controls;
    std::vector<std::uint64_t> atomIn = std::vector<std::uint64_t> (8192);
    std::vector<std::vector<std::uint64_t>> atomOuts;
    std::vector<Event> events;
    std::vector<std::vector<char>> jobs, replies;
};

// Plays `blocks` blocks of the rhythm from 16th `step`; returns the peak.
float playRhythm (Host& host, long blocks)
{
    // A 16th at 120 BPM: 48000 * 60 / 120 / 4 = 6000 samples.
    const double samplesPerStep = kRate * 60.0 / kBpm / 4.0;
    // Runs on across the blocks and starts from 0 with each call, so the rhythm begins on a kick.
    long step = 0;
    float peak = 0.0f;
    for (long b = 0; b < blocks; ++b)
    {
        const long start = b * kBlock, end = start + kBlock;
        for (;; ++step)
        {
            // Computed from the step number rather than by adding up, so rounding cannot build
            // into drift. Step 1 falls at sample 6000, which is frame 368 of block 11 (5632 to
            // 6143). A step beyond the block ends the loop uncounted and is taken up by a later
            // block.
            const auto at = (long) std::lround ((double) step * samplesPerStep);
            if (at >= end)
                break;
            const int frame = (int) (at - start);
            if (step > 0)
            {
                // The notes of the step before end at the frame where the new ones start, so each
                // lasts one 16th. The offs are queued first; the other way round, the off would
                // follow the new hit of the same note and could cut it. At step 5 the kick and
                // snare struck at step 4 are released.
                host.note (frame, false, kClosedHat);
                if ((step - 1) % 4 == 0)
                    host.note (frame, false, kKick);
                if ((step - 1) % 8 == 4)
                    host.note (frame, false, kSnare);
            }
            host.note (frame, true, kClosedHat);
            if (step % 4 == 0)
                host.note (frame, true, kKick);
            // Steps 4 and 12 of each 16, which are beats 2 and 4.
            if (step % 8 == 4)
                host.note (frame, true, kSnare);
        }
        host.run();
        peak = std::max (peak, host.blockPeak());
    }
    return peak;
}

// The child: one plug-in, one render. Prints "cpu peak_kb base_kb out_peak silent_notes".
int play (const char* uri, const std::string& sampleDir)
{
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uriNode = lilv_new_uri (world, uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
    lilv_node_free (uriNode);
    if (plugin == nullptr)
        return 2;

    // Taken with all bundles' descriptions loaded but no plug-in instantiated, so subtracting it
    // from the peak leaves roughly what the plug-in itself added.
    const long baseKb = statusKb ("VmRSS");
    int silentNotes = 0;
    double cpu = 0.0;
    float peak = 0.0f;
    {
        // The braces around the host make sure its instance is freed before the lilv world it came
        // from.
        Host host (world, plugin);
        if (! host.ok())
            return 3;
        // A second in whole blocks: 48000 / 512 rounded down is 93, or 0.992 s.
        const long second = (long) kRate / kBlock;
        if (std::strcmp (uri, kDrumkv1) == 0)
        {
            const std::pair<int, const char*> samples[] = { { kKick, "kick" }, { kSnare, "snare" }, { kClosedHat, "hat" } };
            for (const auto& [note, name] : samples)
            {
                // The note is set and one block run before the path is sent, so that the plug-in
                // has read which note the file belongs to. The eight blocks after it let the load
                // pass through the worker and its replies before the next note is chosen.
                host.setControl (world, "GEN1_SAMPLE", (float) note);
                host.run();
                host.setPath (std::string (kDrumkv1) + "#P101_SAMPLE_FILE", sampleDir + "/" + name + ".wav");
                for (int i = 0; i < 8; ++i)
                    host.run();
            }
        }
        for (long i = 0; i < second; ++i)
            host.run();

        // Each of the three notes must sound, or the figures mean nothing.
        for (int note : { kKick, kSnare, kClosedHat })
        {
            // Struck alone and listened to for 46 blocks, about half a second. The limit of 1e-4
            // is -80 dBFS. After the release another second passes, so that a long tail does not
            // make the next note seem to sound.
            host.note (0, true, note);
            float notePeak = 0.0f;
            for (long i = 0; i < second / 2; ++i)
            {
                host.run();
                notePeak = std::max (notePeak, host.blockPeak());
            }
            host.note (0, false, note);
            silentNotes += notePeak < 1.0e-4f ? 1 : 0;
            for (long i = 0; i < second; ++i)
                host.run();
        }

        const double t0 = processCpuSeconds();
        // 60 s are exactly 5625 blocks of 512, so nothing is lost to rounding here.
        peak = playRhythm (host, (long) (kSeconds * kRate) / kBlock);
        cpu = processCpuSeconds() - t0;
    }
    // The host is gone by now, but VmHWM is the highest resident size the process has reached, so
    // it still includes the plug-in. playInChild reads these five fields in this order.
    std::printf ("%.6f %ld %ld %.6f %d\n", cpu, statusKb ("VmHWM"), baseKb, peak, silentNotes);
    lilv_world_free (world);
    return 0;
}

// What one child reports. In main the `last` entries use all but cpu and hold the largest value
// over the rounds.
struct Result
{
    double cpu = 0.0;
    long peakKb = 0, baseKb = 0;
    float outPeak = 0.0f;
    int silentNotes = 0;
};

bool playInChild (const std::string& self, const char* uri, const std::string& sampleDir, Result& r)
{
    const std::string cmd = "'" + self + "' --play '" + uri + "' '" + sampleDir + "'";
    FILE* p = popen (cmd.c_str(), "r");
    if (p == nullptr)
        return false;
    // The child's standard output is read from its start, so text printed there ahead of the
    // figures makes the count fall short of 5 and the render counts as failed. Its standard error
    // is not captured and reaches the terminal.
    const int n = std::fscanf (p, "%lf %ld %ld %f %d", &r.cpu, &r.peakKb, &r.baseKb, &r.outPeak, &r.silentNotes);
    // pclose stands first so that the child is waited for even when its output could not be read.
    // An exit status other than 0, such as 2 for a plug-in not found or 3 for one that did not
    // start, counts as failure.
    return pclose (p) == 0 && n == 5;
}

// Takes a copy because sorting reorders it. An even count averages the middle two: 1, 2, 3, 10
// gives 2.5. An empty list gives 0.
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const auto n = v.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}
} // namespace

int main (int argc, char** argv)
{
    // Set before the branch below, so it holds in a child started by hand as well as in those that
    // inherit it.
    setenv ("QT_QPA_PLATFORM", "offscreen", 1); // drumkv1's Qt, headless
    if (argc == 4 && std::strcmp (argv[1], "--play") == 0)
        return play (argv[2], argv[3]);

    const int rounds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 5;
    // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
    char selfPath[4096] = {};
    if (readlink ("/proc/self/exe", selfPath, sizeof selfPath - 1) <= 0)
        return 1;

    std::vector<Peer> present;
    {
        LilvWorld* world = lilv_world_new();
        lilv_world_load_all (world);
        for (const auto& peer : kPeers)
        {
            LilvNode* node = lilv_new_uri (world, peer.uri);
            if (lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node) != nullptr)
                present.push_back (peer);
            else if (&peer == &kPeers[0])
            {
                std::fprintf (stderr, "peer_bench: %s not found on LV2_PATH\n", peer.uri);
                return 1;
            }
            else
                std::printf ("peer_bench: %s (%s) is not installed; skipped (scripts/setup-bench installs it)\n", peer.name, peer.uri);
            lilv_node_free (node);
        }
        lilv_world_free (world);
    }

    // A writable array, as mkdtemp replaces the X's in place with the name it created.
    char dirTemplate[] = "/tmp/tessaron-peer-bench-XXXXXX";
    if (mkdtemp (dirTemplate) == nullptr)
        return 1;
    const std::string sampleDir = dirTemplate;
    writeSamples (sampleDir);

    const size_t n = present.size();
    std::vector<std::vector<double>> cpu (n), ratio (n);
    std::vector<Result> last (n);
    std::vector<bool> failed (n, false);
    for (int r = 0; r < rounds; ++r)
    {
        // 0 marks a plug-in that did not finish this round.
        std::vector<double> round (n, 0.0);
        for (size_t k = 0; k < n; ++k)
        {
            // With three plug-ins, round 0 plays 0, 1, 2 and round 1 plays 1, 2, 0, so none always
            // runs first.
            const size_t i = (k + (size_t) r) % n; // each round starts with the next plug-in
            Result res;
            if (! playInChild (selfPath, present[i].uri, sampleDir, res))
            {
                failed[i] = true;
                continue;
            }
            round[i] = res.cpu;
            cpu[i].push_back (res.cpu);
            last[i].peakKb = std::max (last[i].peakKb, res.peakKb);
            last[i].baseKb = std::max (last[i].baseKb, res.baseKb);
            last[i].outPeak = std::max (last[i].outPeak, res.outPeak);
            last[i].silentNotes = std::max (last[i].silentNotes, res.silentNotes);
        }
        // A ratio needs both this plug-in and the reference from the same round; if the reference
        // failed, the round gives no ratios at all, though its CPU times still count. The
        // reference's own ratio is 1.
        for (size_t i = 0; i < n; ++i)
            if (round[i] > 0.0 && round[0] > 0.0)
                ratio[i].push_back (round[i] / round[0]);
    }
    for (const char* name : { "kick.wav", "snare.wav", "hat.wav" })
        std::remove ((sampleDir + "/" + name).c_str());
    // rmdir removes only an empty directory, so the samples have to go first.
    rmdir (sampleDir.c_str());

    std::printf ("Peers: the same MIDI rhythm, %d s at %.0f Hz in blocks of %d (kick on the beats, snare on 2 and 4, "
                 "closed hat on 16ths, %.0f BPM); %d rounds interleaved, each render in a process of its own\n",
                 kSeconds, kRate, kBlock, kBpm, rounds);
    std::printf ("  %-26s %12s %22s %13s %18s %10s\n", "plug-in", "x real time", "CPU / Tessaron's", "peak RSS", "of it the plug-in",
                 "out peak");
    for (size_t i = 0; i < n; ++i)
    {
        if (cpu[i].empty())
        {
            std::printf ("  %-26s failed to run (see above)\n", present[i].name);
            continue;
        }
        char range[64] = "";
        // A single ratio has no spread, so the range stays blank after one usable round.
        if (ratio[i].size() > 1)
        {
            const auto [lo, hi] = std::minmax_element (ratio[i].begin(), ratio[i].end());
            std::snprintf (range, sizeof range, " (%.2f-%.2f)", *lo, *hi);
        }
        // The speed is the 60 s of audio over the median CPU time: 1.5 s would print as 40.0x. The
        // floor of 1e-9 keeps the logarithm finite, so silence shows as -180 dBFS beside its
        // warning.
        std::printf ("  %-26s %11.1fx %8.2fx%-13s %10.1f MB %15.1f MB %6.1f dBFS%s%s\n", present[i].name, kSeconds / median (cpu[i]),
                     median (ratio[i]), range, last[i].peakKb / 1024.0, (last[i].peakKb - last[i].baseKb) / 1024.0,
                     20.0 * std::log10 (std::max (last[i].outPeak, 1.0e-9f)),
                     last[i].outPeak == 0.0f ? "  (played silence!)" : "",
                     last[i].silentNotes > 0 ? "  (a note played silence!)" : "");
        // Reached only when at least one round succeeded; the figures above then rest on the
        // rounds that did.
        if (failed[i])
            std::printf ("    (%s failed in some rounds)\n", present[i].name);
    }
    return 0;
}
