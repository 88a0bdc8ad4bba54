// SPDX-License-Identifier: AGPL-3.0-or-later
// Writes tests/engine/golden_voices.h: short reference renders of the snare,
// tom/conga, rim shot/claves and clap/maracas voices at a few settings, which
// the engine tests compare against so that speed work on the voices cannot
// change their sound unnoticed.
//
// The checked-in renders were made with the plain per-sample versions of the
// voices (every coefficient evaluated exactly as the sound is described),
// before any of them was optimised; the snare, tom, clap and maracas renders
// at rates other than 48 kHz were recorded again when the noise voices began
// to scale their noise with the rate (the 48 kHz ones are the originals).
// The tom and conga renders were recorded again when their glide began to
// step the resonator's coefficients in straight lines over a third of a
// millisecond instead of working them out every sample (within -78 dB of the
// earlier renders re the signal's peak). The rim shot renders were recorded
// again when its rings, saturator and envelope began to run at four times
// the rate ahead of the output (so the saturator folds nothing back when
// tuned up, and every hit still sounds at its sample) and its output
// high-pass became trapezoidal; the claves renders are the originals. The 44.1 kHz
// maracas render was recorded again when the maracas began to make up at
// that rate for the part of their 48 kHz band the rate cannot hold, the
// 96 kHz snare render when the snares took the 48 kHz bend of their
// low-pass above 48 kHz (the snare's other renders kept: they did not change).
// Regenerate only when a voice is meant to sound different, and keep the
// recordings of the cases that are not, from the repository root:
//   g++ -std=c++17 -O2 -Isource -Itests/engine tools/gen_golden_voices.cpp source/engine/*.cpp -o /tmp/gen_golden
//   /tmp/gen_golden [SOUND...] > /tmp/golden_voices.h && mv /tmp/golden_voices.h tests/engine/
// With sound names (snare, tom, conga, rimshot, claves, clap, maracas) only
// those sounds' cases are rendered again; every other case keeps the
// recording the checked-in header holds.

#include "golden_voices.h"
#include "voice_harness.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using vxtest::Hit;
using vxtest::Sound;
using vxtest::semis;

namespace
{

// Dense start of every render, then evenly spread samples over the rest,
// then the render's last sample (16 samples after the voice has ended).
constexpr int kDense = 200;
constexpr int kSpread = 200;

std::vector<Hit> cases()
{
    //       sound           rate      pitch        gain  tuning tone  snappy idx retrig gain2
    return {
        { Sound::Snare,   48000.0,  1.0,          1.0f,  0.0f, 0.5f, 0.5f, 0, -1,  1.0f },
        { Sound::Snare,   44100.0,  semis (-3),   1.8f,  7.0f, 0.0f, 1.0f, 0, 150, 1.0f },
        { Sound::Snare,   96000.0,  1.0,          2.6f, -12.0f, 1.0f, 0.2f, 0, -1,  1.0f },
        { Sound::Tom,     48000.0,  1.0,          1.0f,  0.0f, 0.5f, 0.5f, 0, -1,  1.0f },
        { Sound::Tom,     44100.0,  semis (4),    1.8f, -5.0f, 0.5f, 0.5f, 2, 200, 1.0f },
        { Sound::Tom,     96000.0,  1.0,          1.0f, 12.0f, 0.5f, 0.5f, 1, -1,  1.0f },
        { Sound::Conga,   48000.0,  1.0,          1.0f,  9.0f, 0.5f, 0.5f, 1, -1,  1.0f },
        { Sound::Conga,   96000.0,  semis (-12),  2.6f, -24.0f, 0.5f, 0.5f, 0, 300, 1.8f },
        // Starts above the filter's upper limit and glides below it.
        { Sound::Conga,    8000.0,  semis (15),   1.0f, 24.0f, 0.5f, 0.5f, 2, -1,  1.0f },
        { Sound::RimShot, 48000.0,  1.0,          1.0f,  0.0f, 0.5f, 0.5f, 0, -1,  1.0f },
        { Sound::RimShot, 44100.0,  semis (5),    1.8f,  0.0f, 0.5f, 0.5f, 0, 120, 1.0f },
        { Sound::Claves,  48000.0,  1.0,          1.0f,  0.0f, 0.5f, 0.5f, 0, -1,  1.0f },
        { Sound::Claves,  96000.0,  semis (-7),   2.6f,  0.0f, 0.5f, 0.5f, 0, 500, 1.0f },
        { Sound::Clap,    48000.0,  1.0,          1.0f,  0.0f, 0.5f, 0.5f, 0, -1,  1.0f },
        { Sound::Clap,    44100.0,  semis (-4),   1.8f,  0.0f, 0.5f, 0.5f, 0, 700, 1.0f },
        { Sound::Maracas, 48000.0,  1.0,          1.0f,  0.0f, 0.5f, 0.5f, 0, -1,  1.0f },
        { Sound::Maracas, 44100.0,  semis (7),    2.6f,  0.0f, 0.5f, 0.5f, 0, 40,  1.0f },
    };
}

// A float literal that reads back exactly: always with a point or exponent.
std::string floatLit (double v)
{
    char buf[40];
    std::snprintf (buf, sizeof buf, "%.9g", v);
    std::string s = buf;
    if (s.find_first_of (".eEn") == std::string::npos) s += ".0";
    return s + "f";
}

const char* soundEnum (Sound s)
{
    switch (s)
    {
        case Sound::Snare: return "Snare";
        case Sound::Tom: return "Tom";
        case Sound::Conga: return "Conga";
        case Sound::RimShot: return "RimShot";
        case Sound::Claves: return "Claves";
        case Sound::Clap: return "Clap";
        case Sound::Maracas: return "Maracas";
    }
    return "Snare";
}

// The checked-in recording of a case, if the header holds one for it.
const vxgolden::Case* recordedFor (const Hit& h)
{
    for (const auto& c : vxgolden::cases)
    {
        const Hit& r = c.hit;
        if (r.sound == h.sound && r.sampleRate == h.sampleRate && r.pitch == h.pitch && r.gain == h.gain
            && r.tuning == h.tuning && r.tone == h.tone && r.snappy == h.snappy && r.index == h.index
            && r.retriggerAt == h.retriggerAt && r.retriggerGain == h.retriggerGain)
            return &c;
    }
    return nullptr;
}

} // namespace

int main (int argc, char** argv)
{
    const auto list = cases();
    std::printf ("// SPDX-License-Identifier: AGPL-3.0-or-later\n"
                 "// Generated by tools/gen_golden_voices.cpp; do not edit by hand.\n"
                 "// Reference renders of single voice hits: the first %d samples, then\n"
                 "// samples every `stride` up to `samples`.\n"
                 "#pragma once\n\n#include \"voice_harness.h\"\n\nnamespace vxgolden\n{\n\n"
                 "struct Case\n{\n    vxtest::Hit hit;\n    int samples;\n    int dense;\n    int stride;\n"
                 "    const float* values;\n    int count;\n};\n\n"
                 "// Sample index of recorded value k: the dense start, the spread samples,\n"
                 "// and last the final rendered sample, after the voice has ended.\n"
                 "inline int position (const Case& c, int k)\n{\n"
                 "    if (k == c.count - 1) return c.samples - 1;\n"
                 "    return k < c.dense ? k : c.dense + (k - c.dense) * c.stride;\n}\n\n",
                 kDense);

    std::vector<int> samples, strides, counts;
    for (size_t c = 0; c < list.size(); ++c)
    {
        const Hit& h = list[c];
        bool renderAgain = argc < 2;
        for (int a = 1; a < argc; ++a)
            renderAgain = renderAgain || std::strcmp (argv[a], vxtest::soundName (h.sound)) == 0;
        const vxgolden::Case* kept = renderAgain ? nullptr : recordedFor (h);
        std::printf ("static const float values%zu[] = {", c);
        int len, stride, count = 0;
        if (kept != nullptr)
        {
            len = kept->samples;
            stride = kept->stride;
            for (; count < kept->count; ++count)
                std::printf ("%s%s,", count % 8 == 0 ? "\n    " : " ", floatLit (kept->values[count]).c_str());
        }
        else
        {
            len = vxtest::caseLength (h) + (h.retriggerAt > 0 ? h.retriggerAt : 0) + 16;
            stride = std::max (1, (len - kDense) / kSpread);
            const auto out = vxtest::renderCase (h, len);
            std::vector<int> at;
            for (int i = 0; i < len - 1; i = i < kDense ? i + 1 : i + stride)
                at.push_back (i);
            at.push_back (len - 1);
            for (int i : at)
            {
                std::printf ("%s%s,", count % 8 == 0 ? "\n    " : " ", floatLit (out[(size_t) i]).c_str());
                ++count;
            }
        }
        std::printf ("\n};\n\n");
        samples.push_back (len);
        strides.push_back (stride);
        counts.push_back (count);
    }

    std::printf ("static const Case cases[] = {\n");
    for (size_t c = 0; c < list.size(); ++c)
    {
        const Hit& h = list[c];
        std::printf ("    { { vxtest::Sound::%s, %.17g, %.17g, %s, %s, %s, %s, %d, %d, %s },\n"
                     "      %d, %d, %d, values%zu, %d },\n",
                     soundEnum (h.sound), h.sampleRate, h.pitch, floatLit (h.gain).c_str(),
                     floatLit (h.tuning).c_str(), floatLit (h.tone).c_str(), floatLit (h.snappy).c_str(),
                     h.index, h.retriggerAt, floatLit (h.retriggerGain).c_str(), samples[c], kDense, strides[c],
                     c, counts[c]);
    }
    std::printf ("};\n\n} // namespace vxgolden\n");
    return 0;
}
