// SPDX-License-Identifier: AGPL-3.0-or-later
// A minimal LV2 host on lilv, as a Linux DAW runs a plug-in: it finds the
// bundle through LV2_PATH, instantiates it with the features the plug-in asks
// for, connects every port, and plays blocks with MIDI, parameter changes
// (patch:Set) and the transport (time:Position) in the atom input.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lv2host
{
constexpr const char* kUri = TESSARON_LV2_URI;

// URIDs: numbers for URIs, as every host keeps them.
class UridMap
{
public:
    LV2_URID map (const std::string& uri)
    {
        const auto it = ids.find (uri);
        if (it != ids.end())
            return it->second;
        uris.push_back (uri);
        return ids[uri] = (LV2_URID) uris.size();
    }
    const char* unmap (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr; }

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->unmap (id); } };

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

// The lilv world with everything on LV2_PATH loaded.
struct World
{
    World() { lilv_world_load_all (world); }
    ~World()
    {
        for (auto* n : nodes)
            lilv_node_free (n);
        lilv_world_free (world);
    }
    World (const World&) = delete;
    World& operator= (const World&) = delete;

    LilvNode* uri (const char* u) { nodes.push_back (lilv_new_uri (world, u)); return nodes.back(); }
    LilvNode* string (const char* s) { nodes.push_back (lilv_new_string (world, s)); return nodes.back(); }
    const LilvPlugin* plugin()
    {
        return lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri (kUri));
    }

    LilvWorld* world = lilv_world_new();
    std::vector<LilvNode*> nodes;
};

// A transport position as a host sends it in time:Position, with the keys
// that host sends: jalv and Carla send time:beat (and the rest); Ardour sends
// the bar and the beats into it instead, counted in the meter's beat unit as
// is its tempo; a host may also give only the frame and the tempo.
struct Transport
{
    enum class Keys { beat, barAndBarBeat, frameAndTempo };
    double beat = 0.0; // quarter notes from the start of the song
    float bpm = 120.0f; // quarter notes per minute
    float speed = 1.0f;
    std::int64_t frame = 0;
    Keys keys = Keys::beat;
    std::int32_t beatUnit = 4;
    float beatsPerBar = 4.0f;
    // Above 0: the beats into the bar are rounded down to whole ticks of this
    // many a beat, as Ardour 7 counts them (1920).
    int ticksPerBeat = 0;
};

// The maximum block length as a host offers it: an atom type and its bytes.
struct BlockOption
{
    std::string type;
    std::vector<std::uint8_t> bytes;

    template <typename T>
    static BlockOption of (const char* typeUri, T value)
    {
        BlockOption o { typeUri, std::vector<std::uint8_t> (sizeof (T)) };
        std::memcpy (o.bytes.data(), &value, sizeof (T));
        return o;
    }
};

// One running instance with all its ports connected.
class Instance
{
public:
    Instance (World& w, double sampleRate, int maxBlock)
        : Instance (w, sampleRate, maxBlock, BlockOption::of (LV2_ATOM__Int, (std::int32_t) maxBlock)) {}

    // `maxBlock` is the size of the buffers; `offered` what the host tells the plug-in.
    Instance (World& w, double sampleRate, int maxBlock, const BlockOption& offered)
        : rate (sampleRate), block (maxBlock), offeredBlock (offered)
    {
        plugin = w.plugin();
        if (plugin == nullptr)
            return;
        options[0] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), (std::uint32_t) offeredBlock.bytes.size(),
                       urids.map (offeredBlock.type), offeredBlock.bytes.data() };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        featureList = { { LV2_URID__map, &urids.mapFeature },
                        { LV2_URID__unmap, &urids.unmapFeature },
                        { LV2_OPTIONS__options, options },
                        { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
        for (auto& f : featureList)
            features.push_back (&f);
        features.push_back (nullptr);

        // Each parameter's type (rdfs:range), in which a host sends its values.
        LilvNodes* writable = lilv_plugin_get_value (plugin, w.uri (LV2_PATCH__writable));
        const std::string prefix = std::string (kUri) + ":";
        LILV_FOREACH (nodes, i, writable)
        {
            const auto* p = lilv_nodes_get (writable, i);
            LilvNode* range = lilv_world_get (w.world, p, w.uri (LILV_NS_RDFS "range"), nullptr);
            const std::string uri = lilv_node_as_uri (p);
            if (range != nullptr && uri.rfind (prefix, 0) == 0)
                parameterTypes[uri.substr (prefix.size())] = lilv_node_as_uri (range);
            lilv_node_free (range);
        }
        lilv_nodes_free (writable);

        instance = lilv_plugin_instantiate (plugin, rate, features.data());
        if (instance == nullptr)
            return;

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        LilvNode* audioClass = lilv_new_uri (w.world, LV2_CORE__AudioPort);
        LilvNode* atomClass = lilv_new_uri (w.world, LV2_ATOM__AtomPort);
        LilvNode* inputClass = lilv_new_uri (w.world, LV2_CORE__InputPort);
        controls.resize (numPorts, 0.0f);
        for (std::uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            if (lilv_port_is_a (plugin, port, audioClass))
            {
                audio.emplace_back ((size_t) block, 0.0f);
                audioPorts.push_back (i);
                lilv_instance_connect_port (instance, i, audio.back().data());
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                const bool input = lilv_port_is_a (plugin, port, inputClass);
                lilv_instance_connect_port (instance, i, input ? atomIn.data() : atomOut.data());
            }
            else
            {
                // Control ports take their defaults ("enabled" 1, "freeWheeling" 0).
                LilvNode* def = nullptr;
                lilv_port_get_range (plugin, port, &def, nullptr, nullptr);
                controls[i] = def != nullptr ? lilv_node_as_float (def) : 0.0f;
                lilv_node_free (def);
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
        }
        lilv_node_free (audioClass);
        lilv_node_free (atomClass);
        lilv_node_free (inputClass);
        // As hosts do, the forge and the URIDs a block needs are had once.
        lv2_atom_forge_init (&forge, &urids.mapFeature);
        blockUrids = BlockUrids (urids);
        lilv_instance_activate (instance);
    }

    ~Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    bool ok() const { return instance != nullptr; }

    // What goes into the next block's atom input.
    void noteOn (int frame, int note, int velocity, int channel = 9)
    {
        pending.push_back ({ frame, Kind::midi, "", 0.0f, { (std::uint8_t) (0x90 | channel), (std::uint8_t) note, (std::uint8_t) velocity } });
    }
    void setParameter (const std::string& id, float plainValue)
    {
        pending.push_back ({ 0, Kind::parameter, id, plainValue, {} });
    }
    void setTransport (const Transport& t) { transport = t; sendTransport = true; }
    // Any atom, written by the caller with the forge (as a host writes its own).
    void forged (int frame, std::function<void (LV2_Atom_Forge&, UridMap&)> write)
    {
        pending.push_back ({ frame, Kind::forged, "", 0.0f, {}, std::move (write) });
    }

    // Runs one block of n samples (n <= the maximum block size).
    void run (int n)
    {
        prepareBlock();
        process (n);
    }

    // The two halves of a block: the host writes the atom input (which
    // allocates here), then the plug-in runs.
    void process (int n) { lilv_instance_run (instance, (std::uint32_t) n); }
    void prepareBlock()
    {
        const auto& u = blockUrids;
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (atomIn.data()), atomIn.size() * sizeof (atomIn[0]));
        LV2_Atom_Forge_Frame seq;
        lv2_atom_forge_sequence_head (&forge, &seq, 0);
        if (sendTransport)
        {
            LV2_Atom_Forge_Frame obj;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &obj, 0, u.position);
            const auto key = [&] (LV2_URID id) { lv2_atom_forge_key (&forge, id); };
            const double perQuarter = transport.beatUnit / 4.0; // host beats per quarter note
            const double hostBeats = transport.beat * perQuarter;
            key (u.frame);
            lv2_atom_forge_long (&forge, transport.frame);
            key (u.speed);
            lv2_atom_forge_float (&forge, transport.speed);
            if (transport.keys == Transport::Keys::beat)
            {
                key (u.beat);
                lv2_atom_forge_double (&forge, transport.beat);
            }
            if (transport.keys != Transport::Keys::frameAndTempo)
            {
                const auto bar = (std::int64_t) std::floor (hostBeats / transport.beatsPerBar);
                if (transport.keys == Transport::Keys::barAndBarBeat)
                {
                    key (u.barBeat);
                    double barBeat = hostBeats - (double) bar * transport.beatsPerBar;
                    if (transport.ticksPerBeat > 0)
                        barBeat = std::floor (barBeat * transport.ticksPerBeat) / transport.ticksPerBeat;
                    lv2_atom_forge_float (&forge, (float) barBeat);
                }
                key (u.bar);
                lv2_atom_forge_long (&forge, bar);
                key (u.beatUnit);
                lv2_atom_forge_int (&forge, transport.beatUnit);
                key (u.beatsPerBar);
                lv2_atom_forge_float (&forge, transport.beatsPerBar);
            }
            key (u.beatsPerMinute);
            lv2_atom_forge_float (&forge, (float) (transport.bpm * perQuarter));
            lv2_atom_forge_pop (&forge, &obj);
            sendTransport = false;
        }
        for (const auto& e : pending)
        {
            lv2_atom_forge_frame_time (&forge, e.frame);
            if (e.kind == Kind::midi)
            {
                lv2_atom_forge_atom (&forge, 3, u.midiEvent);
                lv2_atom_forge_write (&forge, e.midi, 3);
            }
            else if (e.kind == Kind::forged)
            {
                e.write (forge, urids);
            }
            else
            {
                LV2_Atom_Forge_Frame obj;
                lv2_atom_forge_object (&forge, &obj, 0, urids.map (LV2_PATCH__Set));
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
                lv2_atom_forge_urid (&forge, urids.map (std::string (kUri) + ":" + e.id));
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
                const auto type = parameterTypes.find (e.id);
                if (type != parameterTypes.end() && type->second == LV2_ATOM__Bool)
                    lv2_atom_forge_bool (&forge, e.value >= 0.5f);
                else if (type != parameterTypes.end() && type->second == LV2_ATOM__Int)
                    lv2_atom_forge_int (&forge, (std::int32_t) std::lround (e.value));
                else
                    lv2_atom_forge_float (&forge, e.value);
                lv2_atom_forge_pop (&forge, &obj);
            }
        }
        lv2_atom_forge_pop (&forge, &seq);
        pending.clear();

        // The output sequence: an empty chunk of its whole capacity.
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
        out->atom.type = u.chunk;
        out->atom.size = (std::uint32_t) (atomOut.size() * sizeof (atomOut[0]) - sizeof (LV2_Atom));
    }

    // The URIs of the atoms of the last block's output sequence.
    std::vector<std::string> outputAtomTypes()
    {
        std::vector<std::string> types;
        const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*> (atomOut.data());
        LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
        {
            const char* t = urids.unmap (ev->body.type);
            types.push_back (t != nullptr ? t : "?");
        }
        return types;
    }

    // The parameter changes (patch:Set) of the last block's output: property
    // URI, the value's type and the value (numbers are floats, switches
    // booleans and choices integers, as the description types them).
    struct TypedChange
    {
        std::string property, type;
        float value;
    };
    std::vector<TypedChange> outputTypedParameterChanges()
    {
        std::vector<TypedChange> changes;
        const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*> (atomOut.data());
        LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
        {
            if (ev->body.type != urids.map (LV2_ATOM__Object))
                continue;
            const auto* obj = reinterpret_cast<const LV2_Atom_Object*> (&ev->body);
            if (obj->body.otype != urids.map (LV2_PATCH__Set))
                continue;
            const LV2_Atom *property = nullptr, *value = nullptr;
            lv2_atom_object_get (obj, urids.map (LV2_PATCH__property), &property, urids.map (LV2_PATCH__value), &value, 0);
            if (property == nullptr || property->type != urids.map (LV2_ATOM__URID) || value == nullptr || value->size != 4)
                continue;
            const char* uri = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            const char* type = urids.unmap (value->type);
            if (value->type == urids.map (LV2_ATOM__Float))
                changes.push_back ({ uri, type, reinterpret_cast<const LV2_Atom_Float*> (value)->body });
            else if (value->type == urids.map (LV2_ATOM__Bool) || value->type == urids.map (LV2_ATOM__Int))
                changes.push_back ({ uri, type, (float) reinterpret_cast<const LV2_Atom_Int*> (value)->body });
        }
        return changes;
    }
    std::vector<std::pair<std::string, float>> outputParameterChanges()
    {
        std::vector<std::pair<std::string, float>> changes;
        for (const auto& c : outputTypedParameterChanges())
            changes.push_back ({ c.property, c.value });
        return changes;
    }

    // The plug-in's state through the LV2 state interface: every property stored.
    struct Property
    {
        std::string key, type;
        std::vector<char> value;
        std::uint32_t flags;
    };
    std::vector<Property> saveState()
    {
        std::vector<Property> props;
        const auto* iface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        if (iface == nullptr)
            return props;
        struct Ctx { std::vector<Property>* props; UridMap* urids; } ctx { &props, &urids };
        iface->save (lilv_instance_get_handle (instance),
                     [] (LV2_State_Handle h, std::uint32_t key, const void* value, size_t size, std::uint32_t type, std::uint32_t flags)
                     {
                         auto* c = static_cast<Ctx*> (h);
                         const auto* v = static_cast<const char*> (value);
                         c->props->push_back ({ c->urids->unmap (key), c->urids->unmap (type), std::vector<char> (v, v + size), flags });
                         return LV2_STATE_SUCCESS;
                     },
                     &ctx, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
        return props;
    }
    LV2_State_Status restoreState (const std::vector<Property>& props)
    {
        const auto* iface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        if (iface == nullptr)
            return LV2_STATE_ERR_UNKNOWN;
        struct Ctx { const std::vector<Property>* props; UridMap* urids; } ctx { &props, &urids };
        return iface->restore (lilv_instance_get_handle (instance),
                               [] (LV2_State_Handle h, std::uint32_t key, size_t* size, std::uint32_t* type, std::uint32_t* flags) -> const void*
                               {
                                   auto* c = static_cast<Ctx*> (h);
                                   for (const auto& p : *c->props)
                                       if (p.key == c->urids->unmap (key))
                                       {
                                           *size = p.value.size();
                                           *type = c->urids->map (p.type);
                                           *flags = p.flags;
                                           return p.value.data();
                                       }
                                   return nullptr;
                               },
                               &ctx, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    }

    float control (const char* symbol, World& w)
    {
        LilvNode* s = lilv_new_string (w.world, symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, s);
        lilv_node_free (s);
        return port != nullptr ? controls[lilv_port_get_index (plugin, port)] : -1.0f;
    }

    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    // Connects the audio outputs to the host's buffers `outputs` (as many, in
    // port order, each at least a block long) instead of the instance's own:
    // a host that runs its tracks one after another on a thread writes them
    // all into that thread's buffers.
    void connectOutputs (std::vector<std::vector<float>>& outputs)
    {
        for (size_t k = 0; k < audioPorts.size() && k < outputs.size(); ++k)
            lilv_instance_connect_port (instance, audioPorts[k], outputs[k].data());
    }

    std::vector<std::vector<float>> audio; // the audio outputs, in port order
    std::vector<std::uint32_t> audioPorts;  // their port indices
    UridMap urids;
    std::vector<const LV2_Feature*> features;

private:
    enum class Kind { midi, parameter, forged };
    struct Event
    {
        int frame;
        Kind kind;
        std::string id;
        float value;
        std::uint8_t midi[3];
        std::function<void (LV2_Atom_Forge&, UridMap&)> write {};
    };

    struct BlockUrids
    {
        BlockUrids() = default;
        explicit BlockUrids (UridMap& m)
            : position (m.map (LV2_TIME__Position)), frame (m.map (LV2_TIME__frame)), speed (m.map (LV2_TIME__speed)),
              beat (m.map (LV2_TIME__beat)), barBeat (m.map (LV2_TIME__barBeat)), bar (m.map (LV2_TIME__bar)),
              beatUnit (m.map (LV2_TIME__beatUnit)), beatsPerBar (m.map (LV2_TIME__beatsPerBar)),
              beatsPerMinute (m.map (LV2_TIME__beatsPerMinute)), midiEvent (m.map (LV2_MIDI__MidiEvent)), chunk (m.map (LV2_ATOM__Chunk))
        {
        }
        LV2_URID position = 0, frame = 0, speed = 0, beat = 0, barBeat = 0, bar = 0, beatUnit = 0, beatsPerBar = 0, beatsPerMinute = 0,
                 midiEvent = 0, chunk = 0;
    };

    double rate;
    int block;
    BlockOption offeredBlock;
    LV2_Atom_Forge forge {};
    BlockUrids blockUrids;
    LV2_Options_Option options[2] {};
    std::vector<LV2_Feature> featureList;
    std::vector<std::uint64_t> atomIn = std::vector<std::uint64_t> (8192), atomOut = std::vector<std::uint64_t> (8192);
    std::vector<float> controls;
    std::vector<Event> pending;
    Transport transport;
    bool sendTransport = false;

public:
    // Parameter id to the URI of its type (atom:Float, atom:Bool, atom:Int).
    std::map<std::string, std::string> parameterTypes;
};
} // namespace lv2host
