// SPDX-License-Identifier: AGPL-3.0-or-later
// The embedded panel artwork: every picture decodes to its size and pixel format,
// the resource table names and finds them, and the panel picture puts its keys
// and lamp holes where the editor draws over them.

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstring>

#ifdef TESSARON_HAS_BINARYDATA
#include "BinaryData.h"

namespace
{
struct Expected
{
    const char* name;
    const char* file;
    const char* data;   // the array the panel reaches directly
    int size;
    int width, height;
    bool alpha;
};

const Expected expected[] = {
    { "panel_png", "panel.png", BinaryData::panel_png, BinaryData::panel_pngSize, 1536, 1024, false },
    { "ball_png", "ball.png", BinaryData::ball_png, BinaryData::ball_pngSize, 26, 26, true },
    { "prescale_png", "prescale.png", BinaryData::prescale_png, BinaryData::prescale_pngSize, 25, 47, false },
    { "tempo_ring_png", "tempo_ring.png", BinaryData::tempo_ring_png, BinaryData::tempo_ring_pngSize, 192, 192, true },
    { "button_blank_png", "button_blank.png", BinaryData::button_blank_png, BinaryData::button_blank_pngSize, 67, 68, true },
    { "button_dark_png", "button_dark.png", BinaryData::button_dark_png, BinaryData::button_dark_pngSize, 58, 58, true },
    { "prescale_cap_png", "prescale_cap.png", BinaryData::prescale_cap_png, BinaryData::prescale_cap_pngSize, 23, 24, true },
    { "orange_key_png", "orange_key.png", BinaryData::orange_key_png, BinaryData::orange_key_pngSize, 129, 83, true },
};

class Artwork : public ::testing::Test
{
protected:
    // ImageCache runs a purge timer, which wants a message manager.
    juce::ScopedJuceInitialiser_GUI juce;

    static juce::Image decode (const Expected& e) { return juce::ImageCache::getFromMemory (e.data, e.size); }
    static float luma (juce::Colour c) { return 0.3f * c.getFloatRed() + 0.59f * c.getFloatGreen() + 0.11f * c.getFloatBlue(); }
};

// The table order is the panel's: panel, ball, pre-scale, tempo ring, blank
// button, dark button, pre-scale cap, orange key.
TEST_F (Artwork, TableListsEveryResourceInOrderWithItsFileName)
{
    ASSERT_EQ (BinaryData::namedResourceListSize, 8);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_STREQ (BinaryData::namedResourceList[i], expected[i].name);
        EXPECT_STREQ (BinaryData::originalFilenames[i], expected[i].file);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (expected[i].name), expected[i].file);
    }
}

TEST_F (Artwork, NamedLookupReturnsTheArrayAndItsSize)
{
    for (auto& e : expected)
    {
        SCOPED_TRACE (e.name);
        int size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (e.name, size), e.data);
        EXPECT_EQ (size, e.size);
        EXPECT_GT (e.size, 0);
    }
}

TEST_F (Artwork, UnknownNamesGiveNullAndZeroSize)
{
    // "qBnel_png" has the same 31-multiplier hash as "panel_png": the hash alone
    // must not hand out the panel.
    const char* unknown[] = { "panel.png", "", "panel", "panel_pngx", "PANEL_PNG", "qBnel_png" };
    for (auto* name : unknown)
    {
        SCOPED_TRACE (name);
        int size = 12345;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (name), nullptr);
    }
    int size = 12345;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (nullptr), nullptr);
}

// Size and pixel format, both as the file states them (PNG header: colour type 2
// is RGB, 6 is RGBA, 8 bits) and as JUCE decodes them.
TEST_F (Artwork, EveryPictureDecodesToItsSizeAndFormat)
{
    for (auto& e : expected)
    {
        SCOPED_TRACE (e.name);
        ASSERT_GT (e.size, 33);
        auto* b = reinterpret_cast<const unsigned char*> (e.data);
        ASSERT_EQ (std::memcmp (b, "\x89PNG\r\n\x1a\n", 8), 0);
        ASSERT_EQ (std::memcmp (b + 12, "IHDR", 4), 0);
        auto be32 = [b] (int o) { return (b[o] << 24) | (b[o + 1] << 16) | (b[o + 2] << 8) | b[o + 3]; };
        EXPECT_EQ (be32 (16), e.width);
        EXPECT_EQ (be32 (20), e.height);
        EXPECT_EQ (b[24], 8);
        EXPECT_EQ (b[25], e.alpha ? 6 : 2);

        juce::MemoryInputStream in (e.data, (size_t) e.size, false);
        EXPECT_NE (dynamic_cast<juce::PNGImageFormat*> (juce::ImageFileFormat::findImageFormatForStream (in)), nullptr);

        auto img = decode (e);
        ASSERT_TRUE (img.isValid());
        EXPECT_EQ (img.getWidth(), e.width);
        EXPECT_EQ (img.getHeight(), e.height);
        EXPECT_EQ (img.hasAlphaChannel(), e.alpha);
    }
}

// The sprites are drawn over the panel at their own size, so their transparent
// parts matter: the ball stands on transparent ground, the tempo ring leaves the
// knob visible through its open centre, the key caps have rounded corners.
TEST_F (Artwork, SpritesAreTransparentWhereThePanelMustShowThrough)
{
    auto ball = decode (expected[1]);
    EXPECT_EQ (ball.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (ball.getPixelAt (13, 13).getAlpha(), 255);

    auto ring = decode (expected[3]);
    EXPECT_EQ (ring.getPixelAt (96, 96).getAlpha(), 0);            // centre: the knob
    EXPECT_EQ (ring.getPixelAt (96 + 40, 96).getAlpha(), 0);       // still open at radius 40
    EXPECT_EQ (ring.getPixelAt (96 + 85, 96).getAlpha(), 255);     // the scale band, 76 to 93
    EXPECT_EQ (ring.getPixelAt (96, 96 - 85).getAlpha(), 255);
    EXPECT_EQ (ring.getPixelAt (0, 0).getAlpha(), 0);              // outside the ring

    for (int i : { 4, 5, 6, 7 })
    {
        SCOPED_TRACE (expected[i].name);
        auto img = decode (expected[i]);
        EXPECT_EQ (img.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (img.getPixelAt (img.getWidth() / 2, img.getHeight() / 2).getAlpha(), 255);
    }
}

// Spot checks that the painted keys and lamp holes sit under the editor's
// geometry: step keys centred on these x with their lamps at y 782, the keys
// 46 wide from y 770 to 854, in red, orange, yellow and white groups of four.
TEST_F (Artwork, PanelKeysAndLampHolesLineUpWithTheStepKeyGeometry)
{
    const int stepX[16] = { 424, 480, 537, 594, 651, 708, 765, 822, 879, 935, 990, 1046, 1104, 1160, 1216, 1273 };
    auto panel = decode (expected[0]);
    ASSERT_TRUE (panel.isValid());
    for (int k = 0; k < 16; ++k)
    {
        SCOPED_TRACE (k + 1);
        const int x = stepX[k];
        auto body = panel.getPixelAt (x, 830);
        auto lamp = panel.getPixelAt (x, 782);
        EXPECT_GT (luma (body), 0.3f) << "key cap at its centre";
        EXPECT_LT (luma (lamp), 0.2f) << "dark lamp hole";
        EXPECT_GT (lamp.getFloatRed(), lamp.getFloatBlue()) << "a red lens, unlit";
        if (k < 4)
        {
            EXPECT_GT (body.getFloatRed(), 2.0f * body.getFloatGreen()) << "red group";
        }
        else if (k < 8)
        {
            EXPECT_GT (body.getFloatRed(), 1.3f * body.getFloatGreen()) << "orange group";
            EXPECT_GT (body.getFloatGreen(), 1.6f * body.getFloatBlue()) << "orange, not red";
        }
        else if (k < 12)
        {
            EXPECT_GT (body.getFloatGreen(), 1.6f * body.getFloatBlue()) << "yellow group";
            EXPECT_GT (body.getFloatGreen(), 0.6f * body.getFloatRed()) << "yellow, not orange";
        }
        else
        {
            EXPECT_GT (std::min ({ body.getFloatRed(), body.getFloatGreen(), body.getFloatBlue() }), 0.6f) << "white group";
        }
        if (k < 15)
        {
            EXPECT_LT (luma (panel.getPixelAt ((x + stepX[k + 1]) / 2, 830)), 0.12f) << "dark gap before the next key";
        }
        EXPECT_LT (luma (panel.getPixelAt (x, 765)), 0.12f) << "the key well above the cap";
    }
}
} // namespace

#else

TEST (Artwork, ResourceTableIsBuilt)
{
    FAIL() << "the BinaryData table is missing: resources/*.png were not found at configure time";
}

#endif
