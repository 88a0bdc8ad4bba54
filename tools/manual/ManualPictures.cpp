// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaron-manual-pictures: paints the pictures of the user manual from the
// real panel. Each picture puts a processor and its panel into a state (a
// preset, a dial position, a running sequencer, a message on the display),
// paints the panel off-screen exactly as the editor does, crops and scales
// it, and adds numbered callouts that the manual's text refers to.
//
//   tessaron-manual-pictures OUT_DIR
//
// Every callout names the control it points at, and the program checks it
// with the panel's own hit test: when the panel's geometry moves, the
// program fails instead of drawing a number beside nothing.
#include "editor/PluginEditor.h"

#include <cstdio>
#include <functional>
#include <vector>

namespace
{
using Kind = TessaronPanel::Hit::Kind;

struct Callout
{
    int number;
    juce::Point<float> target;   // panel units, on the control
    Kind kind;                   // what the panel's hit test must find there
    juce::Point<float> label;    // where the number sits, panel units
};

struct Picture
{
    const char* file;
    juce::Rectangle<int> area;   // panel units
    float scale;
    std::function<void (TessaronAudioProcessor&, TessaronPanel&)> setUp;
    std::vector<Callout> callouts;
};

void setPlain (TessaronAudioProcessor& proc, const juce::String& id, float value)
{
    if (auto* p = proc.apvts.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// The machine as a producer first meets it: factory rhythm 1, playing.
void playing (TessaronAudioProcessor& proc, TessaronPanel&, int step)
{
    proc.loadPreset (1);
    proc.sequencer.running.store (true);
    proc.transportRunning.store (true);
    proc.sequencer.displayStep.store (step);
}

juce::Point<float> knob (const char* name) { return TessaronPanel::knobCentre (name); }
juce::Point<float> stepKey (int key) { return { (float) VxGeo::stepX[key - 1], (float) VxGeo::stepY + 10.0f }; }

const std::vector<Picture>& pictures()
{
    static const std::vector<Picture> all = {
        // The whole panel, its areas numbered in the order the manual tours them.
        { "panel.jpg", { 0, 0, 1536, 1024 }, 0.75f,
          [] (TessaronAudioProcessor& p, TessaronPanel& panel) { playing (p, panel, 4); },
          {
              { 1, { 178, 137 }, Kind::Power, { 120, 60 } },
              { 2, knob ("mode"), Kind::Knob, { 120, 200 } },
              { 3, knob ("instr"), Kind::Knob, { 400, 190 } },
              { 4, knob ("tempo"), Kind::Knob, { 70, 470 } },
              { 5, { 556, 125 }, Kind::Screen, { 556, 40 } },
              { 6, { 896, 125 }, Kind::OutputButton, { 896, 40 } },
              { 7, knob ("CB_level"), Kind::Knob, { 1176, 264 } },
              { 8, knob ("master"), Kind::Knob, { 1460, 538 } },
              { 9, { 351, 700 }, Kind::PreScale, { 300, 620 } },
              { 10, stepKey (6), Kind::StepKey, { 708, 900 } },
              { 11, { 208, 815 }, Kind::StartStop, { 208, 900 } },
              { 12, { 1369, 815 }, Kind::Tap, { 1450, 860 } },
              { 13, knob ("shuffle"), Kind::Knob, { 1112, 40 } },
          } },

        // Left of the display: power, the three dials, tempo and tuning, variation and pre-scale.
        { "left.jpg", { 96, 84, 370, 676 }, 1.0f,
          [] (TessaronAudioProcessor& p, TessaronPanel& panel) { playing (p, panel, 4); },
          {
              { 1, { 178, 137 }, Kind::Power, { 120, 112 } },
              { 2, knob ("mode"), Kind::Knob, { 112, 240 } },
              { 3, { 182, 351 }, Kind::Clear, { 112, 372 } },
              { 4, knob ("instr"), Kind::Knob, { 410, 200 } },
              { 5, knob ("fill"), Kind::Knob, { 415, 420 } },
              { 6, knob ("tempo"), Kind::Knob, { 112, 470 } },
              { 7, { 252, 446 }, Kind::None, { 222, 416 } },
              { 8, knob ("fine"), Kind::Knob, { 420, 520 } },
              { 9, { 203, 681 }, Kind::VariationSwitch, { 112, 640 } },
              { 10, { 351, 700 }, Kind::PreScale, { 430, 650 } },
          } },

        // The display row, with a message on the status line.
        { "display.jpg", { 362, 70, 656, 100 }, 1.25f,
          [] (TessaronAudioProcessor& p, TessaronPanel& panel)
          {
              p.loadPreset (243);
              panel.flashText = "TEMPO 180.0 BPM";
              panel.flashTicks = 40;
          },
          {
              { 1, { 390, 110 }, Kind::PrevPreset, { 378, 84 } },
              { 2, { 470, 154 }, Kind::Screen, { 440, 84 } },
              { 3, { 722, 110 }, Kind::NextPreset, { 745, 84 } },
              { 4, { 817, 110 }, Kind::MidiKey, { 795, 84 } },
              { 5, { 896, 110 }, Kind::OutputButton, { 875, 84 } },
              { 6, { 975, 110 }, Kind::SyncButton, { 1000, 84 } },
          } },

        // SHUFFLE, right of the display row, on the triplet feel.
        { "shuffle.jpg", { 1036, 74, 152, 108 }, 2.0f,
          [] (TessaronAudioProcessor& p, TessaronPanel& panel)
          {
              playing (p, panel, 4);
              setPlain (p, "shuffle", 4.0f);
              panel.finishArtwork2x();   // drawn from the twice-size pictures
          },
          {
              { 1, knob ("shuffle"), Kind::Knob, { 1050, 92 } },
          } },

        // The instrument columns and MASTER VOLUME.
        { "sounds.jpg", { 420, 184, 1000, 396 }, 1.0f,
          [] (TessaronAudioProcessor& p, TessaronPanel&)
          {
              p.loadPreset (1);
              setPlain (p, "sw_HT", 1.0f);
          },
          {
              { 1, knob ("AC_level"), Kind::Knob, { 482, 262 } },
              { 2, knob ("BD_level"), Kind::Knob, { 567, 262 } },
              { 3, knob ("BD_tone"), Kind::Knob, { 500, 340 } },
              { 4, knob ("BD_decay"), Kind::Knob, { 500, 430 } },
              { 5, { 541, 516 }, Kind::Boom, { 500, 560 } },
              { 6, knob ("SD_tone"), Kind::Knob, { 660, 345 } },
              { 7, knob ("SD_snappy"), Kind::Knob, { 660, 425 } },
              { 8, knob ("MT_tuning"), Kind::Knob, { 830, 345 } },
              { 9, { 880, 434 }, Kind::Slide, { 910, 470 } },
              { 10, knob ("CB_tuning"), Kind::Knob, { 1100, 345 } },
              { 11, knob ("CY_tone"), Kind::Knob, { 1250, 345 } },
              { 12, knob ("CY_decay"), Kind::Knob, { 1250, 430 } },
              { 13, knob ("OH_decay"), Kind::Knob, { 1335, 430 } },
              { 14, knob ("master"), Kind::Knob, { 1405, 500 } },
          } },

        // The bottom row in PLAY: rhythm 1 chosen, fill-in 1, the sequencer on step 7.
        { "steps.jpg", { 130, 640, 1290, 240 }, 0.9f,
          [] (TessaronAudioProcessor& p, TessaronPanel& panel)
          {
              playing (p, panel, 6);
              panel.frameCounter = 8;   // START/STOP lit in its blink
          },
          {
              { 1, { 208, 815 }, Kind::StartStop, { 150, 870 } },
              { 2, { 351, 783 }, Kind::None, { 330, 752 } },
              { 3, stepKey (1), Kind::StepKey, { 424, 868 } },
              { 4, stepKey (13), Kind::StepKey, { 1104, 868 } },
              { 5, { (float) VxGeo::stepX[6], VxGeo::stepLampY + 9.0f }, Kind::StepKey, { 765, 742 } },
              { 6, { 1369, 815 }, Kind::Tap, { 1405, 868 } },
              { 7, { 1367, 681 }, Kind::VariationSwitch, { 1300, 660 } },
          } },

        // Writing the 1st pattern: dial on 1st, bass drum chosen, its steps lit.
        { "writing.jpg", { 96, 84, 1340, 800 }, 0.7f,
          [] (TessaronAudioProcessor& p, TessaronPanel&)
          {
              p.loadPreset (0);   // INIT: dial on 1st, bass drum selected
              auto& v = p.sequencer.versions[0];
              for (int step : { 0, 4, 8, 11, 12 })
                  v.set (1, step, true);
              p.sequencer.versionWritten[0].store (true);
          },
          {
              { 1, knob ("mode"), Kind::Knob, { 130, 200 } },
              { 2, knob ("instr"), Kind::Knob, { 420, 190 } },
              { 3, { (float) VxGeo::stepX[4], VxGeo::stepLampY + 9.0f }, Kind::StepKey, { 651, 735 } },
              { 4, { 351, 783 }, Kind::None, { 300, 740 } },
              { 5, stepKey (16), Kind::StepKey, { 1300, 858 } },
              { 6, { 1369, 815 }, Kind::Tap, { 1420, 740 } },
          } },
    };
    return all;
}

void drawCallouts (juce::Graphics& g, const Picture& pic)
{
    const float s = pic.scale;
    const auto origin = pic.area.getPosition().toFloat();
    auto toPicture = [&] (juce::Point<float> p) { return (p - origin) * s; };
    const float r = 11.0f;
    const juce::Colour orange (0xfff26a12), ink (0xff1c1510);

    for (const auto& c : pic.callouts)
    {
        const auto t = toPicture (c.target), l = toPicture (c.label);
        const auto dir = t - l;
        const float len = dir.getDistanceFromOrigin();
        if (len > r + 4.0f)
        {
            const auto from = l + dir * (r / len);
            g.setColour (juce::Colours::black.withAlpha (0.6f));
            g.drawLine ({ from, t }, 3.6f);
            g.setColour (juce::Colours::white);
            g.drawLine ({ from, t }, 1.6f);
        }
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillEllipse (t.x - 3.5f, t.y - 3.5f, 7.0f, 7.0f);
        g.setColour (juce::Colours::white);
        g.fillEllipse (t.x - 2.0f, t.y - 2.0f, 4.0f, 4.0f);

        juce::Rectangle<float> disc (l.x - r, l.y - r, 2 * r, 2 * r);
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.fillEllipse (disc.translated (0, 1.5f).expanded (1.5f));
        g.setColour (orange);
        g.fillEllipse (disc);
        g.setColour (juce::Colours::white);
        g.drawEllipse (disc.reduced (0.75f), 1.5f);
        g.setColour (ink);
        g.setFont (juce::Font (juce::FontOptions (14.0f, juce::Font::bold)));
        g.drawText (juce::String (c.number), disc, juce::Justification::centred);
    }
}

bool writeJpeg (const juce::Image& image, const juce::File& file)
{
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.88f);
    if (! jpeg.writeImageToStream (image, out))
        return false;
    return file.replaceWithData (out.getData(), out.getDataSize());
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: tessaron-manual-pictures OUT_DIR\n");
        return 2;
    }
    const auto outDir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! outDir.createDirectory())
    {
        std::fprintf (stderr, "tessaron-manual-pictures: cannot make %s\n", outDir.getFullPathName().toRawUTF8());
        return 1;
    }

    int failures = 0;
    for (const auto& pic : pictures())
    {
        // A fresh machine per picture.
        auto proc = std::make_unique<TessaronAudioProcessor>();
        auto panel = std::make_unique<TessaronPanel> (*proc);
        pic.setUp (*proc, *panel);
        panel->pendingFlash.store (0);

        for (const auto& c : pic.callouts)
            if (panel->hitTest (c.target).kind != c.kind)
            {
                std::fprintf (stderr, "tessaron-manual-pictures: %s: callout %d at %.0f, %.0f is not on the control it names\n",
                              pic.file, c.number, (double) c.target.x, (double) c.target.y);
                ++failures;
            }

        auto shot = panel->createComponentSnapshot (pic.area, true, pic.scale);
        juce::Image image (juce::Image::RGB, shot.getWidth(), shot.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            g.drawImageAt (shot, 0, 0);
            drawCallouts (g, pic);
        }
        const auto file = outDir.getChildFile (pic.file);
        if (! writeJpeg (image, file))
        {
            std::fprintf (stderr, "tessaron-manual-pictures: cannot write %s\n", file.getFullPathName().toRawUTF8());
            ++failures;
            continue;
        }
        std::printf ("%-12s %4d x %-4d %7lld bytes\n", pic.file, image.getWidth(), image.getHeight(), (long long) file.getSize());
        panel.reset();
        proc.reset();
    }
    return failures == 0 ? 0 : 1;
}
