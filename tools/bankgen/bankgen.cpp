// SPDX-License-Identifier: AGPL-3.0-or-later
// bankgen: turns the factory rhythm bank, written as one text file per style,
// into the constant table vx::kitPresets.
//
//   bankgen -o KitPresetsData.cpp 01-techno.txt 02-house.txt ...
//   bankgen --check KitPresetsData.cpp 01-techno.txt 02-house.txt ...
//
// The files are read in the order of their names, so the numeric prefix sets
// the style order. --check generates in memory and fails when the given file
// differs (line endings aside), which keeps the checked-in table honest.
//
// Text format (see any bank file for a full example):
//
//   # comment                      whole-line comments, blank lines ignored
//   style Techno                   once per file, before the first rhythm
//   steps 1/16                     optional file default for the step size
//
//   rhythm Berlin Warehouse        starts a rhythm; the name is the rest of the line
//   tempo 130                      whole BPM
//   steps 1/8T                     optional: 1/16T, 1/32, 1/16 or 1/8T
//   sound bd_decay=0.62 bd_boom=1  optional sound-setting overrides, in order
//          A         B         FILL  optional column header
//   BD   x... x...|x... x..x|x... xxxx   one line per instrument: basic A | basic B | fill-in
//
// In a step column "x" is a hit and "." a rest; spaces only group steps for
// the eye. Every column of a rhythm has the same number of steps, which is the
// rhythm's length. Instruments left out are silent in all three patterns.
//
// Any malformed input stops the run with "file:line: error: message" on stderr
// and leaves the output file untouched.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// These counts are enforced, not just assumed: parseFile demands 20 rhythms per file and generate
// demands 20 files, so a finished table holds 400 entries.
constexpr int kStyles = 20;
constexpr int kRhythmsPerStyle = 20;
constexpr int kInstruments = 12;

// The position here is the index into Rhythm::rows and the order in which rowsText prints the
// masks, so reordering the codes changes the meaning of the generated table. AC must stay first,
// because finishRhythm skips index 0.
const char* const kInstrumentCodes[kInstruments] = { "AC", "BD", "SD", "LT", "MT", "HT",
                                                     "RS", "CP", "CB", "CY", "OH", "CH" };

// Step sizes in the order of the machine's pre-scale choices.
const char* const kStepSizes[] = { "1/16T", "1/32", "1/16", "1/8T" };

// Selects the range check in overridesFrom: amount is 0 to 1 with at most two decimals, tuning is
// whole numbers from -24 to 24, toggle is exactly 0 or 1.
enum class Kind { amount, tuning, toggle };

struct SoundParam
{
    const char* id;
    Kind kind;
};

// Every sound setting a rhythm may override. Tempo and pre-scale have their
// own lines, so they are not among them.
const SoundParam kSoundParams[] = {
    { "level_AC", Kind::amount }, { "level_BD", Kind::amount }, { "level_SD", Kind::amount },
    { "level_LT", Kind::amount }, { "level_MT", Kind::amount }, { "level_HT", Kind::amount },
    { "level_RS", Kind::amount }, { "level_CP", Kind::amount }, { "level_CB", Kind::amount },
    { "level_CY", Kind::amount }, { "level_OH", Kind::amount }, { "level_CH", Kind::amount },
    { "bd_tone", Kind::amount },  { "bd_decay", Kind::amount }, { "sd_tone", Kind::amount },
    { "sd_snappy", Kind::amount }, { "sd_tuning", Kind::tuning }, { "bd_tuning", Kind::tuning },
    { "bd_boom", Kind::toggle },  { "cb_tuning", Kind::tuning }, { "lt_tuning", Kind::tuning },
    { "mt_tuning", Kind::tuning }, { "ht_tuning", Kind::tuning }, { "cy_tone", Kind::amount },
    { "cy_decay", Kind::amount }, { "oh_decay", Kind::amount }, { "sw_LT", Kind::toggle },
    { "sw_MT", Kind::toggle },    { "sw_HT", Kind::toggle },    { "sw_RS", Kind::toggle },
    { "sw_CP", Kind::toggle },
};

// Filled in line by line by parseFile. The starting values double as "not given yet": prescale -1
// is replaced by the file default in finishRhythm, and length 0 lets the first grid column set the
// length.
struct Rhythm
{
    std::string file;
    int line = 0;
    std::string name, style;
    int tempo = 0;
    int prescale = -1;
    int length = 0;
    // Indexed by pattern (0 basic A, 1 basic B, 2 fill-in), then by instrument. Bit 0 is the first
    // step; an instrument that is left out keeps 0 and is silent.
    std::uint32_t rows[3][kInstruments] = {};
    std::string overrides;
};

// Thrown by fail and caught in main, which prints it as "where: error: message".
struct Failure
{
    std::string where, message;
};

[[noreturn]] void fail (const std::string& file, int line, const std::string& message)
{
    throw Failure { line > 0 ? file + ":" + std::to_string (line) : file, message };
}

// Strips spaces and tabs only; parseFile has already removed a trailing carriage return. A blank
// line gives an empty string.
std::string trim (const std::string& s)
{
    const auto b = s.find_first_not_of (" \t");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of (" \t");
    return s.substr (b, e - b + 1);
}

std::vector<std::string> words (const std::string& s)
{
    std::vector<std::string> out;
    std::istringstream in (s);
    for (std::string w; in >> w;)
        out.push_back (w);
    return out;
}

// The whole text must be consumed, so "130.5" fails at the point. errno is cleared first because
// strtol sets it on overflow but never resets it. On failure value may still have been changed.
bool parseWholeNumber (const std::string& text, long& value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtol (text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// Plain decimal: optional minus, digits, optional point and digits. No
// exponents, no hex, nothing a musician would not write on a panel.
bool parseDecimal (const std::string& text, double& value, int& decimals)
{
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    const std::size_t intStart = i;
    while (i < text.size() && std::isdigit ((unsigned char) text[i]))
        ++i;
    // Digits before the point are optional, so ".5" passes, while a lone "-" has digits on neither
    // side and is refused below.
    const bool hasInt = i > intStart;
    decimals = 0;
    if (i < text.size() && text[i] == '.')
    {
        ++i;
        const std::size_t fracStart = i;
        while (i < text.size() && std::isdigit ((unsigned char) text[i]))
            ++i;
        // Counts written digits, not significant ones: "0.62" gives 2 and "12.0" gives 1, which is
        // why a tuning of 12.0 is turned down. A bare trailing point, as in "5.", is no number at
        // all.
        decimals = (int) (i - fracStart);
        if (decimals == 0)
            return false;
    }
    // Leftover characters fail here: "1e3" stops at the "e" with i at 1 of 3.
    if (i != text.size() || ! (hasInt || decimals > 0))
        return false;
    value = std::strtod (text.c_str(), nullptr);
    return true;
}

const SoundParam* findSoundParam (const std::string& id)
{
    for (const auto& p : kSoundParams)
        if (id == p.id)
            return &p;
    return nullptr;
}

int findInstrument (const std::string& code)
{
    for (int i = 0; i < kInstruments; ++i)
        if (code == kInstrumentCodes[i])
            return i;
    return -1;
}

// The index returned is the number written into the table as the pre-scale, so "1/16" becomes 2.
// The loop bound has to match the number of entries in kStepSizes.
int findStepSize (const std::string& text)
{
    for (int i = 0; i < 4; ++i)
        if (text == kStepSizes[i])
            return i;
    return -1;
}

std::string overridesFrom (const std::vector<std::string>& pairs, const std::string& file, int line)
{
    std::string joined;
    std::vector<std::string> seen;
    for (const auto& pair : pairs)
    {
        // Only the first "=" splits the word; a second one ends up in the value, which
        // parseDecimal then refuses.
        const auto eq = pair.find ('=');
        if (eq == std::string::npos)
            fail (file, line, "sound setting \"" + pair + "\" needs the form id=value");
        const std::string id = pair.substr (0, eq), text = pair.substr (eq + 1);
        const SoundParam* param = findSoundParam (id);
        if (param == nullptr)
            fail (file, line, "unknown sound setting \"" + id + "\"");
        if (std::find (seen.begin(), seen.end(), id) != seen.end())
            fail (file, line, "sound setting \"" + id + "\" is given twice");
        seen.push_back (id);

        double value = 0.0;
        int decimals = 0;
        if (! parseDecimal (text, value, decimals))
            fail (file, line, "value of " + id + " is not a number: \"" + text + "\"");
        switch (param->kind)
        {
            case Kind::amount:
                if (value < 0.0 || value > 1.0 || decimals > 2)
                    fail (file, line, id + " takes 0 to 1 with at most two decimals, not " + text);
                break;
            case Kind::tuning:
                if (decimals > 0 || value < -24.0 || value > 24.0)
                    fail (file, line, id + " takes whole semitones from -24 to 24, not " + text);
                break;
            case Kind::toggle:
                // Compares the text and not the number, so "1.0" and "00" are refused although
                // they parse.
                if (text != "0" && text != "1")
                    fail (file, line, id + " is a switch and takes 0 or 1, not " + text);
                break;
        }
        if (! joined.empty())
            joined += ';';
        joined += id + "=" + text;
    }
    return joined;
}

// One column of a grid line: steps as 'x' or '.', spaces between groups.
std::uint32_t parseSteps (const std::string& cell, int& count, const std::string& file, int line,
                          const std::string& what)
{
    // The first step goes to bit 0: "x... x..." sets bits 0 and 4, giving 0x11 with a count of 8.
    std::uint32_t bits = 0;
    count = 0;
    for (char c : cell)
    {
        if (c == ' ' || c == '\t')
            continue;
        if (c != 'x' && c != '.')
            fail (file, line, what + ": '" + std::string (1, c) + "' is not a step (use x or .)");
        // Shifting a 32-bit value by 32 or more is undefined, so later hits are not stored. The
        // count still goes on, which lets parseGridLine reject the column with its true length in
        // the message.
        if (count < 32 && c == 'x')
            bits |= 1u << count;
        ++count;
    }
    return bits;
}

// Reads one instrument line into the current rhythm. The first column of the rhythm's first line
// fixes the length, and each later column must match it exactly. The given array belongs to
// parseFile, which clears it for each new rhythm.
void parseGridLine (Rhythm& r, const std::string& text, const std::string& file, int line,
                    bool (&given)[kInstruments])
{
    const auto space = text.find_first_of (" \t");
    const std::string code = text.substr (0, space);
    const int inst = findInstrument (code);
    if (inst < 0)
        fail (file, line, "unknown instrument \"" + code
                              + "\" (use AC BD SD LT MT HT RS CP CB CY OH CH)");
    if (given[inst])
        fail (file, line, "instrument " + code + " appears twice in \"" + r.name + "\"");
    given[inst] = true;

    std::vector<std::string> cells;
    // A code with nothing after it leaves rest empty, which still yields one empty cell and so
    // fails the test for three columns.
    std::string rest = space == std::string::npos ? std::string() : text.substr (space);
    // Splits at each bar and keeps empty cells, so n bars give n + 1 cells. A line ending in a bar
    // has an empty last column, which then fails as having 0 steps.
    for (std::size_t from = 0;;)
    {
        const auto bar = rest.find ('|', from);
        cells.push_back (rest.substr (from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos)
            break;
        from = bar + 1;
    }
    if (cells.size() != 3)
        fail (file, line, code + " has " + std::to_string (cells.size())
                              + " columns; a grid line needs three: A | B | FILL");

    static const char* const columnNames[3] = { "A", "B", "FILL" };
    for (int c = 0; c < 3; ++c)
    {
        int count = 0;
        const std::string what = code + " " + columnNames[c];
        const std::uint32_t bits = parseSteps (cells[(std::size_t) c], count, file, line, what);
        if (r.length == 0)
        {
            // The limit of 16 is also what makes each mask fit the four hex digits that hex
            // prints.
            if (count < 1 || count > 16)
                fail (file, line, what + " has " + std::to_string (count)
                                      + " steps; a rhythm has 1 to 16 steps");
            r.length = count;
        }
        else if (count > r.length)
            fail (file, line, what + " has " + std::to_string (count) + " steps, beyond the rhythm's length of "
                                  + std::to_string (r.length));
        else if (count < r.length)
            fail (file, line, what + " has " + std::to_string (count) + " steps; the rhythm is "
                                  + std::to_string (r.length) + " steps long");
        r.rows[c][inst] = bits;
    }
}

// styleLine is kept so that generate can point at the style line when two files claim the same
// style.
struct StyleFile
{
    std::string path, style;
    int styleLine = 0;
    std::vector<Rhythm> rhythms;
};

// `names` maps every rhythm name seen so far, in this and earlier files, to
// where it was first given.
StyleFile parseFile (const std::string& path, std::map<std::string, std::string>& names)
{
    // Binary mode keeps carriage returns in the data on every platform; they are taken off line by
    // line below.
    std::ifstream in (path, std::ios::binary);
    if (! in)
        fail (path, 0, "cannot open file");

    StyleFile sf;
    sf.path = path;
    // Index 2 in kStepSizes is 1/16, used when neither the file nor the rhythm has a steps line.
    int defaultPrescale = 2;
    bool given[kInstruments] = {};
    bool inRhythm = false, haveTempo = false, haveSound = false, haveSteps = false;
    int lineNo = 0;

    // Closes the rhythm being read, once its last line is known: at the next rhythm line, and
    // again after the loop for the last one. Errors found here point at the line where the rhythm
    // starts, since what is missing has no line of its own.
    auto finishRhythm = [&] {
        if (! inRhythm)
            return;
        Rhythm& r = sf.rhythms.back();
        if (! haveTempo)
            fail (path, r.line, "\"" + r.name + "\" has no tempo line");
        if (r.length == 0)
            fail (path, r.line, "\"" + r.name + "\" has no instrument lines");
        bool anyA = false;
        // Starts at 1 to pass over AC: a basic A that holds nothing but accents counts as empty.
        for (int i = 1; i < kInstruments; ++i)
            anyA = anyA || r.rows[0][i] != 0;
        if (! anyA)
            fail (path, r.line, "\"" + r.name + "\": basic A plays no instrument");
        // The default can no longer change by now, because a steps line sets it only before the
        // first rhythm; after that inRhythm stays true and the line belongs to a rhythm.
        if (r.prescale < 0)
            r.prescale = defaultPrescale;
    };

    for (std::string raw; std::getline (in, raw);)
    {
        // Counted before blank and comment lines are skipped, so reported numbers match the text
        // file.
        ++lineNo;
        if (! raw.empty() && raw.back() == '\r')
            raw.pop_back();
        const std::string text = trim (raw);
        if (text.empty() || text[0] == '#')
            continue;

        const auto space = text.find_first_of (" \t");
        // The first word decides how the line is read. A "#" further along is ordinary text, so a
        // comment cannot follow a value on the same line.
        const std::string key = text.substr (0, space);
        const std::string value = space == std::string::npos ? std::string() : trim (text.substr (space));

        if (key == "style")
        {
            if (! sf.style.empty())
                fail (path, lineNo, "the style is already set to \"" + sf.style + "\"");
            if (value.empty())
                fail (path, lineNo, "style needs a name");
            sf.style = value;
            sf.styleLine = lineNo;
        }
        else if (key == "rhythm")
        {
            // The previous rhythm must be checked before the new one is pushed, because
            // finishRhythm works on rhythms.back() and on flags that are reset below.
            finishRhythm();
            if (sf.style.empty())
                fail (path, lineNo, "a rhythm before the style line");
            if (value.empty())
                fail (path, lineNo, "rhythm needs a name");
            // generate writes the name unescaped into a C++ string literal, where either character
            // would break or alter the generated code.
            if (value.find ('"') != std::string::npos || value.find ('\\') != std::string::npos)
                fail (path, lineNo, "a rhythm name may not hold quotes or backslashes");
            const auto seen = names.find (value);
            // The map is shared by all files of a run, so names must be unique across the whole
            // bank. The match is exact, and case counts.
            if (seen != names.end())
                fail (path, lineNo, "duplicate rhythm name \"" + value + "\" (first at " + seen->second + ")");
            names[value] = path + ":" + std::to_string (lineNo);
            Rhythm r;
            r.file = path;
            r.line = lineNo;
            r.name = value;
            r.style = sf.style;
            sf.rhythms.push_back (r);
            inRhythm = true;
            haveTempo = haveSound = haveSteps = false;
            std::fill (std::begin (given), std::end (given), false);
        }
        else if (key == "steps")
        {
            const int p = findStepSize (value);
            if (p < 0)
                fail (path, lineNo, "steps takes 1/16T, 1/32, 1/16 or 1/8T, not \"" + value + "\"");
            if (! inRhythm)
                defaultPrescale = p;
            else
            {
                if (haveSteps)
                    fail (path, lineNo, "a second steps line in \"" + sf.rhythms.back().name + "\"");
                haveSteps = true;
                sf.rhythms.back().prescale = p;
            }
        }
        else if (! inRhythm)
            fail (path, lineNo, "\"" + key + "\" outside a rhythm (expected style, steps or rhythm)");
        else if (key == "tempo")
        {
            long bpm = 0;
            if (haveTempo)
                fail (path, lineNo, "a second tempo line in \"" + sf.rhythms.back().name + "\"");
            if (! parseWholeNumber (value, bpm) || bpm < 20 || bpm > 200)
                fail (path, lineNo, "tempo takes whole BPM from 20 to 200, not \"" + value + "\"");
            sf.rhythms.back().tempo = (int) bpm;
            haveTempo = true;
        }
        else if (key == "sound")
        {
            if (haveSound)
                fail (path, lineNo, "a second sound line in \"" + sf.rhythms.back().name + "\"");
            haveSound = true;
            sf.rhythms.back().overrides = overridesFrom (words (value), path, lineNo);
        }
        else if (key == "A")
        {
            // A header carries no data and is only checked for its wording. Bars are dropped
            // first, so "A | B | FILL" passes as well as "A B FILL". No instrument code is a plain
            // "A", so the two kinds of line cannot clash.
            std::vector<std::string> w;
            for (const auto& t : words (text))
                if (t != "|")
                    w.push_back (t);
            if (w != std::vector<std::string> { "A", "B", "FILL" })
                fail (path, lineNo, "a column header reads A B FILL");
        }
        else
            parseGridLine (sf.rhythms.back(), text, path, lineNo, given);
    }
    // No rhythm line follows the last rhythm, so it is checked here; without this call it could
    // lack a tempo or keep the pre-scale of -1.
    finishRhythm();

    if (sf.style.empty())
        fail (path, lineNo, "no style line");
    if ((int) sf.rhythms.size() != kRhythmsPerStyle)
        fail (path, lineNo, "style \"" + sf.style + "\" has " + std::to_string (sf.rhythms.size())
                                + " rhythms; every style has " + std::to_string (kRhythmsPerStyle));
    return sf;
}

// Pads to four digits so the columns line up: 0x11 prints as 0x0011.
std::string hex (std::uint32_t v)
{
    char buf[16];
    std::snprintf (buf, sizeof buf, "0x%04X", (unsigned) v);
    return buf;
}

std::string rowsText (const std::uint32_t (&rows)[kInstruments])
{
    std::string s = "{ ";
    for (int i = 0; i < kInstruments; ++i)
        s += (i ? ", " : "") + hex (rows[i]);
    return s + " }";
}

// Accepts both kinds of slash. Sorting and the comments in the table use this short name, so the
// directory the files are passed from does not show in the output.
std::string fileName (const std::string& path)
{
    const auto slash = path.find_last_of ("/\\");
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

// Does all the work short of touching the target: sorts the paths, parses each file, checks styles
// and counts across files, then prints the table. It returns the complete text or throws, so no
// partial table can come out.
std::string generate (std::vector<std::string> paths)
{
    // Names compare character by character, so "10-x" sorts before "2-x"; prefixes need a leading
    // zero.
    std::sort (paths.begin(), paths.end(),
               [] (const std::string& a, const std::string& b) { return fileName (a) < fileName (b); });

    std::vector<StyleFile> files;
    std::map<std::string, std::string> names, styles;
    for (const auto& path : paths)
    {
        files.push_back (parseFile (path, names));
        // This reference is good only until the next push_back, which may move the vector's
        // elements.
        const StyleFile& sf = files.back();
        const auto st = styles.find (sf.style);
        if (st != styles.end())
            fail (path, sf.styleLine, "style \"" + sf.style + "\" is also the style of " + st->second);
        styles[sf.style] = path;
    }
    // Tested after parsing, so a mistake inside a file is reported ahead of a wrong number of
    // files.
    if ((int) files.size() != kStyles)
        fail ("bankgen", 0, "found " + std::to_string (files.size()) + " style files; the bank needs "
                                + std::to_string (kStyles) + ", one per style, of " + std::to_string (kRhythmsPerStyle)
                                + " rhythms each");

    std::ostringstream out;
    // This header is part of the text that --check compares, so any change to it or to the layout
    // below makes the existing table count as different until it is regenerated.
    out << "// SPDX-License-Identifier: AGPL-3.0-or-later\n"
           "// Generated by tools/bankgen from source/presets/bank/*.txt: edit the text files,\n"
           "// then build the target `bank` to rewrite this table.\n\n"
           "#include \"KitPresets.h\"\n\n"
           "namespace vx\n{\n\n"
           "const KitPreset kitPresets[kNumKitPresets] = {\n";
    // Runs on through the styles without restarting: the first rhythm of the second file is number
    // 21.
    int number = 0;
    for (const auto& sf : files)
    {
        out << "\n    // " << sf.style << " (" << fileName (sf.path) << ")\n";
        for (const auto& r : sf.rhythms)
        {
            ++number;
            // The whole tempo is printed with ".0f" appended, so 130 becomes 130.0f. The order of
            // fields here must follow the members of KitPreset, because the braces initialise them
            // by position.
            out << "    { // " << number << "\n"
                << "        \"" << r.name << "\", \"" << r.style << "\", " << r.tempo << ".0f, " << r.prescale
                << ", " << r.length << ",\n"
                << "        " << rowsText (r.rows[0]) << ",\n"
                << "        " << rowsText (r.rows[1]) << ",\n"
                << "        " << rowsText (r.rows[2]) << ",\n"
                << "        " << r.length << ", \"" << r.overrides << "\" },\n";
        }
    }
    out << "};\n\n} // namespace vx\n";
    return out.str();
}

// Carriage returns are removed so that a copy with CRLF line endings equals the freshly generated
// text. A file that cannot be opened gives an empty string and ok false.
std::string readWhole (const std::string& path, bool& ok)
{
    std::ifstream in (path, std::ios::binary);
    ok = (bool) in;
    std::string s ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    s.erase (std::remove (s.begin(), s.end(), '\r'), s.end());
    return s;
}

int usage()
{
    std::cerr << "usage: bankgen -o OUT.cpp BANK.txt...\n"
                 "       bankgen --check EXISTING.cpp BANK.txt...\n";
    return 2;
}

} // namespace

#ifndef TESSARON_BANKGEN_NO_MAIN // the fuzz target includes this file for its parser
int main (int argc, char** argv)
{
    // Needs the program name, a mode, a target and at least one bank file.
    if (argc < 4)
        return usage();
    const std::string mode = argv[1], target = argv[2];
    if (mode != "-o" && mode != "--check")
        return usage();
    const std::vector<std::string> inputs (argv + 3, argv + argc);

    std::string table;
    // The table is finished in memory before the target is opened, so a bad bank file cannot
    // damage the existing table.
    try
    {
        table = generate (inputs);
    }
    catch (const Failure& f)
    {
        std::cerr << f.where << ": error: " << f.message << "\n";
        return 1;
    }

    if (mode == "--check")
    {
        bool ok = false;
        const std::string existing = readWhole (target, ok);
        if (! ok)
        {
            std::cerr << target << ": error: cannot read the checked-in table\n";
            return 1;
        }
        // The two texts must agree in every character once carriage returns are gone, comments and
        // spacing included.
        if (existing != table)
        {
            std::cerr << target << ": error: differs from the bank text files; build the target `bank` "
                                   "to regenerate it\n";
            return 1;
        }
        std::cout << "bankgen: " << target << " matches the bank text files\n";
        return 0;
    }

    bool same = false;
    // readWhole sets same while the left side is evaluated, before && looks at it. An unchanged
    // table is not rewritten, so a build that goes by timestamps has no reason to recompile it.
    if (readWhole (target, same) == table && same)
        return 0; // leave the file and its timestamp alone
    std::ofstream out (target, std::ios::binary | std::ios::trunc);
    out << table;
    // Output is buffered, so a full disk may show only when flushed. A failed open or write leaves
    // the stream in a failed state too, and this one test catches them all.
    if (! out.flush())
    {
        std::cerr << target << ": error: cannot write\n";
        return 1;
    }
    std::cout << "bankgen: wrote " << target << "\n";
    return 0;
}
#endif
