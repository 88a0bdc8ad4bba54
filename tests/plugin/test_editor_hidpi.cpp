// SPDX-License-Identifier: AGPL-3.0-or-later
// The artwork at twice its size: the second resource table, when the panel
// decodes and draws from it, and that printed detail on the photograph stays
// as sharp at 150 % and on a display of scale factor 2 as it is at 100 %,
// where the 1x picture enlarged goes soft.
#include "test_editor_support.h"

#include <algorithm>
#include <vector>

#if TESSARON_HAS_BINARYDATA && TESSARON_HAS_BINARYDATA_2X
#include "BinaryData.h"
#include "BinaryData2x.h"

namespace
{
struct Pair
{
    const char* name;
    const char* name2x;  // the photograph is embedded at 2x as a JPEG
    const char* file2x;
    const char* data1x;
    int size1x;
    const char* data2x;
    int size2x;
};

const Pair pairs[] = {
    { "panel_png", "panel_jpg", "panel.jpg", BinaryData::panel_png, BinaryData::panel_pngSize, BinaryData2x::panel_jpg, BinaryData2x::panel_jpgSize },
    { "ball_png", "ball_png", "ball.png", BinaryData::ball_png, BinaryData::ball_pngSize, BinaryData2x::ball_png, BinaryData2x::ball_pngSize },
    { "prescale_png", "prescale_png", "prescale.png", BinaryData::prescale_png, BinaryData::prescale_pngSize, BinaryData2x::prescale_png, BinaryData2x::prescale_pngSize },
    { "tempo_ring_png", "tempo_ring_png", "tempo_ring.png", BinaryData::tempo_ring_png, BinaryData::tempo_ring_pngSize, BinaryData2x::tempo_ring_png, BinaryData2x::tempo_ring_pngSize },
    { "button_blank_png", "button_blank_png", "button_blank.png", BinaryData::button_blank_png, BinaryData::button_blank_pngSize, BinaryData2x::button_blank_png, BinaryData2x::button_blank_pngSize },
    { "button_dark_png", "button_dark_png", "button_dark.png", BinaryData::button_dark_png, BinaryData::button_dark_pngSize, BinaryData2x::button_dark_png, BinaryData2x::button_dark_pngSize },
    { "prescale_cap_png", "prescale_cap_png", "prescale_cap.png", BinaryData::prescale_cap_png, BinaryData::prescale_cap_pngSize, BinaryData2x::prescale_cap_png, BinaryData2x::prescale_cap_pngSize },
    { "orange_key_png", "orange_key_png", "orange_key.png", BinaryData::orange_key_png, BinaryData::orange_key_pngSize, BinaryData2x::orange_key_png, BinaryData2x::orange_key_pngSize },
};


class HiDpiArtwork : public EditorTest
{
protected:
    // The panel painted at `scale` device pixels per unit (zoom times the
    // display's scale factor), with the 2x set taken over when it applies.
    juce::Image paintedAt (float scale)
    {
        auto image = snapshot (scale);
        if (panel->artwork2xReady() || scale <= 1.0f)
            return image;
        panel->finishArtwork2x();
        return snapshot (scale);
    }
};
} // namespace

// The second table mirrors the first: the same eight pictures in the same
// order (the photograph as panel.jpg, the sprites under their own names), each
// exactly twice the size in the same pixel format; the specified table is
// untouched by it.
TEST_F (HiDpiArtwork, SecondTableHoldsEveryPictureAtTwiceItsSize)
{
    ASSERT_EQ (BinaryData::namedResourceListSize, 8);
    ASSERT_EQ (BinaryData2x::namedResourceListSize, 8);
    for (int i = 0; i < 8; ++i)
    {
        const auto& p = pairs[i];
        SCOPED_TRACE (p.name);
        EXPECT_STREQ (BinaryData::namedResourceList[i], p.name);
        EXPECT_STREQ (BinaryData2x::namedResourceList[i], p.name2x);
        EXPECT_STREQ (BinaryData2x::originalFilenames[i], p.file2x);

        auto one = juce::ImageFileFormat::loadFrom (p.data1x, (size_t) p.size1x);
        auto two = juce::ImageFileFormat::loadFrom (p.data2x, (size_t) p.size2x);
        ASSERT_TRUE (one.isValid());
        ASSERT_TRUE (two.isValid());
        EXPECT_EQ (two.getWidth(), 2 * one.getWidth());
        EXPECT_EQ (two.getHeight(), 2 * one.getHeight());
        EXPECT_EQ (two.hasAlphaChannel(), one.hasAlphaChannel());

        // Brought down to 1x by averaging each 2 x 2 block, it is the same
        // picture: every key, letter and lamp where the 1x one has it.
        double difference = 0.0;
        int far = 0;
        for (int y = 0; y < one.getHeight(); ++y)
            for (int x = 0; x < one.getWidth(); ++x)
            {
                float r = 0, g = 0, b = 0, a = 0;
                for (int k = 0; k < 4; ++k)
                {
                    const auto c = two.getPixelAt (2 * x + (k & 1), 2 * y + (k >> 1));
                    const float alpha = c.getFloatAlpha();
                    r += c.getFloatRed() * alpha; g += c.getFloatGreen() * alpha; b += c.getFloatBlue() * alpha; a += alpha;
                }
                const auto c = one.getPixelAt (x, y);
                const float alpha = c.getFloatAlpha();
                const float d = (std::abs (r / 4 - c.getFloatRed() * alpha) + std::abs (g / 4 - c.getFloatGreen() * alpha)
                                 + std::abs (b / 4 - c.getFloatBlue() * alpha) + std::abs (a / 4 - alpha)) / 4.0f;
                difference += d;
                far += d > 0.25f;
            }
        const double pixels = (double) one.getWidth() * one.getHeight();
        EXPECT_LT (difference / pixels, 0.02) << "mean difference per channel";
        EXPECT_LT (far, pixels * 0.002) << "pixels far from the 1x picture";
    }
}

// The twice-size photograph is embedded as a JPEG: decoded, it is the painted
// picture in resources/2x to within a level or two on average, and no more
// pixels stray far than the test above allows between the 1x picture and the
// 2x one brought down (a mean channel difference above 0.25). The sprites keep
// their PNGs, byte for byte.
TEST_F (HiDpiArtwork, EmbeddedTwiceSizePhotographIsThePaintedOneWithinALevelOrTwo)
{
    const juce::File dir = juce::File (TESSARON_SOURCE_DIR).getChildFile ("resources/2x");
    const auto painted = juce::ImageFileFormat::loadFrom (dir.getChildFile ("panel.png"));
    const auto embedded = juce::ImageFileFormat::loadFrom (BinaryData2x::panel_jpg, (size_t) BinaryData2x::panel_jpgSize);
    ASSERT_TRUE (painted.isValid());
    ASSERT_TRUE (embedded.isValid());
    ASSERT_EQ (embedded.getBounds(), painted.getBounds());
    EXPECT_FALSE (embedded.hasAlphaChannel());

    const juce::Image::BitmapData a (painted, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (embedded, juce::Image::BitmapData::readOnly);
    double levels = 0.0;
    long long stray = 0;
    int worst = 0;
    for (int y = 0; y < painted.getHeight(); ++y)
        for (int x = 0; x < painted.getWidth(); ++x)
        {
            const auto p = a.getPixelColour (x, y), q = b.getPixelColour (x, y);
            const int d[] = { std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                              std::abs (p.getBlue() - q.getBlue()) };
            levels += d[0] + d[1] + d[2];
            stray += d[0] + d[1] + d[2] > 3 * 64;
            worst = std::max ({ worst, d[0], d[1], d[2] });
        }
    const double pixels = (double) painted.getWidth() * painted.getHeight();
    EXPECT_LT (levels / (3.0 * pixels), 2.5) << "mean difference in levels per channel (worst " << worst << ")";
    EXPECT_LT ((double) stray, pixels * 0.002) << "pixels far off";
    RecordProperty ("mean_levels", juce::String (levels / (3.0 * pixels), 3).toStdString());
    RecordProperty ("worst_level", worst);
    RecordProperty ("far_pixels", (int) stray);

    for (int i = 1; i < 8; ++i)
    {
        SCOPED_TRACE (pairs[i].file2x);
        juce::MemoryBlock committed;
        ASSERT_TRUE (dir.getChildFile (pairs[i].file2x).loadFileAsData (committed));
        EXPECT_EQ (committed, juce::MemoryBlock (pairs[i].data2x, (size_t) pairs[i].size2x));
    }
}

// Nothing enlarges the panel: the 2x set is never decoded. The first enlarged
// paint starts it, and once it is in, exactly the pictures the panel draws
// are there; the blank button and the pre-scale switch, drawn nowhere, stay
// out.
TEST_F (HiDpiArtwork, DecodesTheTwiceSizeSetOnlyWhenAPaintEnlargesThePanel)
{
    snapshot (0.75f);
    snapshot (1.0f);
    EXPECT_FALSE (panel->artwork2xReady());
    for (const auto& image : panel->images2x)
        EXPECT_FALSE (image.isValid());

    paintedAt (1.5f);
    ASSERT_TRUE (panel->artwork2xReady());
    using P = TessaronPanel;
    for (auto slot : { P::panelImage, P::ballImage, P::prescaleCapImage, P::tempoRingImage, P::darkButtonImage, P::orangeKeyImage })
    {
        SCOPED_TRACE ((int) slot);
        ASSERT_TRUE (panel->images2x[(size_t) slot].isValid());
        EXPECT_EQ (panel->images2x[(size_t) slot].getWidth(), 2 * panel->images[(size_t) slot].getWidth());
    }
    EXPECT_FALSE (panel->images2x[P::blankButtonImage].isValid());
    EXPECT_FALSE (panel->images2x[P::prescaleImage].isValid());

    // A second panel finds the set in the image cache and uses it at once.
    TessaronPanel second (*proc);
    second.createComponentSnapshot (second.getLocalBounds(), true, 2.0f);
    EXPECT_TRUE (second.artwork2xReady());
}

// On a display of scale factor 2 at 100 % the photograph's device pixels are
// the 2x picture's own, copied unchanged.
TEST_F (HiDpiArtwork, OnAScale2DisplayThePhotographIsTheTwiceSizePicture)
{
    auto painted = paintedAt (2.0f);
    const auto& picture = panel->images2x[TessaronPanel::panelImage];
    ASSERT_TRUE (picture.isValid());
    const auto area = (printedDetail * 2.0f).getSmallestIntegerContainer();
    int differing = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            differing += painted.getPixelAt (x, y) != picture.getPixelAt (x, y);
    EXPECT_EQ (differing, 0);
}

// The printed lettering stays nearly as sharp at 150 % and on a scale-2
// display as at 100 % (about 0.84 and 0.92 of it: at 150 % the 2x picture is
// reduced with the renderer's bilinear filter), and clearly sharper than the
// 1x picture enlarged to the same size (about 0.55 and 0.44).
TEST_F (HiDpiArtwork, PrintedDetailIsAsSharpEnlargedAsAt100Percent)
{
    const float at100 = sharpness (paintedAt (1.0f), printedDetail, 1.0f);
    ASSERT_GT (at100, 0.2f) << "the detail has edges to measure";

    for (float scale : { 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const float drawn = sharpness (paintedAt (scale), printedDetail, scale);
        const auto enlarged1x = TessaronPanel::resampledPhoto (panel->images[TessaronPanel::panelImage], 1.0f, scale);
        const float soft = sharpness (enlarged1x, printedDetail, scale);
        EXPECT_GT (drawn, 0.8f * at100) << "1x enlarged " << soft << ", 100 % " << at100;
        EXPECT_GT (drawn, 1.3f * soft) << "100 % " << at100;
    }
}

#if JUCE_LINUX
namespace
{
// The threads of this process, and those among them that carry the decoder's name.
int threads() { return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories); }
int decodingThreads()
{
    int n = 0;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        n += task.getChildFile ("comm").loadFileAsString().trim() == "tessaron-art2x" ? 1 : 0;
    return n;
}
} // namespace

// The decoding thread goes with the last panel: closing the editors while the
// set is being decoded stops and joins it there, and none is left for the
// module's unloading to join. A later editor decodes the set afresh.
TEST_F (HiDpiArtwork, TheDecodingThreadEndsWithTheLastPanel)
{
    panel.reset();
    juce::ImageCache::releaseUnusedImages(); // nothing decoded by an earlier test in this process
    {
        // The framework's own threads (the timers') are there from the first panel on.
        TessaronPanel plain (*proc);
        plain.createComponentSnapshot (plain.getLocalBounds(), true, 1.0f);
    }
    const int before = threads();
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        {
            auto first = std::make_unique<TessaronPanel> (*proc);
            TessaronPanel second (*proc);
            first->createComponentSnapshot (first->getLocalBounds(), true, 2.0f); // starts the decoding
            ASSERT_FALSE (first->artwork2xReady());
            first.reset(); // the second panel still shares the decoding
        }
        EXPECT_EQ (threads(), before);
        EXPECT_EQ (decodingThreads(), 0);
    }

    panel = std::make_unique<TessaronPanel> (*proc);
    EXPECT_EQ (paintedAt (2.0f).getWidth(), 2 * VxGeo::panelWidth);
    EXPECT_TRUE (panel->artwork2xReady());
    EXPECT_TRUE (panel->images2x[TessaronPanel::panelImage].isValid());
    EXPECT_EQ (decodingThreads(), 0); // joined once taken over
    EXPECT_EQ (threads(), before);
}
#endif

#else

TEST (HiDpiArtwork, TwiceSizeTableIsBuilt)
{
    FAIL() << "the BinaryData2x table is missing: resources/2x/*.png were not found at configure time";
}

#endif
