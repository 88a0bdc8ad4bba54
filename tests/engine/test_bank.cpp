// SPDX-License-Identifier: AGPL-3.0-or-later
// Checks the factory rhythm bank as it ships: the layout a preset number relies
// on, the reference rhythms, and the rules every rhythm keeps so that loading
// one never sets an out-of-range value or plays a step the pattern cannot hold.

#include "presets/KitPresets.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Every pattern is twelve rows of step bits, in the order AC BD SD LT MT HT RS CP CB CY OH CH that
// heads the reference table. The helpers take rows as references to arrays of exactly this size,
// so a bank with another row count does not compile here instead of being read past its end.
constexpr int kRows = 12;
// Row 0 holds accents and makes no sound itself, so loops that look for notes start at row 1.
constexpr int kAccent = 0;

// One style with its rhythms in bank order. A list shorter than twenty leaves null pointers at its
// end, which EXPECT_STREQ reports as a mismatch against a real name; a longer one does not
// compile.
struct StyleNames
{
    const char* style;
    // The position in this array is the rhythm's place within its style, so inserting or sorting
    // names here changes which preset number each one is expected at.
    const char* names[20];
};

// Preset numbers are stored in songs and shown on the display, so every
// rhythm must stay at its place.
const StyleNames kBankOrder[vx::kNumKitStyles] = {
    { "Techno", {
      "Berlin Warehouse", "Detroit Sunrise", "Minimal Click", "Acid Basement",
      "Industrial Hammer", "Dub Techno Haze", "Hard Groove", "Peak Time",
      "Steel Frequency", "Cold Engine", "Night Corridor", "Night Tunnel",
      "Strobe Circuit", "Machine Shift", "Cold Shift", "Machine Circuit",
      "Strobe Pulse", "Strobe Room", "Static Tunnel", "Static Signal",
    } },
    { "House", {
      "Chicago Jack", "Deep House Velvet", "Garage Shuffle", "Disco House",
      "Piano Anthem", "Tribal House", "Acid House", "Afro House",
      "Garage Groove", "Soulful Strut", "Warehouse Jack", "Golden Dub",
      "Jacking Groove", "Sunday Shuffle", "Velvet Session", "Soulful Hour",
      "Midnight Groove", "Rooftop Jack", "Late Affair", "Basement Glow",
    } },
    { "Electro", {
      "Planet Electro", "Robot Funk", "Breakdance Battle", "Electro Freestyle",
      "Cybertron", "Bass Odyssey", "Electric Wave", "Pixel Wave",
      "Chrome Wave", "Digital Circuit", "Digital Funk", "Chrome Pop",
      "Digital Moves", "Space Lock", "Cyber Motion", "Pixel Break",
      "Space Patrol", "Pixel Circuit", "Laser Moves", "Chrome Motion",
    } },
    { "Hip Hop", {
      "Golden Era", "Boom Bap Classic", "West Coast Bounce", "East Coast Grit",
      "Lo-Fi Study", "Jazzy Hop", "Old School Rap", "G-Funk Cruise",
      "Vinyl Bounce", "Smoky Rhyme", "Crate Loop", "Block Break",
      "Boom Break", "Dusty Digger", "Backpack Break", "Golden Tape",
      "Backpack Bap", "Vinyl Knock", "Brooklyn Bounce", "Dusty Cypher",
    } },
    { "Trap", {
      "Trap Anthem", "Dark Trap", "Drill Slide", "Atlanta Bounce",
      "Phonk Cowbell", "Gold Rattle", "Cold Drop", "Smoke Haze",
      "Gold Roll", "Heavy Lane", "Midnight Roll", "Smoke Rattle",
      "Trap Slide", "Smoke Glide", "Midnight Rattle", "Low Chain",
      "Gold Drill", "Heavy Roll", "Purple Rattle", "Trap Haze",
    } },
    { "R&B", {
      "Slow Jam", "Quiet Storm", "New Jack Swing", "Neo Soul Pocket",
      "Modern R&B", "Moon Light", "Honey Light", "Moon Ride",
      "Quiet Heart", "Honey Glow", "Warm Sway", "Candle Ballad",
      "Quiet Light", "Satin Jam", "Candle Heart", "Late Sway",
      "Slow Heart", "Honey Groove", "Honey Jam", "Late Groove",
    } },
    { "Miami Bass", {
      "Miami Bass", "Booty Bass", "Freestyle Latin", "Electro Bass",
      "Palm Freestyle", "Neon Cruise", "Ocean Boom", "Neon Shake",
      "Booty Rattle", "Trunk Quake", "Palm Rattle", "Palm Cruise",
      "Bass Bounce", "South Rattle", "Trunk Bounce", "Beach Slide",
      "Palm Shake", "Booty Drive", "Booty Slide", "Trunk Drive",
    } },
    { "Funk", {
      "Machine Funk", "P-Funk Groove", "Rubber Bump", "Tight Bump",
      "Strut Scratch", "Brass Squeeze", "Hot Thump", "Greasy Scratch",
      "Rubber Shuffle", "Funky Bump", "Brass Thump", "Brass Scratch",
      "Tight Squeeze", "Brass Stomp", "Greasy Squeeze", "Strut Stride",
      "Gritty Scratch", "Rubber Wiggle", "Tight Stomp", "Strut Thump",
    } },
    { "Disco", {
      "Mirrorball", "Nu Disco Glide", "Italo Disco", "Boogie Night",
      "Silver Lights", "Boogie Dancer", "Silver Spin", "Studio Night",
      "Strobe Spin", "Diamond Night", "Mirror Ball", "Boogie Spin",
      "Boogie Lights", "Glitter Night", "Roller Ball", "Strobe Night",
      "Satin Wonder", "Glitter Ball", "Studio Dancer", "Silver Dancer",
    } },
    { "Pop", {
      "Synth Pop", "New Wave Drive", "Heart Ballad", "Dance Pop",
      "Retro Wave", "Bedroom Pop", "Starlit Hearts", "Bright Avenue",
      "Pastel Chorus", "Candy Avenue", "Paper Chorus", "Sugar Spark",
      "Radio Skyline", "Pastel Skyline", "Paper Avenue", "Radio Synth",
      "Paper Rush", "Radio Hearts", "Bright Kiss", "Paper Hearts",
    } },
    { "Rock", {
      "Straight Rock", "Half Time Rock", "Punk Rush", "Motorik",
      "Power Ballad", "Stone Stomp", "Garage Rumble", "Garage Crash",
      "Highway Stomp", "Leather Riff", "Rebel Anthem", "Stone Strike",
      "Stadium March", "Garage Strike", "Garage Engine", "Thunder Anthem",
      "Rebel Engine", "Stadium Engine", "Highway Rumble", "Loud Strike",
    } },
    { "Reggae", {
      "One Drop", "Steppers", "Rockers Dub", "Dancehall Riddim",
      "Ska Upbeat", "Riddim Sway", "Steppers Echo", "Roots Vibes",
      "Sunsplash Sway", "Roots Shuffle", "Steppers Session", "Sunsplash Vibes",
      "Irie Sway", "Kingston Ting", "Kingston Shuffle", "Kingston Bounce",
      "Sunsplash Drop", "Sunsplash Session", "Kingston Session", "Kingston Skank",
    } },
    { "Latin", {
      "Bossa Nova", "Samba Carnival", "Salsa Clave", "Cumbia",
      "Reggaeton Dembow", "Mambo Cowbell", "Latin Freestyle", "Merengue Montuno",
      "Merengue Carnaval", "Bossa Noche", "Samba Montuno", "Samba Ritmo",
      "Havana Montuno", "Plaza Calle", "Samba Fiesta", "Rumba Fiesta",
      "Samba Calle", "Rumba Ritmo", "Cumbia Ritmo", "Merengue Vida",
    } },
    { "Afro", {
      "Afrobeat Lagos", "Afrobeats Bounce", "Amapiano Log", "Highlife",
      "Juju Spirit", "Afrobeat Groove", "Desert Talk", "Market Talk",
      "Desert Dance", "Desert Drum", "Lagos Fire", "Lagos Song",
      "Lagos Pulse", "Afrobeat Drum", "Juju Talk", "Afrobeat Sun",
      "Sahel Drum", "Highlife Spirit", "Desert Spirit", "Accra Spirit",
    } },
    { "Breakbeat", {
      "Jungle Amen", "Liquid DnB", "Big Beat", "Nu Burst",
      "Breaker Jam", "Chopped Smash", "Boom Rinse", "Street Kick",
      "Acid Rinse", "Skate Jam", "Breaker Burst", "Rave Shuffle",
      "Big Burst", "Rave Burst", "Funky Beat", "Nu Riot",
      "Chopped Break", "Funky Cut", "Boom Beat", "Boom Cut",
    } },
    { "UK", {
      "UK Garage 2-Step", "Grime Riddim", "Dubstep Halftime", "Jungle Wobble",
      "Two Step Skank", "Two Step Dub", "Estate Shuffle", "Two Step Session",
      "Grime Steppa", "Dubstep Pirate", "Bassline Steppa", "Bassline Skank",
      "Grime Session", "Dubstep Dub", "Jungle Riddim", "Garage Wobble",
      "Rinse Wobble", "Rinse Pressure", "Roller Steppa", "Jungle Dub",
    } },
    { "Jazz", {
      "Swing Ride", "Shuffle Blues", "Brush Ballad", "Cool Club",
      "Smoky Cat", "Basement Cat", "Uptown Walk", "Late Night Hour",
      "Brushed Brush", "Late Night Cat", "Blue Stroll", "Cool Lounge",
      "Blue Cat", "Bebop Ride", "Bebop Set", "Basement Club",
      "Cool Shuffle", "Bebop Hour", "Blue Lounge", "Blue Shuffle",
    } },
    { "Folk", {
      "Folk Waltz", "Celtic Jig", "Country Train", "Polka",
      "Bluegrass Stomp", "Middle East 6-8", "Military March", "Sea Shanty",
      "Harvest Waltz", "Hill Hop", "Barn Hop", "Valley Reel",
      "Lantern Song", "Lantern Jig", "Valley Jig", "Lantern Hop",
      "Village Ballad", "Barn Song", "Hill Reel", "Market Reel",
    } },
    { "Ambient", {
      "Ambient Pulse", "Glitch Circuit", "Steel Train", "Downtempo Smoke",
      "Hollow Light", "Distant Bloom", "Tide Light", "Glacier Shore",
      "Distant Light", "Haze Field", "Distant Cloud", "Hollow Breath",
      "Haze Breath", "Fog Field", "Tide Breath", "Distant Pulse",
      "Tide Pulse", "Slow Water", "Haze Light", "Tide Lake",
    } },
    { "Soul", {
      "Gospel Shout", "Go-Go Swing", "Southern Stomp", "Brown Swing",
      "Motor Shout", "Gospel Swing", "Brown Soul", "Brown Stomp",
      "Deep Sugar", "Motor Soul", "Southern Soul", "Golden Groove",
      "Northern Revival", "Sunday Twist", "Gospel Groove", "Southern Shout",
      "Memphis Soul", "Golden Revival", "Motor Groove", "Golden Sugar",
    } },
};

// Cuts "key=value;key=value" into pairs in the order written: "sw_HT=1;level_CB=0.4" gives
// ("sw_HT", "1") and ("level_CB", "0.4"). Nothing is trimmed, skipped or merged, so spaces,
// repeated keys and empty pieces reach the caller, whose checks then fail on them.
std::vector<std::pair<std::string, std::string>> splitOverrides (const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    // Without this an empty text would still yield one pair, an empty key with the value
    // "<missing>", and every rhythm without overrides would be reported as wrong.
    if (text.empty())
        return pairs;
    std::size_t from = 0;
    for (;;)
    {
        const auto semi = text.find (';', from);
        // After a trailing semicolon `from` equals the text's length, which substr accepts, so the
        // last piece is empty and comes out as a pair with an empty key rather than being dropped.
        const std::string piece = text.substr (from, semi == std::string::npos ? std::string::npos : semi - from);
        const auto eq = piece.find ('=');
        // With no '=' the key is the whole piece, since eq is then npos, and the value is a marker
        // that is neither a decimal nor a switch value. Only the first '=' divides; a second one
        // stays in the value and makes it unreadable.
        pairs.emplace_back (piece.substr (0, eq), eq == std::string::npos ? std::string ("<missing>") : piece.substr (eq + 1));
        if (semi == std::string::npos)
            break;
        from = semi + 1;
    }
    return pairs;
}

// A plain decimal as a musician writes it: digits, optionally a point and
// up to `maxDecimals` digits, optionally a leading minus.
bool readDecimal (const std::string& text, int maxDecimals, double& value)
{
    // `i` walks the text once and must reach its end for the number to count. `value` is written
    // only on success, so the caller's variable keeps what it had when the text is refused.
    std::size_t i = 0, digits = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    for (; i < text.size() && std::isdigit ((unsigned char) text[i]); ++i)
        ++digits;
    // At least one digit must stand before the point: "-", ".5" and the empty text are refused
    // here.
    if (digits == 0)
        return false;
    if (i < text.size() && text[i] == '.')
    {
        int decimals = 0;
        for (++i; i < text.size() && std::isdigit ((unsigned char) text[i]); ++i)
            ++decimals;
        // A point must be followed by digits, so "1." fails, and with maxDecimals 0 any point
        // fails. With a limit of 2, "0.62" passes and "0.625" does not.
        if (decimals == 0 || decimals > maxDecimals)
            return false;
    }
    // Anything left over is refused, such as "0.6x" or "1e3". strtod alone would stop at the first
    // odd character or accept the exponent, and the slip would go unseen.
    if (i != text.size())
        return false;
    value = std::strtod (text.c_str(), nullptr);
    return true;
}

// The four Folk rhythms that keep the usual 16 steps; the other Folk rhythms have 12. The match is
// on the exact name, so renaming one of them in the bank means renaming it here as well, or the
// length test expects 12 steps from it.
bool isFolkSixteen (const std::string& name)
{
    return name == "Country Train" || name == "Polka" || name == "Bluegrass Stomp" || name == "Military March";
}

// A pattern that holds only accents counts as silent, because row 0 is passed over.
bool anySounding (const std::uint32_t (&rows)[kRows])
{
    for (int i = 1; i < kRows; ++i)
        if (rows[i] != 0)
            return true;
    return false;
}

// Sounding hits (accent row left out) that one pattern has and the other lacks.
int hitsApart (const std::uint32_t (&a)[kRows], const std::uint32_t (&b)[kRows])
{
    int apart = 0;
    // The exclusive or leaves a bit for each step where just one of the two patterns plays, and
    // diff &= diff - 1 clears the lowest such bit, so the inner loop runs once per differing hit.
    // Berlin Warehouse A against B differs by 0x8000 in BD, 0x0008 in RS and 0x8000 in CH, which
    // makes 3. A hit moved to another step counts twice, once where it left and once where it
    // landed.
    for (int i = 1; i < kRows; ++i)
        for (std::uint32_t diff = a[i] ^ b[i]; diff != 0; diff &= diff - 1)
            ++apart;
    return apart;
}

// Takes the zero-based index and prints the number counted from 1, the same numbering the
// reference table uses.
std::string label (int index)
{
    return "preset " + std::to_string (index + 1) + " \"" + vx::kitPresets[index].name + "\"";
}

} // namespace

TEST (FactoryBank, HoldsTwentyStylesOfTwentyRhythmsInBankOrder)
{
    // Counts the entries really present in the array, while the next check only ties the header's
    // constants to one another.
    static_assert (sizeof (vx::kitPresets) / sizeof (vx::kitPresets[0]) == 400, "the bank holds 400 rhythms");
    // This has to stop the test rather than just report: the product being equal is what keeps i /
    // kKitPresetsPerStyle below kNumKitStyles, and so inside kBankOrder.
    ASSERT_EQ (vx::kNumKitStyles * vx::kKitPresetsPerStyle, vx::kNumKitPresets);

    for (int i = 0; i < vx::kNumKitPresets; ++i)
    {
        // The quotient picks the style and the remainder the place within it. With twenty to a
        // style, index 242 gives 242 / 20 = 12, Latin, and 242 % 20 = 2, "Salsa Clave", which is
        // preset 243.
        const StyleNames& expected = kBankOrder[i / vx::kKitPresetsPerStyle];
        SCOPED_TRACE (label (i));
        EXPECT_STREQ (vx::kitPresets[i].style, expected.style);
        EXPECT_STREQ (vx::kitPresets[i].name, expected.names[i % vx::kKitPresetsPerStyle]);
    }
}

TEST (FactoryBank, NamesAreUniqueAndNeverTheEmptyMachine)
{
    // One set serves the whole bank, so a name may not return even under another style. The
    // comparison is exact: "Mirrorball" and "Mirror Ball" in Disco count as two names.
    std::set<std::string> seen;
    for (int i = 0; i < vx::kNumKitPresets; ++i)
    {
        const std::string name = vx::kitPresets[i].name;
        EXPECT_FALSE (name.empty()) << label (i);
        EXPECT_NE (name, "INIT") << label (i);
        // insert reports false in `second` when the name is already there, so the failure names
        // the later of the two rhythms.
        EXPECT_TRUE (seen.insert (name).second) << "duplicate name at " << label (i);
    }
}

TEST (FactoryBank, TemposAreWholeNumbersFrom63To196)
{
    for (int i = 0; i < vx::kNumKitPresets; ++i)
    {
        const float tempo = vx::kitPresets[i].tempo;
        // The cast drops the fraction, so 130 equals itself while 92.5 would be compared with 92
        // and fail.
        EXPECT_EQ (tempo, (float) (int) tempo) << label (i);
        EXPECT_GE (tempo, 63.0f) << label (i);
        EXPECT_LE (tempo, 196.0f) << label (i);
    }
}

TEST (FactoryBank, LengthAndPrescaleFollowTheStyle)
{
    for (int i = 0; i < vx::kNumKitPresets; ++i)
    {
        const vx::KitPreset& p = vx::kitPresets[i];
        const std::string style = p.style, name = p.name;
        // Sixteen steps at pre-scale 2 is the rule, and the branches below are its exceptions:
        // Jazz with 12 steps at 3, and Folk outside the four sixteens with 12 steps at 2, or at 3
        // for two of its names. A new rhythm of another length needs its exception added here.
        int length = 16, prescale = 2;
        if (style == "Jazz")
            length = 12, prescale = 3;
        else if (style == "Folk" && ! isFolkSixteen (name))
            length = 12, prescale = (name == "Celtic Jig" || name == "Sea Shanty") ? 3 : 2;

        SCOPED_TRACE (label (i));
        EXPECT_EQ (p.length, length);
        EXPECT_EQ (p.prescale, prescale);
        // The fill has a length field of its own, but in this bank it must match the basic
        // pattern's.
        EXPECT_EQ (p.fillLength, p.length);
    }
}

TEST (FactoryBank, StepsStayWithinThePatternLength)
{
    for (int i = 0; i < vx::kNumKitPresets; ++i)
    {
        const vx::KitPreset& p = vx::kitPresets[i];
        // Has a bit set for every step the pattern does not have. For length 12, 1 << 12 is
        // 0x1000, less one is 0x0FFF, and inverted 0xFFFFF000, so a hit on step 13 (bit 12) is
        // caught. The shift needs a length below 32; the test before this one holds it to 12 or
        // 16.
        const std::uint32_t beyond = ~((1u << p.length) - 1u);
        for (int r = 0; r < kRows; ++r)
        {
            EXPECT_EQ (p.rowsA[r] & beyond, 0u) << label (i) << " A row " << r;
            EXPECT_EQ (p.rowsB[r] & beyond, 0u) << label (i) << " B row " << r;
            // The fill is checked against a mask made from `length`, not `fillLength`, which is
            // enough as long as the two are equal, as the length test demands.
            EXPECT_EQ (p.rowsFill[r] & beyond, 0u) << label (i) << " fill row " << r;
        }
    }
}

TEST (FactoryBank, OverridesSetOnlyBankSoundSettingsToLegalValues)
{
    // These keys take a value from 0.1 to 1.0 with at most two decimals. Only five instruments may
    // have their level set by the bank; a level key for another falls through to the failure at
    // the end of the chain.
    const std::set<std::string> amounts = { "bd_decay", "bd_tone", "sd_snappy", "sd_tone", "oh_decay", "cy_decay",
                                            "level_BD", "level_SD", "level_CB", "level_CY", "level_CH" };
    // On/off keys, written as a bare "1" or "0" and compared as text, so "1.0" or "true" would
    // fail.
    const std::set<std::string> switches = { "bd_boom", "sw_LT", "sw_MT", "sw_HT", "sw_RS", "sw_CP" };

    int withoutOverrides = 0, switchedOff = 0;
    std::set<std::string> used;
    for (int i = 0; i < vx::kNumKitPresets; ++i)
    {
        const std::string text = vx::kitPresets[i].overrides;
        if (text.empty())
            ++withoutOverrides;
        // Made afresh for each rhythm, so it finds a key repeated within one text, whereas `used`
        // gathers keys over the whole bank.
        std::set<std::string> keysHere;
        for (const auto& [key, value] : splitOverrides (text))
        {
            SCOPED_TRACE (label (i) + " " + key + "=" + value);
            EXPECT_TRUE (keysHere.insert (key).second) << "key given twice";
            used.insert (key);
            double v = 0.0;
            if (amounts.count (key))
            {
                // ASSERT leaves the whole test at the first unreadable number, so the range checks
                // never judge the placeholder 0.0 in v. It also means later rhythms go unchecked,
                // and the closing counts are not reached, until that text is put right.
                ASSERT_TRUE (readDecimal (value, 2, v));
                EXPECT_GE (v, 0.1);
                EXPECT_LE (v, 1.0);
            }
            else if (key == "bd_tuning")
            {
                // No decimals are allowed here, so tuning moves in whole numbers from -3 to 2:
                // "-3" passes, while "1.0" is refused by its form before its range is looked at.
                ASSERT_TRUE (readDecimal (value, 0, v));
                EXPECT_GE (v, -3.0);
                EXPECT_LE (v, 2.0);
            }
            else if (switches.count (key))
            {
                // The one switch written as 0 makes a rim-shot choice explicit.
                const bool rimShotOnPurpose = key == "sw_RS" && std::string (vx::kitPresets[i].name) == "Amapiano Log";
                // The exception works both ways: every other switch must be "1", and this one must
                // be "0", so turning it to "1" fails as well.
                EXPECT_EQ (value, rimShotOnPurpose ? "0" : "1");
                switchedOff += value == "0" ? 1 : 0;
            }
            else
                ADD_FAILURE() << "not a sound setting the bank may change";
        }
    }
    // An exact count, so giving a plain rhythm its first override, or clearing another's last one,
    // fails here until the figure is changed on purpose.
    EXPECT_EQ (withoutOverrides, 78); // "Boogie Lights" gained its levels for headroom
    EXPECT_EQ (switchedOff, 1);

    // Built from the same sets that the loop accepts, so a key added to one of them is expected in
    // the bank at once.
    std::set<std::string> all = amounts;
    all.insert (switches.begin(), switches.end());
    all.insert ("bd_tuning");
    // Keys the bank may not use have already failed in the loop; what this adds is the other
    // direction, a permitted key that no rhythm sets any more.
    EXPECT_EQ (used, all) << "every bank key is used by at least one rhythm";
}

TEST (FactoryBank, EveryRhythmPlaysAndVariesAndAccentsRealNotes)
{
    for (int i = 0; i < vx::kNumKitPresets; ++i)
    {
        const vx::KitPreset& p = vx::kitPresets[i];
        SCOPED_TRACE (label (i));
        // Each of the three patterns must sound by itself, so a fill or a B left blank cannot hide
        // behind a full A.
        EXPECT_TRUE (anySounding (p.rowsA));
        EXPECT_TRUE (anySounding (p.rowsB));
        EXPECT_TRUE (anySounding (p.rowsFill));
        // B must be a variation, not A with one stray hit; the reference
        // rhythms vary by two hits at the least.
        EXPECT_GE (hitsApart (p.rowsA, p.rowsB), 2) << "B hardly differs from A";
        // Hits are counted without accents, so a fill that only moves the accents of A counts as
        // no change. A single moved hit already gives two.
        EXPECT_GE (hitsApart (p.rowsA, p.rowsFill), 2) << "the fill hardly differs from A";

        // An accent on a step where nothing sounds is a slip: it changes nothing.
        const std::uint32_t (*patterns[3])[kRows] = { &p.rowsA, &p.rowsB, &p.rowsFill };
        // The entries are pointers to whole rows arrays, which keeps the size of twelve in the
        // type and lets one loop check A, B and the fill alike.
        for (const auto* rows : patterns)
        {
            // Merges the instrument rows into one mask of the steps where at least one of them
            // plays; the accent row stays out, or it would vouch for itself.
            std::uint32_t sounding = 0;
            for (int r = 1; r < kRows; ++r)
                sounding |= (*rows)[r];
            // What is left are accents with no note under them. In Berlin Warehouse's fill BD, CP
            // and OH merge to 0xF555, whose inverse shares no bit with the accents 0x1111, so the
            // result is 0.
            EXPECT_EQ ((*rows)[kAccent] & ~sounding, 0u);
        }
    }
}

TEST (FactoryBank, ReferenceRhythmsAreExact)
{
    // A hand-kept copy of four rhythms, compared field by field, so that an edit to the bank which
    // still obeys the general rules is noticed in these.
    struct Reference
    {
        // Counted from 1, hence the - 1 wherever it indexes the bank.
        int number;
        const char* name;
        const char* style;
        float tempo;
        int prescale, length;
        // Bit 0 is step 1, so hex digits read from right to left in groups of four steps: 0x1111
        // is steps 1, 5, 9 and 13. In twelve-step rhythms the groups need not fall on the beat:
        // 0x0249 is steps 1, 4, 7 and 10.
        std::uint32_t a[kRows], b[kRows], fill[kRows];
        const char* overrides;
    };
    //                AC      BD      SD  LT      MT      HT      RS      CP      CB      CY      OH      CH
    const Reference references[] = {
        { 1, "Berlin Warehouse", "Techno", 130.0f, 2, 16,
          { 0x1111, 0x1111, 0, 0, 0, 0, 0x4080, 0x1010, 0, 0, 0, 0x4444 },
          { 0x1111, 0x9111, 0, 0, 0, 0, 0x4088, 0x1010, 0, 0, 0, 0xC444 },
          { 0x1111, 0x1111, 0, 0, 0, 0, 0, 0xF511, 0, 0, 0x4444, 0 },
          "bd_decay=0.62;bd_tone=0.35;bd_boom=1" },
        { 243, "Salsa Clave", "Latin", 180.0f, 2, 16,
          { 0, 0, 0, 0x4040, 0x0408, 0x1111, 0x1449, 0, 0x5555, 0, 0, 0 },
          { 0, 0, 0, 0x4840, 0x0408, 0x1111, 0x4914, 0, 0x5555, 0, 0, 0 },
          { 0x0101, 0x0101, 0, 0x5444, 0x2A22, 0xF111, 0, 0, 0, 0, 0, 0 },
          "sw_LT=1;sw_MT=1;sw_HT=1;sw_RS=1" },
        { 321, "Swing Ride", "Jazz", 140.0f, 3, 12,
          { 0, 0x0041, 0, 0, 0, 0, 0, 0, 0, 0x0B6D, 0, 0x0208 },
          { 0, 0x0841, 0, 0, 0, 0, 0x0400, 0, 0, 0x0B6D, 0, 0x0208 },
          { 0x0001, 0x0001, 0, 0x0A00, 0x0140, 0x0028, 0, 0, 0, 0, 0, 0 },
          "cy_decay=0.35;level_CY=0.6" },
        { 346, "Middle East 6-8", "Folk", 100.0f, 2, 12,
          { 0x0001, 0x0041, 0, 0, 0, 0x0208, 0x0820, 0, 0x0249, 0, 0, 0 },
          { 0x0001, 0x0041, 0, 0, 0, 0x0A28, 0x0820, 0, 0x0249, 0, 0, 0 },
          { 0x0001, 0x0001, 0, 0x0A00, 0x0140, 0x0028, 0, 0, 0, 0, 0, 0 },
          "sw_HT=1;level_CB=0.4" },
    };

    for (const Reference& ref : references)
    {
        const vx::KitPreset& p = vx::kitPresets[ref.number - 1];
        SCOPED_TRACE (label (ref.number - 1));
        EXPECT_STREQ (p.name, ref.name);
        EXPECT_STREQ (p.style, ref.style);
        // Comparing floats exactly is sound here, as whole numbers of this size have an exact
        // float value.
        EXPECT_EQ (p.tempo, ref.tempo);
        EXPECT_EQ (p.prescale, ref.prescale);
        EXPECT_EQ (p.length, ref.length);
        // The table has no fill length of its own, so the one length stands for both.
        EXPECT_EQ (p.fillLength, ref.length);
        // The overrides are compared as text, so a new key order or "0.60" in place of "0.6" fails
        // even though the settings would be the same.
        EXPECT_STREQ (p.overrides, ref.overrides);
        for (int r = 0; r < kRows; ++r)
        {
            EXPECT_EQ (p.rowsA[r], ref.a[r]) << "A row " << r;
            EXPECT_EQ (p.rowsB[r], ref.b[r]) << "B row " << r;
            EXPECT_EQ (p.rowsFill[r], ref.fill[r]) << "fill row " << r;
        }
    }

    // Read as steps: Berlin Warehouse A has the kick on every beat, the clap on
    // 2 and 4, the hat on the off-beats and the rim shot on steps 8 and 15.
    const vx::KitPreset& berlin = vx::kitPresets[0];
    // Turns a row into step numbers as a player counts them, bit k becoming step k + 1: 0x4080 has
    // bits 7 and 14 and gives 8 and 15. It looks at 16 bits only, which covers this rhythm's
    // length.
    auto steps = [] (std::uint32_t row) {
        std::vector<int> s;
        for (int k = 0; k < 16; ++k)
            if (row & (1u << k))
                s.push_back (k + 1);
        return s;
    };
    // Spelling the steps out in plain numbers checks the bit order itself. The hex table could not
    // show that, since it would be misread in the same way as the bank.
    EXPECT_EQ (steps (berlin.rowsA[1]), (std::vector<int> { 1, 5, 9, 13 }));
    EXPECT_EQ (steps (berlin.rowsA[7]), (std::vector<int> { 5, 13 }));
    EXPECT_EQ (steps (berlin.rowsA[11]), (std::vector<int> { 3, 7, 11, 15 }));
    EXPECT_EQ (steps (berlin.rowsA[6]), (std::vector<int> { 8, 15 }));
}
