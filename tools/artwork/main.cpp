// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaron-artwork: paints the panel artwork and writes it as PNG files.
//
//   tessaron-artwork [--fonts DIR] --out DIR
//       writes the eight pictures into DIR (normally resources/), and the same
//       eight at twice the pixel size into DIR/2x
//   tessaron-artwork --preview RESOURCE_DIR OUT.png [--mock] [--no-outlines]
//       the panel with the editor's control positions outlined
//   tessaron-artwork --icons DIR
//       the application icon as DIR/<n>x<n>/apps/tessaron.png (hicolor layout)
//
// Output is a pure function of the code and the font files: no clock, no
// unseeded randomness, so two runs write identical bytes.

#include "Artwork.h"
#include "ArtGeometry.h"

#include <cstdio>
#include <functional>

namespace art
{
// Both faces are tried before the result is judged, so a directory lacking both yields two
// messages in one run. A face that fails is left null and makes the whole call return false.
bool Fonts::load (const juce::File& dir)
{
    auto get = [&] (const char* name) -> juce::Typeface::Ptr {
        juce::MemoryBlock mb;
        if (! dir.getChildFile (name).loadFileAsData (mb) || mb.getSize() == 0)
        {
            std::fprintf (stderr, "artwork: cannot read font %s\n", dir.getChildFile (name).getFullPathName().toRawUTF8());
            return nullptr;
        }
        return juce::Typeface::createSystemTypefaceFor (mb.getData(), mb.getSize());
    };
    sansBold = get ("DejaVuSans-Bold.ttf");
    serifBold = get ("DejaVuSerif-Bold.ttf");
    return sansBold != nullptr && serifBold != nullptr;
}
} // namespace art

namespace
{
// One picture of the set. The sizes are for scale 1 and main multiplies them; paint must return an
// image of exactly that product, with an alpha channel only where alpha is true, or the picture
// counts as failed.
struct Output
{
    const char* file;
    int w, h;          // at scale 1
    bool alpha;
    std::function<juce::Image (int scale)> paint;
};

// PNG colour type and size straight from the file's IHDR chunk.
bool checkPng (const juce::File& f, int w, int h, bool alpha)
{
    // 33 bytes are the 8-byte signature plus a complete IHDR chunk: length 4, type 4, data 13, CRC
    // 4. Anything shorter is refused here, which keeps the fixed offsets below in range.
    juce::MemoryBlock mb;
    if (! f.loadFileAsData (mb) || mb.getSize() < 33)
        return false;
    auto* b = static_cast<const unsigned char*> (mb.getData());
    // PNG stores integers with the high byte first: 00 00 02 00 reads as 512.
    auto be32 = [b] (int o) { return (int) ((b[o] << 24) | (b[o + 1] << 16) | (b[o + 2] << 8) | b[o + 3]); };
    const bool sig = b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G';
    const bool ihdr = b[12] == 'I' && b[13] == 'H' && b[14] == 'D' && b[15] == 'R';
    // Width sits at offset 16, height at 20, bit depth at 24 and colour type at 25, where 6 is
    // RGBA and 2 is plain RGB. A palette or greyscale file therefore fails even when its size is
    // right.
    return sig && ihdr && be32 (16) == w && be32 (20) == h && b[24] == 8 && b[25] == (alpha ? 6 : 2);
}

// The picture is encoded in memory first, so an encoding failure leaves an existing file
// untouched.
bool writePng (const juce::Image& img, const juce::File& f)
{
    juce::MemoryOutputStream mo;
    if (! juce::PNGImageFormat().writeImageToStream (img, mo))
        return false;
    f.deleteFile();
    return f.replaceWithData (mo.getData(), mo.getDataSize());
}

// A file that is absent or cannot be decoded comes back as an invalid image, not as an error. The
// preview branch tests this for panel.png alone.
juce::Image load (const juce::File& dir, const char* name)
{
    return juce::ImageFileFormat::loadFrom (dir.getChildFile (name));
}

// Returns 2 so callers can write "return usage()"; failures while doing the work return 1 instead.
int usage()
{
    std::fprintf (stderr, "usage: tessaron-artwork [--fonts DIR] --out DIR\n"
                          "       tessaron-artwork --preview RESOURCE_DIR OUT.png [--mock] [--no-outlines]\n"
                          "       tessaron-artwork --icons DIR\n");
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    // Declared first so that it is destroyed last, after the fonts and images that need JUCE
    // running.
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    // With no arguments args[0] is an empty string, since JUCE's StringArray tolerates an index
    // out of range. Neither mode matches then, and the run ends at the test for a missing --out.
    if (args[0] == "--preview")
    {
        // The two paths must come directly after --preview; the flags are looked up by name, so
        // their order does not matter.
        if (args.size() < 3)
            return usage();
        // getChildFile resolves a relative path against the working directory and takes an
        // absolute one as it stands.
        juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));
        juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (args[2]));
        auto panel = load (dir, "panel.png");
        if (! panel.isValid())
        {
            std::fprintf (stderr, "artwork: no panel.png in %s\n", dir.getFullPathName().toRawUTF8());
            return 1;
        }
        auto img = art::paintPreview (panel, load (dir, "tempo_ring.png"), load (dir, "ball.png"),
                                      load (dir, "prescale_cap.png"), load (dir, "orange_key.png"),
                                      load (dir, "button_dark.png"), ! args.contains ("--no-outlines"),
                                      args.contains ("--mock"));
        out.getParentDirectory().createDirectory();
        if (! writePng (img, out))
        {
            std::fprintf (stderr, "artwork: cannot write %s\n", out.getFullPathName().toRawUTF8());
            return 1;
        }
        std::printf ("artwork: preview written to %s\n", out.getFullPathName().toRawUTF8());
        return 0;
    }

    if (args[0] == "--icons")
    {
        if (args.size() != 2)
            return usage();
        const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));
        for (int size : { 16, 22, 24, 32, 48, 64, 128, 256, 512 })
        {
            const juce::String name (size);
            auto file = dir.getChildFile (name + "x" + name).getChildFile ("apps").getChildFile ("tessaron.png");
            file.getParentDirectory().createDirectory();
            // Each icon is read back after writing, and the first failure ends the run; icons
            // already written stay on disk.
            if (! writePng (art::paintIcon (size), file) || ! checkPng (file, size, size, true))
            {
                std::fprintf (stderr, "artwork: cannot write %s\n", file.getFullPathName().toRawUTF8());
                return 1;
            }
        }
        std::printf ("artwork: icons written to %s\n", dir.getFullPathName().toRawUTF8());
        return 0;
    }

    juce::File fontDir ("/usr/share/fonts/truetype/dejavu");
    juce::File outDir;
    // The ++i inside each branch consumes the option's value. An option given as the last word has
    // no value, fails the i + 1 test and falls through to usage. When an option is repeated, the
    // last one wins.
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--fonts" && i + 1 < args.size())
            fontDir = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (args[i] == "--out" && i + 1 < args.size())
            outDir = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else
            return usage();
    }
    if (outDir == juce::File())
        return usage();

    art::Fonts fonts;
    if (! fonts.load (fontDir))
        return 1;
    outDir.createDirectory();

    using namespace art::geo;
    // The alpha flag has to agree with what each painter passes to toImage: paintPrescale fills
    // its whole rectangle and passes false. The panel entry captures fonts by reference, so fonts
    // must outlive this table.
    const Output outputs[] = {
        { "panel.png", panelW, panelH, false, [&] (int s) { return art::paintPanel (fonts, s); } },
        { "ball.png", ballSize, ballSize, true, [] (int s) { return art::paintBall (s); } },
        { "prescale.png", prescaleW, prescaleH, false, [] (int s) { return art::paintPrescale (s); } },
        { "tempo_ring.png", tempoRingSprite, tempoRingSprite, true, [] (int s) { return art::paintTempoRing (s); } },
        { "button_blank.png", buttonBlankW, buttonBlankH, true, [] (int s) { return art::paintButtonBlank (s); } },
        { "button_dark.png", buttonDark, buttonDark, true, [] (int s) { return art::paintButtonDark (s); } },
        { "prescale_cap.png", prescaleCapW, prescaleCapH, true, [] (int s) { return art::paintPrescaleCap (s); } },
        { "orange_key.png", orangeKeyW, orangeKeyH, true, [] (int s) { return art::paintOrangeKey (s); } },
    };

    // The specified set, then the same pictures at twice the pixel size.
    int failures = 0;
    for (int scale : { 1, 2 })
    {
        auto dir = scale == 1 ? outDir : outDir.getChildFile ("2x");
        dir.createDirectory();
        for (auto& o : outputs)
        {
            const int w = o.w * scale, h = o.h * scale;
            auto img = o.paint (scale);
            auto file = dir.getChildFile (o.file);
            // The order matters: size and alpha are tested before writePng, so a wrong picture
            // never reaches the disk, and checkPng comes last because it reads the file just
            // written.
            if (img.getWidth() != w || img.getHeight() != h || img.hasAlphaChannel() != o.alpha || ! writePng (img, file)
                || ! checkPng (file, w, h, o.alpha))
            {
                std::fprintf (stderr, "artwork: %dx %s: failed to write a %dx%d %s PNG\n", scale, o.file, w, h,
                              o.alpha ? "RGBA" : "RGB");
                // A failure is counted and the loop goes on, so one run reports every bad picture;
                // the exit code turns to 1 at the end.
                ++failures;
                continue;
            }
            std::printf ("artwork: %dx %-17s %4d x %-4d %s %8lld bytes\n", scale, o.file, w, h, o.alpha ? "RGBA" : "RGB ",
                         (long long) file.getSize());
        }
    }
    return failures == 0 ? 0 : 1;
}
