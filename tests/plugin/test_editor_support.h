// SPDX-License-Identifier: AGPL-3.0-or-later
// Shared by the editor tests: a processor with a panel on it, parameter
// setters that go through the host-notifying path (so the panel's listeners
// fire as they do in a host), off-screen snapshots and pixel probes.
#pragma once

#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>
#include <memory>

// A processor to test against, with its parameters reached through the
// host-notifying path (so the panel's listeners fire as they do in a host).
struct ProcessorParameters
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<TessaronAudioProcessor> proc = std::make_unique<TessaronAudioProcessor>();

    juce::RangedAudioParameter& param (const juce::String& id)
    {
        auto* p = proc->apvts.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        return *p;
    }

    void setPlain (const juce::String& id, float value)
    {
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    void setNormalised (const juce::String& id, float value) { param (id).setValueNotifyingHost (value); }

    float rawValue (const juce::String& id) { return proc->apvts.getRawParameterValue (id)->load(); }
};

class EditorTest : public ::testing::Test, protected ProcessorParameters
{
protected:
    std::unique_ptr<TessaronPanel> panel = std::make_unique<TessaronPanel> (*proc);

    void TearDown() override
    {
        panel.reset();
        proc.reset();
    }

    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
            panel->timerCallback();
    }

    // Drops whatever flash the set-up changes left pending and any message showing.
    void settle()
    {
        panel->pendingFlash.store (0);
        panel->flashTicks = 0;
    }

    juce::Image snapshot (float scale = 1.0f)
    {
        return panel->createComponentSnapshot (panel->getLocalBounds(), true, scale);
    }

    // The pixel that covers panel point (x, y).
    static juce::Colour at (const juce::Image& image, float x, float y)
    {
        return image.getPixelAt ((int) std::floor (x), (int) std::floor (y));
    }

    static float brightness (juce::Colour c) { return c.getPerceivedBrightness(); }

    // Brightest pixel inside an area of the panel.
    static float maxBrightness (const juce::Image& image, juce::Rectangle<int> area)
    {
        float best = 0.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                best = std::max (best, brightness (image.getPixelAt (x, y)));
        return best;
    }

    // A red lamp's lens: strongly red, bright, much less blue.
    static bool looksLit (juce::Colour c)
    {
        return c.getRed() > 200 && c.getRed() > c.getBlue() + 50 && c.getGreen() > 90;
    }

    // Which of the 16 step lamps a picture shows lit, one bit per key.
    static int stepLampMask (const juce::Image& image)
    {
        int mask = 0;
        for (int k = 0; k < 16; ++k)
            if (looksLit (at (image, (float) VxGeo::stepX[k], VxGeo::stepLampY)))
                mask |= 1 << k;
        return mask;
    }

    // Writes a picture next to the test executable, under preview/.
    static juce::File writePreview (const juce::Image& image, const juce::String& name)
    {
        auto dir = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory()
                       .getChildFile ("preview");
        dir.createDirectory();
        auto file = dir.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        if (out.openedOk())
            png.writeImageToStream (image, out);
        return file;
    }
};

inline float luma (juce::Colour c)
{
    return 0.3f * c.getFloatRed() + 0.59f * c.getFloatGreen() + 0.11f * c.getFloatBlue();
}

// Edge sharpness of an area (in panel units) of a picture of `scale` device
// pixels per unit: the mean of the steepest 2 % of luminance steps between
// neighbouring device pixels. A soft edge spreads the same contrast over more
// pixels, so its steps are smaller.
inline float sharpness (const juce::Image& image, juce::Rectangle<float> units, float scale)
{
    const auto area = (units * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    std::vector<float> steps;
    for (int y = area.getY(); y + 1 < area.getBottom(); ++y)
        for (int x = area.getX(); x + 1 < area.getRight(); ++x)
        {
            const float here = luma (image.getPixelAt (x, y));
            steps.push_back (std::max (std::abs (luma (image.getPixelAt (x + 1, y)) - here),
                                       std::abs (luma (image.getPixelAt (x, y + 1)) - here)));
        }
    std::sort (steps.begin(), steps.end(), std::greater<float>());
    const size_t top = std::max<size_t> (1, steps.size() / 50);
    float sum = 0.0f;
    for (size_t i = 0; i < top; ++i)
        sum += steps[i];
    return sum / (float) top;
}

// The lettering under the product name on the title band: fine print the
// editor draws nothing over.
inline const juce::Rectangle<float> printedDetail (712.0f, 582.0f, 490.0f, 36.0f);
