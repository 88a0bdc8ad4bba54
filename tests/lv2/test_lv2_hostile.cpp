// SPDX-License-Identifier: AGPL-3.0-or-later
// The LV2 module under what careless or hostile hosts send, through lilv as
// a host loads it: instantiation values it cannot work with, state strings
// that hold no state (in a preset file and through the state interface),
// transport objects with extreme or missing fields, system MIDI, malformed
// parameter changes, instances freed while the message thread is busy with
// them, and the tempo mirror reporting to the host while the host sets
// parameters. Built without the framework, so that it also runs under
// ThreadSanitizer on its own.
#include "Lv2Host.h"
#include "RealtimeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace
{
using lv2host::Instance;

// One World serves every test. The static is built on the first call, exactly once even if several
// threads arrive together, and is destroyed at program exit, so it outlives the instances that are
// local to the tests.
lv2host::World& world()
{
    static lv2host::World w;
    return w;
}

// At this rate a block of 256 frames lasts 256 / 48000 s, about 5.3 ms.
constexpr double rate = 48000.0;
constexpr int block = 256;
// The same key picks the string out of a saved state, offers it for restoring and names it in the
// preset files, so the three have to change together.
const std::string stateKey = std::string (TESSARON_LV2_URI) + ":StateString";
const std::string uriOf (const std::string& id) { return std::string (TESSARON_LV2_URI) + ":" + id; }

// The framework's base64 text of bytes ("<size>.<characters>", its own
// alphabet, the bits taken from the lowest up).
const char* const alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

// Takes six bits at a time, lowest bit of the first byte first. For the single byte "V" (0x56,
// binary 01010110) the low six bits give 22, which is 'V' in the alphabet, and the two bits left
// give 1, which is 'A', so the result is "1.VA".
std::string toBase64 (const std::string& bytes)
{
    std::string out = std::to_string (bytes.size()) + ".";
    const size_t bits = bytes.size() * 8;
    for (size_t at = 0; at < bits; at += 6)
    {
        int v = 0;
        // The second condition ends the last group early when the bit count is no multiple of six;
        // its missing high bits stay zero.
        for (int b = 0; b < 6 && at + (size_t) b < bits; ++b)
            v |= (((unsigned char) bytes[(at + (size_t) b) / 8] >> ((at + (size_t) b) % 8)) & 1) << b;
        out += alphabet[v];
    }
    return out;
}

// The inverse of toBase64, for well-formed text: std::stoul throws when there is no leading
// number, and each character has to be in the alphabet because its position there is used without
// a check. Hostile strings therefore go straight to the instance and not through here.
std::string fromBase64 (const std::string& text)
{
    const auto dot = text.find ('.');
    std::string bytes (std::stoul (text.substr (0, dot)), '\0');
    size_t at = 0;
    for (char c : text.substr (dot + 1))
    {
        const int v = (int) (std::strchr (alphabet, c) - alphabet);
        // The bit position runs on across characters and stops at the size given before the dot,
        // which drops the padding bits. For "1.VA", 'V' sets bits 1, 2 and 4 and 'A' sets bit 6,
        // which gives 0x56 again.
        for (int b = 0; b < 6 && at / 8 < bytes.size(); ++b, ++at)
            if ((v >> b) & 1)
                bytes[at / 8] = (char) (bytes[at / 8] | (1 << (at % 8)));
    }
    return bytes;
}

// The state string an instance saves, as text.
std::string stateString (Instance& inst)
{
    // The value is read up to its first zero byte, so the text compares equal to a string without
    // the terminator that stateProperty appends.
    for (const auto& p : inst.saveState())
        if (p.key == stateKey)
            return std::string (p.value.data(), std::strlen (p.value.data()));
    // An empty result means that the saved state had no property under the key.
    return {};
}

// Wraps a text as the one property of a state, the way a host would hand it back. The type can be
// chosen so that a test can offer valid text under a wrong type.
std::vector<Instance::Property> stateProperty (const std::string& value, const char* type = LV2_ATOM__String)
{
    std::vector<char> bytes (value.begin(), value.end());
    // An LV2 string atom counts its terminating zero as part of its body, so the byte has to be in
    // the vector.
    bytes.push_back (0);
    return { { stateKey, type, bytes, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE } };
}

// The saved document of a state string, and a state string of a document, in
// the framework's frame ("VC2!", 32-bit length, the text, a zero byte).
std::string documentOf (const std::string& state)
{
    const auto bytes = fromBase64 (state);
    // Eight bytes of header and one closing zero surround the document, hence the 9. A frame of 29
    // bytes yields the 20 bytes from offset 8; a frame with no room for a document yields an empty
    // string.
    return bytes.size() > 9 ? bytes.substr (8, bytes.size() - 9) : std::string();
}

std::string stateOf (const std::string& document)
{
    std::string frame = "VC2!";
    // The length includes the closing zero byte and is written lowest byte first. A document of
    // 300 bytes gives 301, or 0x12d, written as 2d 01 00 00.
    const auto n = (std::uint32_t) document.size() + 1;
    for (int i = 0; i < 4; ++i)
        frame += (char) ((n >> (8 * i)) & 0xff);
    frame += document;
    frame += '\0';
    return toBase64 (frame);
}

// A fresh instance's state with DAW sync switched on.
std::string syncedState (Instance& fresh)
{
    // Edits the saved document instead of setting a parameter, then frames and encodes it anew.
    // The attribute has to be there with the value 0; otherwise the result is empty, which the
    // callers assert against before they go on.
    auto doc = documentOf (stateString (fresh));
    const auto at = doc.find ("dawSync=\"0\"");
    if (at == std::string::npos)
        return {};
    // The 11 is the length of the text dawSync="0", quotes included.
    doc.replace (at, 11, "dawSync=\"1\"");
    return stateOf (doc);
}

// Looks at the whole of every output buffer, so after a block shorter than the buffers it also
// covers what was there before.
bool allFinite (const Instance& inst)
{
    for (const auto& channel : inst.audio)
        for (float x : channel)
            if (! std::isfinite (x))
                return false;
    return true;
}

// Peak over the first two channels, the main output. std::max keeps its first argument when the
// second is NaN, so a NaN sample does not show here; allFinite is the check for that.
float peakMain (const Instance& inst)
{
    float p = 0.0f;
    for (size_t c = 0; c < 2; ++c)
        for (float x : inst.audio[c])
            p = std::max (p, std::abs (x));
    return p;
}

// Writes a time:Position object and lets the caller fill in its keys and values. The pop closes
// the object; without it, whatever is forged next would be counted into the object's size.
void forgePosition (LV2_Atom_Forge& f, lv2host::UridMap& u, const std::function<void (LV2_Atom_Forge&, lv2host::UridMap&)>& fields)
{
    LV2_Atom_Forge_Frame obj;
    lv2_atom_forge_object (&f, &obj, 0, u.map (LV2_TIME__Position));
    fields (f, u);
    lv2_atom_forge_pop (&f, &obj);
}
} // namespace

TEST (Lv2Hostile, InstantiationRefusesValuesItCannotWorkWith)
{
    using lv2host::BlockOption;
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // The rate and the block length option the host offers, and whether an instance should come of
    // it.
    struct Case { const char* what; double rate; BlockOption offered; bool accepted; };
    // The refused block lengths cover values below 1, values too large, fractions, NaN and atoms
    // of the wrong size or type. 2^40 is a case of its own because its low 32 bits are all zero,
    // so cutting it to an int would give 0. The accepted rows show that Int, Long and Float are
    // all read as a length.
    const Case cases[] = {
        { "block -1", rate, BlockOption::of (LV2_ATOM__Int, (std::int32_t) -1), false },
        { "block 0", rate, BlockOption::of (LV2_ATOM__Int, (std::int32_t) 0), false },
        { "block INT32_MAX", rate, BlockOption::of (LV2_ATOM__Int, std::numeric_limits<std::int32_t>::max()), false },
        { "block 2^40 (Long)", rate, BlockOption::of (LV2_ATOM__Long, (std::int64_t) 1 << 40), false },
        { "block NaN (Float)", rate, BlockOption::of (LV2_ATOM__Float, std::numeric_limits<float>::quiet_NaN()), false },
        { "block 1e30 (Double)", rate, BlockOption::of (LV2_ATOM__Double, 1e30), false },
        { "block 512.5 (Double)", rate, BlockOption::of (LV2_ATOM__Double, 512.5), false },
        { "block of 3 bytes", rate, BlockOption { LV2_ATOM__Int, { 1, 2, 0 } }, false },
        { "block as a string", rate, BlockOption { LV2_ATOM__String, { '5', '1', '2', 0 } }, false },
        { "rate inf", inf, BlockOption::of (LV2_ATOM__Int, (std::int32_t) block), false },
        { "rate -inf", -inf, BlockOption::of (LV2_ATOM__Int, (std::int32_t) block), false },
        { "rate NaN", nan, BlockOption::of (LV2_ATOM__Int, (std::int32_t) block), false },
        { "rate 0", 0.0, BlockOption::of (LV2_ATOM__Int, (std::int32_t) block), false },
        { "rate -48000", -48000.0, BlockOption::of (LV2_ATOM__Int, (std::int32_t) block), false },
        { "rate 1e12", 1e12, BlockOption::of (LV2_ATOM__Int, (std::int32_t) block), false },
        { "44100, block 1", 44100.0, BlockOption::of (LV2_ATOM__Int, (std::int32_t) 1), true },
        { "48000, block 4096 (Long)", rate, BlockOption::of (LV2_ATOM__Long, (std::int64_t) 4096), true },
        { "96000, block 1024 (Float)", 96000.0, BlockOption::of (LV2_ATOM__Float, 1024.0f), true },
        { "192000, block 65536", 192000.0, BlockOption::of (LV2_ATOM__Int, (std::int32_t) 65536), true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Instance inst (world(), c.rate, block, c.offered);
        // Tells a plugin that was not found from one that refused: a missing plugin would also
        // leave no instance, and the refusal cases would then pass for the wrong reason.
        ASSERT_NE (inst.plugin, nullptr);
        EXPECT_EQ (inst.ok(), c.accepted);
        if (inst.ok())
        {
            inst.noteOn (0, 36, 127);
            inst.run (1);
            // For the case that promised a block of 1, this block is longer than the promise, and
            // its output still has to be finite.
            inst.run (block);
            EXPECT_TRUE (allFinite (inst));
        }
    }
}

TEST (Lv2Hostile, ABlockLongerThanTheHostPromisedIsSilentAndAllocatesNothing)
{
    // The host side has buffers for 1024 frames, but the option tells the plugin 256.
    Instance inst (world(), rate, 1024, lv2host::BlockOption::of (LV2_ATOM__Int, (std::int32_t) 256));
    ASSERT_TRUE (inst.ok());
    for (int i = 0; i < 4; ++i)
        inst.run (256);
    // With ones in every buffer, silence afterwards means that the plugin wrote the zeros itself.
    for (auto& channel : inst.audio)
        std::fill (channel.begin(), channel.end(), 1.0f);
    inst.noteOn (0, 36, 127);
    // The note is forged here, before the guard starts, so that only the plugin's own work in
    // process is counted.
    inst.prepareBlock();
    // Declared outside the scope so that the counts are compared after the guard has ended, with
    // nothing the test framework does included in them.
    rtguard::Counts counts;
    {
        rtguard::Scope guard;
        inst.process (1024);
        counts = guard.counts();
    }
    EXPECT_EQ (counts.allocations, 0u);
    for (const auto& channel : inst.audio)
        EXPECT_EQ (*std::max_element (channel.begin(), channel.end()), 0.0f);
}

// LV2 hosts disconnect a port by connecting it to null. Here the event ports, two audio outputs
// and three control ports go, while the remaining audio outputs stay connected.
TEST (Lv2Hostile, PortsTheHostLeavesUnconnectedAreNoCrash)
{
    Instance inst (world(), rate, block);
    ASSERT_TRUE (inst.ok());
    auto& w = world();
    for (const char* symbol : { "in", "out", "audio_out_3", "audio_out_4", "latency", "freeWheeling", "enabled" })
    {
        LilvNode* s = lilv_new_string (w.world, symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (inst.plugin, s);
        // The node serves only the lookup. The port belongs to the plugin, so it stays valid after
        // the node is freed.
        lilv_node_free (s);
        ASSERT_NE (port, nullptr) << symbol;
        lilv_instance_connect_port (inst.instance, lilv_port_get_index (inst.plugin, port), nullptr);
    }
    for (auto& channel : inst.audio)
        std::fill (channel.begin(), channel.end(), 0.5f);
    for (int i = 0; i < 8; ++i)
        inst.process (block);
    EXPECT_TRUE (allFinite (inst));
    // Channel 0 is still connected and no note was sent, so the block has to replace the 0.5 with
    // silence. The buffers of the disconnected outputs can keep their 0.5, which is why silence is
    // not asked of all channels.
    EXPECT_EQ (*std::max_element (inst.audio[0].begin(), inst.audio[0].end()), 0.0f);
}

// The instance renders into the host's buffers themselves: whatever a host
// left in them, and wherever it moves them between blocks, every sample of
// every output is the block's own. Two instances play the same notes, one
// with clean buffers that stay put, the other with buffers full of junk that
// it gets anew, at other addresses, before every block.
TEST (Lv2Hostile, BuffersHoldingAnythingOrMovingBetweenBlocksGetEverySampleOfTheBlock)
{
    Instance steady (world(), rate, block), moving (world(), rate, block);
    ASSERT_TRUE (steady.ok() && moving.ok());
    ASSERT_EQ (moving.audio.size(), 22u);
    for (auto* inst : { &steady, &moving })
        inst->setParameter ("out_1", 1.0f); // the snare on its own output, channels 4 and 5
    // The second set of buffers. The swap before every block exchanges it with the set in use, so
    // consecutive blocks of the moving instance get different addresses.
    std::vector<std::vector<float>> spare (22, std::vector<float> ((size_t) block));
    const float junk[] = { 0.5f, -1.0e30f, std::numeric_limits<float>::quiet_NaN() };
    int differing = 0, silentChannelsChecked = 0;
    float mainPeak = 0.0f, snarePeak = 0.0f;
    for (int b = 0; b < 64; ++b)
    {
        // The notes come in blocks 0, 16, 32 and 48, every 4096 frames or about 85 ms, so there
        // are blocks with an attack and blocks with only a tail.
        if (b % 16 == 0)
            for (auto* inst : { &steady, &moving })
            {
                inst->noteOn (3, 38, 120);
                inst->noteOn (9, 36, 80);
            }
        std::swap (spare, moving.audio);
        for (uint32_t port = 0; port < moving.audio.size(); ++port)
        {
            // Each port goes through all three kinds of junk in turn: port 0 gets 0.5 in block 0,
            // -1e30 in block 1 and NaN in block 2.
            std::fill (moving.audio[port].begin(), moving.audio[port].end(), junk[(b + port) % 3]);
            // The audio outputs are ports 0 to 21, in the order of the buffers. Without the new
            // connection the plugin would go on writing into the set that has just been swapped
            // out.
            lilv_instance_connect_port (moving.instance, port, moving.audio[port].data());
        }
        steady.run (block);
        moving.run (block);
        for (size_t ch = 0; ch < 22; ++ch)
        {
            // Compares bits, not values, so a single sample of junk left in a buffer counts, NaN
            // included, and so does any difference in the rendering.
            differing += std::memcmp (steady.audio[ch].data(), moving.audio[ch].data(), sizeof (float) * (size_t) block) != 0;
            // Channels 6 to 21 are the 16 that neither the main output nor the snare uses. Silence
            // is looked for in the steady instance only; the comparison above extends it to the
            // moving one.
            if (ch >= 6 && *std::max_element (steady.audio[ch].begin(), steady.audio[ch].end()) == 0.0f)
                ++silentChannelsChecked;
        }
        mainPeak = std::max (mainPeak, peakMain (steady));
        for (float x : steady.audio[4])
            snarePeak = std::max (snarePeak, std::abs (x));
    }
    EXPECT_EQ (differing, 0);
    EXPECT_EQ (silentChannelsChecked, 64 * 16); // the outputs nothing is routed to stayed silent throughout
    EXPECT_GT (mainPeak, 0.01f);  // the kick on the main output
    EXPECT_GT (snarePeak, 0.01f); // the snare on its own
}

TEST (Lv2Hostile, StateStringsThatHoldNoStateAreRefusedAndChangeNothing)
{
    Instance inst (world(), rate, block);
    ASSERT_TRUE (inst.ok());
    // Two values away from their defaults make a refused string visible if it resets anything: the
    // saved state would no longer equal the one taken here.
    inst.setParameter ("master", 0.25f);
    inst.setParameter ("bd_tone", 0.9f);
    inst.run (block);
    const auto before = stateString (inst);
    ASSERT_GT (before.size(), 100u);

    Instance other (world(), rate, block);
    ASSERT_TRUE (other.ok());
    const auto fresh = stateString (other);
    // A correct size, alphabet and frame around XML with a different root element, so only the
    // document itself can give it away.
    const auto otherDocument = stateOf ("<?xml version=\"1.0\"?>\n<Other value=\"1\"/>");
    auto badCharacter = fresh;
    // The slash belongs to ordinary base64 but not to this alphabet.
    badCharacter[badCharacter.size() / 2] = '/';
    // The frame's "VC2!" starts right after the size.
    auto damagedFrame = fresh;
    // This is the second character after the dot, which holds the top two bits of 'V' and the low
    // four of 'C'. For "VC2!" it is 'M' (13); replacing it with 'A' (1) clears the low bits of
    // 'C', and the frame then starts with "V@2!". The choice between 'A' and 'B' makes sure that
    // the character really changes.
    auto& magic = damagedFrame[fresh.find ('.') + 2];
    magic = magic == 'A' ? 'B' : 'A';

    struct Case { const char* what; std::string text; const char* type; LV2_State_Status status; };
    // The sizes go for the arithmetic: 4294967295 is -1 as a 32-bit int, and 3000000000 announces
    // 3 GB where 64 characters hold 48 bytes. The strings made from the good state differ from it
    // in one respect each, so that one check cannot hide the lack of another. Only the wrong type
    // has a status of its own.
    const Case cases[] = {
        { "negative size", "-1.A", LV2_ATOM__String, LV2_STATE_ERR_UNKNOWN },
        { "size that wraps to -1", "4294967295.A", LV2_ATOM__String, LV2_STATE_ERR_UNKNOWN },
        { "size of 2^64 - 1", "18446744073709551615.A", LV2_ATOM__String, LV2_STATE_ERR_UNKNOWN },
        { "size of 3 GB", "3000000000." + std::string (64, 'A'), LV2_ATOM__String, LV2_STATE_ERR_UNKNOWN },
        { "empty", "", LV2_ATOM__String, LV2_STATE_ERR_UNKNOWN },
        { "no size", "ABCDEFG", LV2_ATOM__String, LV2_STATE_ERR_UNKNOWN },
        { "truncated", fresh.substr (0, fresh.size() / 2), LV2_ATOM__String, LV2_STATE_ERR_UNKNOWN },
        { "one character short", fresh.substr (0, fresh.size() - 1), LV2_ATOM__String, LV2_STATE_ERR_UNKNOWN },
        { "one character more", fresh + "A", LV2_ATOM__String, LV2_STATE_ERR_UNKNOWN },
        { "not UTF-8", "\xff\xfe\x80\xc3(" + fresh, LV2_ATOM__String, LV2_STATE_ERR_UNKNOWN },
        { "a character outside the alphabet", badCharacter, LV2_ATOM__String, LV2_STATE_ERR_UNKNOWN },
        { "a damaged frame", damagedFrame, LV2_ATOM__String, LV2_STATE_ERR_UNKNOWN },
        { "another document", otherDocument, LV2_ATOM__String, LV2_STATE_ERR_UNKNOWN },
        { "a good state of the wrong type", fresh, LV2_ATOM__Chunk, LV2_STATE_ERR_BAD_TYPE },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (inst.restoreState (stateProperty (c.text, c.type)), c.status);
        // One instance takes all the strings in turn and is compared after each, so a change is
        // reported under the case that caused it. Comparing inside EXPECT_TRUE keeps the two long
        // strings out of the failure output.
        EXPECT_TRUE (stateString (inst) == before);
    }
    inst.noteOn (0, 36, 127);
    inst.run (block);
    EXPECT_TRUE (allFinite (inst));
    EXPECT_GT (peakMain (inst), 0.0f);

    // A good state restores, and is then what the instance saves.
    EXPECT_EQ (inst.restoreState (stateProperty (fresh)), LV2_STATE_SUCCESS);
    EXPECT_TRUE (stateString (inst) == fresh);
    // The exchange in the other direction shows that the state with changed values restores as
    // well, not just the one of defaults.
    EXPECT_EQ (other.restoreState (stateProperty (before)), LV2_STATE_SUCCESS);
    EXPECT_TRUE (stateString (other) == before);
}

TEST (Lv2Hostile, PresetFilesWithBrokenStateStringsLoadAsHostsLoadThem)
{
    Instance inst (world(), rate, block);
    ASSERT_TRUE (inst.ok());
    Instance source (world(), rate, block);
    ASSERT_TRUE (source.ok());
    source.setParameter ("master", 0.125f);
    source.run (block);
    const auto good = stateString (source);
    const auto before = stateString (inst);
    // If the two states were equal, a preset that was refused could not be told from one that was
    // restored.
    ASSERT_NE (good, before);

    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char dir[] = "/tmp/tessaron-lv2-presets-XXXXXX";
    ASSERT_NE (::mkdtemp (dir), nullptr);
    struct Case { const char* what; std::string text; bool restores; };
    // The good preset has to stay last: once it is restored, the instance no longer holds the
    // state that the refused cases are compared with.
    const Case cases[] = { { "negative size", "-1.A", false },
                           { "size that wraps to -1", "4294967295.A", false },
                           { "truncated", good.substr (0, good.size() - 7), false },
                           { "good", good, true } };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto path = std::string (dir) + "/preset" + std::to_string (++n) + ".ttl";
        {
            // The inner scope closes the stream, and so flushes the file, before lilv opens it.
            std::ofstream ttl (path);
            ttl << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                   "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                   "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                   "<" << "file://" << path << ">\n"
                   "\ta pset:Preset ;\n"
                   "\tlv2:appliesTo <" TESSARON_LV2_URI "> ;\n"
                   "\tstate:state [ <" << stateKey << "> \"" << c.text << "\" ] .\n";
        }
        // With a null subject lilv looks for a state described under the file's own URI, which is
        // why the Turtle above names its path as the subject.
        LilvState* state = lilv_state_new_from_file (world().world, &inst.urids.mapFeature, nullptr, path.c_str());
        ASSERT_NE (state, nullptr);
        // The presets hold no port values, so no callback for setting them is given.
        lilv_state_restore (state, inst.instance, nullptr, nullptr, 0, inst.features.data());
        lilv_state_free (state);
        EXPECT_TRUE (stateString (inst) == (c.restores ? good : before));
        // rmdir removes only an empty directory, so each file has to go first.
        std::remove (path.c_str());
    }
    ::rmdir (dir);
}

TEST (Lv2Hostile, ExtremeTransportValuesReachNothingUndefinedAndTheInstancePlaysOn)
{
    Instance fresh (world(), rate, block);
    ASSERT_TRUE (fresh.ok());
    // The transport cases run with DAW sync on, so that the extreme values meet an instance set to
    // follow the host.
    const auto synced = syncedState (fresh);
    ASSERT_FALSE (synced.empty());

    using F = LV2_Atom_Forge;
    using U = lv2host::UridMap;
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const auto i64max = std::numeric_limits<std::int64_t>::max(), i64min = std::numeric_limits<std::int64_t>::min();
    const auto rolling = [] (F& f, U& u) { lv2_atom_forge_key (&f, u.map (LV2_TIME__speed)); lv2_atom_forge_float (&f, 1.0f); };
    const auto beatD = [] (double b) { return [b] (F& f, U& u) { lv2_atom_forge_key (&f, u.map (LV2_TIME__beat)); lv2_atom_forge_double (&f, b); }; };
    const auto bpmF = [] (float b) { return [b] (F& f, U& u) { lv2_atom_forge_key (&f, u.map (LV2_TIME__beatsPerMinute)); lv2_atom_forge_float (&f, b); }; };
    const auto bpmD = [] (double b) { return [b] (F& f, U& u) { lv2_atom_forge_key (&f, u.map (LV2_TIME__beatsPerMinute)); lv2_atom_forge_double (&f, b); }; };
    const auto speedD = [] (double s) { return [s] (F& f, U& u) { lv2_atom_forge_key (&f, u.map (LV2_TIME__speed)); lv2_atom_forge_double (&f, s); }; };
    const auto frameL = [] (std::int64_t v) { return [v] (F& f, U& u) { lv2_atom_forge_key (&f, u.map (LV2_TIME__frame)); lv2_atom_forge_long (&f, v); }; };
    const auto frameD = [] (double v) { return [v] (F& f, U& u) { lv2_atom_forge_key (&f, u.map (LV2_TIME__frame)); lv2_atom_forge_double (&f, v); }; };
    const auto barL = [] (std::int64_t v) { return [v] (F& f, U& u) { lv2_atom_forge_key (&f, u.map (LV2_TIME__bar)); lv2_atom_forge_long (&f, v); }; };
    const auto perBarF = [] (float v) { return [v] (F& f, U& u) { lv2_atom_forge_key (&f, u.map (LV2_TIME__beatsPerBar)); lv2_atom_forge_float (&f, v); }; };
    const auto unitI = [] (std::int32_t v) { return [v] (F& f, U& u) { lv2_atom_forge_key (&f, u.map (LV2_TIME__beatUnit)); lv2_atom_forge_int (&f, v); }; };
    const auto unitD = [] (double v) { return [v] (F& f, U& u) { lv2_atom_forge_key (&f, u.map (LV2_TIME__beatUnit)); lv2_atom_forge_double (&f, v); }; };
    using Fields = std::vector<std::function<void (F&, U&)>>;
    // Puts a sane speed, beat and tempo before the fields under test, so the transport rolls. A
    // case such as "beat NaN" therefore sends time:beat twice in one object, first 0.0 and then
    // NaN.
    const auto all = [&] (Fields extra) { Fields f { rolling, beatD (0.0), bpmF (120.0f) }; f.insert (f.end(), extra.begin(), extra.end()); return f; };

    struct Case { const char* what; Fields fields; };
    const Case cases[] = {
        { "beat NaN", all ({ beatD (nan) }) },
        { "beat inf", all ({ beatD (inf) }) },
        { "beat -inf", all ({ beatD (-inf) }) },
        { "beat 1e300", all ({ beatD (1e300) }) },
        { "beat -1e19", all ({ beatD (-1e19) }) },
        { "bpm NaN", all ({ bpmF (std::numeric_limits<float>::quiet_NaN()) }) },
        { "bpm inf", all ({ bpmD (inf) }) },
        { "bpm 0", all ({ bpmF (0.0f) }) },
        { "bpm -120", all ({ bpmF (-120.0f) }) },
        { "bpm 1e30", all ({ bpmF (1e30f) }) },
        { "bpm 1e-30", all ({ bpmD (1e-30) }) },
        { "speed NaN", all ({ speedD (nan) }) },
        { "speed inf", all ({ speedD (inf) }) },
        { "speed 1e30", all ({ speedD (1e30) }) },
        { "speed -1e30", all ({ speedD (-1e30) }) },
        { "frame INT64_MAX", all ({ frameL (i64max) }) },
        { "frame INT64_MIN", all ({ frameL (i64min) }) },
        { "frame NaN (Double)", all ({ frameD (nan) }) },
        { "frame 1e30 (Double)", all ({ frameD (1e30) }) },
        { "bar INT64_MIN", all ({ barL (i64min) }) },
        { "beats per bar NaN", all ({ perBarF (std::numeric_limits<float>::quiet_NaN()) }) },
        { "beats per bar 1e30", all ({ perBarF (1e30f) }) },
        { "beats per bar 0", all ({ perBarF (0.0f) }) },
        { "beats per bar -4", all ({ perBarF (-4.0f) }) },
        { "beat unit 0", all ({ unitI (0) }) },
        { "beat unit INT32_MIN", all ({ unitI (std::numeric_limits<std::int32_t>::min()) }) },
        { "beat unit NaN (Double)", all ({ unitD (nan) }) },
        { "only the speed", { rolling } },
        { "only the tempo", { bpmF (90.0f) } },
        { "no fields", {} },
        { "everything at once", { speedD (inf), beatD (nan), bpmD (-inf), frameL (i64max), perBarF (1e30f), unitI (-1), barL (i64max) } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new instance for each case, so that no case starts from what an earlier one left in
        // the transport or the voices.
        Instance inst (world(), rate, block);
        ASSERT_TRUE (inst.ok());
        ASSERT_EQ (inst.restoreState (stateProperty (synced)), LV2_STATE_SUCCESS);
        const auto fields = c.fields;
        // The outer function owns a copy of the fields and can be kept until the block is forged.
        // The inner one may borrow them because forgePosition calls it before it returns.
        inst.forged (0, [fields] (F& f, U& u) { forgePosition (f, u, [&] (F& ff, U& uu) { for (auto& w : fields) w (ff, uu); }); });
        bool finite = true;
        for (int i = 0; i < 40; ++i)
        {
            if (i % 4 == 0)
                inst.noteOn (i % block, 36 + i % 10, 100);
            inst.run (block);
            // Collected over all blocks and checked once, so a bad case gives one failure and not
            // forty.
            finite = finite && allFinite (inst);
        }
        EXPECT_TRUE (finite);

        // A sane transport afterwards, and notes that sound.
        inst.setTransport (lv2host::Transport {});
        // The peak is taken only from here on. Sound from the first forty blocks would not prove
        // that the instance recovered.
        float peak = 0.0f;
        for (int i = 0; i < 40; ++i)
        {
            if (i % 8 == 0)
                inst.noteOn (0, 38, 127);
            inst.run (block);
            peak = std::max (peak, peakMain (inst));
            finite = finite && allFinite (inst);
        }
        EXPECT_TRUE (finite);
        EXPECT_GT (peak, 0.01f);
    }
}

TEST (Lv2Hostile, SystemMessagesAndFloodsOfNotesAllocateNothingInTheAudioCallback)
{
    Instance inst (world(), rate, 2048);
    ASSERT_TRUE (inst.ok());
    // Eight notes are played before anything is counted, so the guarded blocks below are not the
    // instance's first.
    for (int i = 0; i < 8; ++i)
    {
        inst.noteOn (0, 36 + i, 100);
        inst.run (2048);
    }
    // Forges an atom header with the given size and then the raw bytes, with no check that they
    // form a message. lv2_atom_forge_write also pads to 64 bits, which keeps the next event
    // aligned; an empty message is a header alone.
    const auto midi = [] (std::vector<std::uint8_t> bytes)
    {
        return [bytes] (LV2_Atom_Forge& f, lv2host::UridMap& u)
        {
            lv2_atom_forge_atom (&f, (std::uint32_t) bytes.size(), u.map (LV2_MIDI__MidiEvent));
            if (! bytes.empty())
                lv2_atom_forge_write (&f, bytes.data(), (std::uint32_t) bytes.size());
        };
    };
    // A patch:Get with no property in it asks for all parameters.
    const auto patchGet = [] (LV2_Atom_Forge& f, lv2host::UridMap& u)
    {
        LV2_Atom_Forge_Frame obj;
        lv2_atom_forge_object (&f, &obj, 0, u.map (LV2_PATCH__Get));
        lv2_atom_forge_pop (&f, &obj);
    };
    // 200 bytes between 0xf0 and 0xf7. The filling stays below 0x80, as MIDI requires of data
    // bytes.
    std::vector<std::uint8_t> sysex (200, 0x11);
    sysex.front() = 0xf0;
    sysex.back() = 0xf7;
    struct Case { const char* what; std::function<void (Instance&)> events; };
    const Case cases[] = {
        { "one SysEx", [&] (Instance& i) { i.forged (3, midi (sysex)); i.noteOn (10, 38, 100); } },
        { "a SysEx without its end", [&] (Instance& i) { i.forged (3, midi ({ 0xf0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 })); } },
        { "clock, start, reset", [&] (Instance& i) { for (std::uint8_t b : { 0xf8, 0xfa, 0xff }) i.forged (5, midi ({ b })); } },
        { "a note of 12 bytes", [&] (Instance& i) { i.forged (1, midi ({ 0x99, 36, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0 })); } },
        { "a note of one byte", [&] (Instance& i) { i.forged (1, midi ({ 0x99 })); } },
        { "an empty event", [&] (Instance& i) { i.forged (1, midi ({})); } },
        { "1500 notes", [&] (Instance& i) { for (int n = 0; n < 1500; ++n) i.noteOn (n % 2048, 36 + n % 40, 1 + n % 127); } },
        { "patch:Get of every parameter, twice", [&] (Instance& i) { i.forged (0, patchGet); i.forged (7, patchGet); } },
        { "a position with bar and beat, no time:beat", [&] (Instance& i)
          {
              lv2host::Transport t;
              t.keys = lv2host::Transport::Keys::barAndBarBeat;
              t.beat = 13.5;
              i.setTransport (t);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.events (inst);
        // The events are written into the input buffer here, outside the guard, because building
        // them allocates on the host's side.
        inst.prepareBlock();
        rtguard::Counts counts;
        {
            rtguard::Scope guard;
            inst.process (2048);
            counts = guard.counts();
        }
        EXPECT_EQ (counts.allocations, 0u);
        EXPECT_TRUE (allFinite (inst));
        // A plain block after each case, not counted, separates it from the next.
        inst.run (2048);
    }
    // Notes still sound.
    inst.noteOn (0, 38, 127);
    inst.run (2048);
    EXPECT_GT (peakMain (inst), 0.01f);
}

TEST (Lv2Hostile, ParameterChangesThatAreNotNumbersForAParameterChangeNothing)
{
    Instance inst (world(), rate, block);
    ASSERT_TRUE (inst.ok());
    inst.run (block);
    const auto before = stateString (inst);
    using F = LV2_Atom_Forge;
    using U = lv2host::UridMap;
    // Gives a writer for a patch:Set object with whatever the body puts into it, so a case can
    // leave out or spoil any part of an otherwise normal message.
    const auto set = [] (std::function<void (F&, U&)> body)
    {
        return [body] (F& f, U& u)
        {
            LV2_Atom_Forge_Frame obj;
            lv2_atom_forge_object (&f, &obj, 0, u.map (LV2_PATCH__Set));
            body (f, u);
            lv2_atom_forge_pop (&f, &obj);
        };
    };
    const auto property = [] (F& f, U& u, const std::string& id)
    {
        lv2_atom_forge_key (&f, u.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&f, u.map (uriOf (id)));
    };
    const auto value = [] (F& f, U& u) { lv2_atom_forge_key (&f, u.map (LV2_PATCH__value)); };
    struct Case { const char* what; std::function<void (F&, U&)> write; };
    // Each message misses a valid change of a parameter in one way. The writers hold the two
    // helpers above by reference, so the helpers have to outlive this table.
    const Case cases[] = {
        { "NaN", set ([&] (F& f, U& u) { property (f, u, "master"); value (f, u); lv2_atom_forge_float (&f, std::numeric_limits<float>::quiet_NaN()); }) },
        { "inf", set ([&] (F& f, U& u) { property (f, u, "master"); value (f, u); lv2_atom_forge_double (&f, std::numeric_limits<double>::infinity()); }) },
        { "no value", set ([&] (F& f, U& u) { property (f, u, "master"); }) },
        { "a string value", set ([&] (F& f, U& u) { property (f, u, "master"); value (f, u); lv2_atom_forge_string (&f, "0.1", 3); }) },
        { "no property", set ([&] (F& f, U& u) { value (f, u); lv2_atom_forge_float (&f, 0.1f); }) },
        { "an unknown property", set ([&] (F& f, U& u) { property (f, u, "nothing"); value (f, u); lv2_atom_forge_float (&f, 0.1f); }) },
        { "a property that is not a URID", set ([&] (F& f, U& u) { lv2_atom_forge_key (&f, u.map (LV2_PATCH__property)); lv2_atom_forge_int (&f, 3);
                                                                    value (f, u); lv2_atom_forge_float (&f, 0.1f); }) },
        { "another subject", set ([&] (F& f, U& u) { lv2_atom_forge_key (&f, u.map (LV2_PATCH__subject)); lv2_atom_forge_urid (&f, u.map ("urn:other"));
                                                      property (f, u, "master"); value (f, u); lv2_atom_forge_float (&f, 0.1f); }) },
        { "an unknown atom", [] (F& f, U& u) { lv2_atom_forge_atom (&f, 4, u.map ("urn:tessaron-test:unknown")); lv2_atom_forge_int (&f, 7); } },
        { "a property that claims more than its object holds", [] (F& f, U& u)
          {
              // Built by hand, because the forge would fill in a correct size. The atom itself
              // truthfully declares 28 bytes (8 for the object body, 16 for the property, 4 for
              // the URID), but the value inside claims 0xffff0000 bytes where 4 follow. A reader
              // that steps by that size would leave the object.
              struct { LV2_Atom_Object_Body object; LV2_Atom_Property_Body property; std::uint32_t urid; } raw {
                  { 0, u.map (LV2_PATCH__Set) }, { u.map (LV2_PATCH__property), 0, { 0xffff0000u, u.map (LV2_ATOM__URID) } },
                  u.map (uriOf ("master")) };
              lv2_atom_forge_atom (&f, (std::uint32_t) sizeof raw, u.map (LV2_ATOM__Object));
              lv2_atom_forge_write (&f, &raw, (std::uint32_t) sizeof raw);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        inst.forged (0, c.write);
        inst.run (block);
        // All cases share one instance and one reference state, so a change that slipped through
        // would also fail the cases after it.
        EXPECT_TRUE (stateString (inst) == before);
        EXPECT_TRUE (allFinite (inst));
    }
    // Values out of range are taken to the range's end; the host hears of
    // none of its own changes back.
    inst.setParameter ("master", 1e30f);
    inst.setParameter ("sd_tuning", -1e9f);
    inst.run (block);
    EXPECT_TRUE (inst.outputParameterChanges().empty());
    EXPECT_NE (documentOf (stateString (inst)).find ("id=\"master\" value=\"1.0\""), std::string::npos) << documentOf (stateString (inst));
    EXPECT_NE (documentOf (stateString (inst)).find ("id=\"sd_tuning\" value=\"-24.0\""), std::string::npos);
}

TEST (Lv2Hostile, InstancesFreedWhileTheirParameterTreeFlushesLeaveNothingBehind)
{
    // The parameter tree writes changed values into itself on a timer on the
    // message thread, every 20 ms while values keep changing. Each instance
    // here changes all its parameters in every block until that timer has
    // run for a while, and is freed right after a block, while a flush of
    // all of them is due or running. (A fault shows under AddressSanitizer.)
    std::vector<std::string> ids;
    {
        Instance probe (world(), rate, block);
        ASSERT_TRUE (probe.ok());
        const auto doc = documentOf (stateString (probe));
        // Collects the text between the quotes after each id=. With id="master" found at 10, the
        // name starts at 14 and the closing quote is at 20, so the length is 20 - 10 - 4 = 6. The
        // search then goes on behind the opening quote.
        for (size_t at = doc.find ("id=\""); at != std::string::npos; at = doc.find ("id=\"", at + 4))
            ids.push_back (doc.substr (at + 4, doc.find ('"', at + 4) - at - 4));
    }
    ASSERT_GE (ids.size(), 60u);
    Instance keeper (world(), rate, block); // keeps the module and its message thread loaded throughout
    ASSERT_TRUE (keeper.ok());
    for (int round = 0; round < 40; ++round)
    {
        Instance inst (world(), rate, block);
        ASSERT_TRUE (inst.ok());
        // The five lengths, 120, 127, 134, 141 and 148 ms, fall 0, 7, 14, 1 and 8 ms past a
        // multiple of the 20 ms period, so the instances are freed at different points of the
        // timer's cycle. The loop runs at least four blocks even on a slow machine.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (120 + round % 5 * 7);
        for (int n = 0; n < 4 || std::chrono::steady_clock::now() < until; ++n)
        {
            // The values go round 0, 0.4 and 0.8, so every parameter differs from its value in the
            // block before and there is something to flush each time.
            for (const auto& id : ids)
                inst.setParameter (id, (float) ((n + round) % 3) * 0.4f);
            inst.run (64);
        }
        const auto doc = documentOf (stateString (inst));
        EXPECT_NE (doc.find ("id=\"master\" value=\"0."), std::string::npos) << round;
        for (const auto& id : ids)
            inst.setParameter (id, (float) (round % 2) * 0.8f);
        // The instance is freed at the end of this scope, with no wait after the block.
        inst.run (64);
    }
}

TEST (Lv2Hostile, TempoMirrorReachesTheHostWhileTheHostSetsParametersAndSaves)
{
    Instance fresh (world(), rate, 64);
    ASSERT_TRUE (fresh.ok());
    const auto synced = syncedState (fresh);
    ASSERT_FALSE (synced.empty());

    Instance inst (world(), rate, 64);
    ASSERT_TRUE (inst.ok());
    // Sync is switched on before the saver thread starts and before the first block runs.
    ASSERT_EQ (inst.restoreState (stateProperty (synced)), LV2_STATE_SUCCESS);

    // A host thread saving the state while the audio runs.
    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 };
    // The thread uses the instance and the counters by reference, so it has to be joined before
    // they go. Until the join below only EXPECT checks are used: an ASSERT would return from the
    // test with the thread still joinable, and its destructor would end the program.
    std::thread saver ([&]
    {
        while (! stop.load())
        {
            if (stateString (inst).empty())
                break;
            ++saves;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // The host's tempo glides while the transport rolls (a position in every
    // block), so the mirror, on a timer on the message thread, reports a new
    // tempo at every tick while the host sets a parameter every 11 blocks.
    // Then the tempo stands, and the mirror's report must reach the host.
    lv2host::Transport t;
    long blocks = 0;
    int echoes = 0, reported = 0;
    bool reportedStill = false;
    const float still = 137.0f;
    // An upper limit in real time, so that a report that never comes fails the test instead of
    // hanging it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (90);
    for (bool gliding = true; std::chrono::steady_clock::now() < giveUp; ++blocks)
    {
        // Both conditions have to hold: enough blocks for the threads to meet often, and enough
        // reports to show that the mirror follows. 40000 blocks of 64 frames are about 53 s of
        // audio, though they can be rendered faster than that.
        if (gliding && blocks >= 40000 && reported >= 12)
            gliding = false;
        if (! gliding && reportedStill)
            break;
        // The glide stays between 70 and 150 bpm and takes about 12566 blocks for one swing (2 pi
        // times 2000). The check on the reported tempo allows 0.1 beyond either end.
        t.bpm = gliding ? 110.0f + 40.0f * (float) std::sin ((double) blocks / 2000.0) : still;
        inst.setTransport (t);
        // The value steps through 0.0 to 0.9 and differs from the one set before, so each call is
        // a real change that could come back as an echo.
        if (blocks % 11 == 0)
            inst.setParameter ("level_BD", (float) (blocks / 11 % 10) / 10.0f);
        inst.run (64);
        // The position moves on by the beats this block lasted at its own tempo, so beat, frame
        // and tempo agree in the next one. At 120 bpm that is 64 * 120 / 60 / 48000, about 0.0027
        // beats.
        t.beat += 64.0 * (double) t.bpm / 60.0 / rate;
        t.frame += 64;
        for (const auto& [uri, v] : inst.outputParameterChanges())
        {
            if (uri == uriOf ("level_BD"))
                ++echoes;
            if (uri == uriOf ("tempo"))
            {
                ++reported;
                EXPECT_TRUE (v >= 69.9f && v <= 150.1f) << v;
                // Counts only once the tempo stands, because the glide passes through 137 as well.
                reportedStill = reportedStill || (! gliding && std::abs (v - still) < 0.05f);
            }
        }
    }
    EXPECT_TRUE (reportedStill) << "the mirror's last tempo never reached the host";
    // The saver sees the flag after its current save and sleep. Once it is joined, the number of
    // saves is final.
    stop = true;
    saver.join();
    EXPECT_GE (blocks, 40000);
    EXPECT_GT (saves.load(), 0);
    EXPECT_EQ (echoes, 0) << "the host's own changes were sent back to it";
    EXPECT_GE (reported, 12);
}
