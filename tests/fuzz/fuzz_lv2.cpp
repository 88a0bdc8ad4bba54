// SPDX-License-Identifier: AGPL-3.0-or-later
// The LV2 module as a host drives it, through lilv: a state string handed to
// restore, or blocks whose atom input carries MIDI, parameter changes
// (patch:Set), transport positions (time:Position) with fields of any number
// type and value, atoms of unknown types and raw atom bodies. Every block's
// output must be finite and carry no MIDI. The instance is freed and made
// again every so many inputs, as hosts do when a song is closed.
//
// Input: the first byte picks the kind. Even: the rest is a state string.
// Odd: the rest is a list of commands (see `commands`).
#include "Lv2Host.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kMaxBlock = 512;
constexpr int kInputsPerInstance = 2000;

[[noreturn]] void broken (const char* what)
{
    std::fprintf (stderr, "property broken: %s\n", what);
    std::abort();
}

struct Reader
{
    const std::uint8_t* data;
    size_t size, at = 0;

    bool empty() const { return at >= size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    template <typename T>
    T value()
    {
        T v {};
        std::uint8_t bytes[sizeof (T)] {};
        for (auto& b : bytes)
            b = byte();
        std::memcpy (&v, bytes, sizeof (T));
        return v;
    }
    std::vector<std::uint8_t> bytes (size_t n)
    {
        std::vector<std::uint8_t> out;
        while (n-- > 0 && ! empty())
            out.push_back (byte());
        return out;
    }
};

lv2host::World* world = nullptr;
lv2host::Instance* instance = nullptr; // kept to the end, as the module's runtime is
std::vector<std::string> parameterIds;
int inputs = 0;

lv2host::Instance& current()
{
    if (instance == nullptr || ++inputs % kInputsPerInstance == 0)
    {
        // The new one first: lilv unloads the module with its last instance
        // (and the coverage counters libFuzzer reads with it).
        auto* next = new lv2host::Instance (*world, kRate, kMaxBlock);
        if (! next->ok())
            broken ("no instance");
        delete instance;
        instance = next;
    }
    return *instance;
}

void checkBlock (lv2host::Instance& inst, int n)
{
    for (const auto& channel : inst.audio)
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (channel[(size_t) i]))
                broken ("output not finite");
    for (const auto& type : inst.outputAtomTypes())
        if (type == LV2_MIDI__MidiEvent)
            broken ("MIDI in the output");
}

void runBlock (lv2host::Instance& inst, int n)
{
    inst.run (n);
    checkBlock (inst, n);
}

// A number atom of the type the selector picks, from 8 raw bytes.
void forgeNumber (LV2_Atom_Forge& f, std::uint8_t type, std::uint64_t raw)
{
    switch (type % 5)
    {
        case 0: { float v; std::memcpy (&v, &raw, sizeof v); lv2_atom_forge_float (&f, v); break; }
        case 1: { double v; std::memcpy (&v, &raw, sizeof v); lv2_atom_forge_double (&f, v); break; }
        case 2: lv2_atom_forge_int (&f, (std::int32_t) raw); break;
        case 3: lv2_atom_forge_long (&f, (std::int64_t) raw); break;
        default: lv2_atom_forge_bool (&f, (std::int32_t) raw); break;
    }
}

const char* const someTypes[] = { LV2_ATOM__Object, LV2_ATOM__Blank, LV2_ATOM__Chunk, LV2_ATOM__String, LV2_ATOM__Float,
                                  LV2_ATOM__Double, LV2_ATOM__Int, LV2_ATOM__Long, LV2_ATOM__URID, LV2_ATOM__Sequence,
                                  LV2_MIDI__MidiEvent, "urn:tessaron-fuzz:unknown" };
const char* const someKeys[] = { LV2_TIME__frame, LV2_TIME__speed, LV2_TIME__beat, LV2_TIME__bar, LV2_TIME__beatUnit,
                                 LV2_TIME__beatsPerBar, LV2_TIME__beatsPerMinute, LV2_PATCH__property, LV2_PATCH__value,
                                 LV2_PATCH__subject, "urn:tessaron-fuzz:key", LV2_TIME__barBeat };
const char* const someObjects[] = { LV2_TIME__Position, LV2_PATCH__Set, LV2_PATCH__Get, "urn:tessaron-fuzz:object" };

// Commands, one byte each and then their fields:
//   0 MIDI: frame (2 bytes), length (1), bytes
//   1 patch:Set: parameter (1, a few past the last for unknown ones), value type (1), value (8)
//   2 time:Position: frame (2), field mask (1), then per field in the mask a type (1) and 8 bytes
//   3 an atom of a listed or unknown type: frame (2), type (1), length (1), bytes
//   4 an object with raw properties: frame (2), object type (1), count (1), per property key (1), type (1), value (8)
//   5 run the block so far: length (2)
void commands (lv2host::Instance& inst, Reader& in)
{
    while (! in.empty())
    {
        const auto op = in.byte() % 6;
        if (op == 5)
        {
            runBlock (inst, 1 + in.value<std::uint16_t>() % kMaxBlock);
            continue;
        }
        if (op == 1)
        {
            const auto p = in.byte() % (parameterIds.size() + 3);
            const auto id = p < parameterIds.size() ? parameterIds[p] : "unknown" + std::to_string (p);
            const auto type = in.byte();
            const auto raw = in.value<std::uint64_t>();
            inst.forged (0, [=] (LV2_Atom_Forge& f, lv2host::UridMap& u)
            {
                LV2_Atom_Forge_Frame obj;
                lv2_atom_forge_object (&f, &obj, 0, u.map (LV2_PATCH__Set));
                lv2_atom_forge_key (&f, u.map (LV2_PATCH__property));
                lv2_atom_forge_urid (&f, u.map (std::string (TESSARON_LV2_URI) + ":" + id));
                lv2_atom_forge_key (&f, u.map (LV2_PATCH__value));
                forgeNumber (f, type, raw);
                lv2_atom_forge_pop (&f, &obj);
            });
            continue;
        }
        const int frame = in.value<std::uint16_t>();
        if (op == 0)
        {
            const auto bytes = in.bytes (in.byte() % 24);
            inst.forged (frame, [=] (LV2_Atom_Forge& f, lv2host::UridMap& u)
            {
                lv2_atom_forge_atom (&f, (std::uint32_t) bytes.size(), u.map (LV2_MIDI__MidiEvent));
                if (! bytes.empty())
                    lv2_atom_forge_write (&f, bytes.data(), (std::uint32_t) bytes.size());
            });
        }
        else if (op == 2)
        {
            const auto mask = in.byte();
            std::vector<std::pair<std::uint8_t, std::uint64_t>> fields;
            for (int k = 0; k < 7; ++k)
                if ((mask >> k) & 1)
                    fields.push_back ({ in.byte(), in.value<std::uint64_t>() });
            inst.forged (frame, [=] (LV2_Atom_Forge& f, lv2host::UridMap& u)
            {
                LV2_Atom_Forge_Frame obj;
                lv2_atom_forge_object (&f, &obj, 0, u.map (LV2_TIME__Position));
                size_t next = 0;
                for (int k = 0; k < 7; ++k)
                    if ((mask >> k) & 1)
                    {
                        lv2_atom_forge_key (&f, u.map (someKeys[k]));
                        forgeNumber (f, fields[next].first, fields[next].second);
                        ++next;
                    }
                lv2_atom_forge_pop (&f, &obj);
            });
        }
        else if (op == 3)
        {
            const char* type = someTypes[in.byte() % std::size (someTypes)];
            const auto bytes = in.bytes (in.byte());
            inst.forged (frame, [=] (LV2_Atom_Forge& f, lv2host::UridMap& u)
            {
                lv2_atom_forge_atom (&f, (std::uint32_t) bytes.size(), u.map (type));
                if (! bytes.empty())
                    lv2_atom_forge_write (&f, bytes.data(), (std::uint32_t) bytes.size());
            });
        }
        else
        {
            const char* otype = someObjects[in.byte() % std::size (someObjects)];
            const int count = in.byte() % 12;
            std::vector<std::tuple<std::uint8_t, std::uint8_t, std::uint64_t>> props;
            for (int k = 0; k < count; ++k)
            {
                const auto key = in.byte();
                const auto type = in.byte();
                props.push_back ({ key, type, in.value<std::uint64_t>() });
            }
            const auto param = parameterIds.empty() ? std::string() : parameterIds[(size_t) count % parameterIds.size()];
            inst.forged (frame, [=] (LV2_Atom_Forge& f, lv2host::UridMap& u)
            {
                LV2_Atom_Forge_Frame obj;
                lv2_atom_forge_object (&f, &obj, 0, u.map (otype));
                for (const auto& [key, type, raw] : props)
                {
                    lv2_atom_forge_key (&f, u.map (someKeys[key % std::size (someKeys)]));
                    if (type % 7 == 5)
                        lv2_atom_forge_urid (&f, u.map (std::string (TESSARON_LV2_URI) + ":" + param));
                    else if (type % 7 == 6)
                    {
                        // A value atom whose size says more or less than its type holds.
                        lv2_atom_forge_atom (&f, (std::uint32_t) (raw & 7), u.map (someTypes[(raw >> 8) % std::size (someTypes)]));
                        if ((raw & 7) != 0)
                            lv2_atom_forge_write (&f, &raw, (std::uint32_t) (raw & 7));
                    }
                    else
                        forgeNumber (f, type, raw);
                }
                lv2_atom_forge_pop (&f, &obj);
            });
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    char home[] = "/tmp/tessaron-fuzz-XXXXXX";
    if (::mkdtemp (home) == nullptr)
        broken ("cannot make a private home");
    ::setenv ("HOME", home, 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    ::setenv ("LV2_PATH", TESSARON_LV2_PATH, 1);
    world = new lv2host::World();
    if (world->plugin() == nullptr)
        broken ("no plug-in on " TESSARON_LV2_PATH);
    current();
    LilvNodes* writable = lilv_plugin_get_value (world->plugin(), world->uri (LV2_PATCH__writable));
    LILV_FOREACH (nodes, i, writable)
        parameterIds.push_back (std::string (lilv_node_as_uri (lilv_nodes_get (writable, i))).substr (std::strlen (TESSARON_LV2_URI) + 1));
    lilv_nodes_free (writable);
    if (parameterIds.size() < 60)
        broken ("the parameters are not listed");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& inst = current();
    Reader in { data, size };
    if (in.byte() % 2 == 0)
    {
        std::vector<char> text (data + std::min<size_t> (size, 1), data + size);
        const auto status = inst.restoreState ({ { std::string (TESSARON_LV2_URI) + ":StateString", LV2_ATOM__String, text,
                                                   LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE } });
        if (status == LV2_STATE_SUCCESS && inst.saveState().empty())
            broken ("restored, and then no state to save");
        inst.noteOn (0, 36, 127);
        inst.noteOn (7, 38, 100);
        runBlock (inst, 64);
        return 0;
    }
    commands (inst, in);
    inst.noteOn (0, 42, 90);
    runBlock (inst, kMaxBlock);
    return 0;
}
