// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaron-photo: re-encodes the twice-size panel photograph as a JPEG for
// embedding. The photograph is grain and sensor noise all over, which PNG keeps
// bit for bit at several megabytes; a JPEG at high quality stays within a level
// or two of every pixel at a fraction of that. Run at build time on the
// committed picture, so a repainted panel is embedded without further steps.
//
//   tessaron-photo [--quality Q] IN.png OUT.jpg     Q in 0..1, default 0.9
//
// OUT is rewritten only when its bytes change. The encoder is the framework's
// own libjpeg, so the output is a pure function of the input picture.

#include <juce_graphics/juce_graphics.h>

#include <cstdio>

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    float quality = 0.9f;
    if (args.size() >= 2 && args[0] == "--quality")
    {
        quality = args[1].getFloatValue();
        args.removeRange (0, 2);
    }
    if (args.size() != 2 || quality <= 0.0f || quality > 1.0f)
    {
        std::fprintf (stderr, "usage: tessaron-photo [--quality Q] IN.png OUT.jpg\n");
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto in = cwd.getChildFile (args[0]);
    const auto out = cwd.getChildFile (args[1]);

    const auto picture = juce::ImageFileFormat::loadFrom (in);
    if (! picture.isValid())
    {
        std::fprintf (stderr, "tessaron-photo: cannot read %s\n", in.getFullPathName().toRawUTF8());
        return 1;
    }
    if (picture.hasAlphaChannel())
    {
        std::fprintf (stderr, "tessaron-photo: %s has transparency, which a JPEG cannot hold\n",
                      in.getFullPathName().toRawUTF8());
        return 1;
    }

    juce::MemoryOutputStream encoded;
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (quality);
    if (! jpeg.writeImageToStream (picture, encoded))
    {
        std::fprintf (stderr, "tessaron-photo: cannot encode %s\n", in.getFullPathName().toRawUTF8());
        return 1;
    }

    juce::MemoryBlock existing;
    if (out.loadFileAsData (existing) && existing == encoded.getMemoryBlock())
        return 0;
    out.getParentDirectory().createDirectory();
    if (! out.replaceWithData (encoded.getData(), encoded.getDataSize()))
    {
        std::fprintf (stderr, "tessaron-photo: cannot write %s\n", out.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}
