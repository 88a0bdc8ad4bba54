// SPDX-License-Identifier: AGPL-3.0-or-later
// Painting the panel: the photograph, then everything that moves or lights,
// read fresh from the parameters and the sequencer on every paint. The timer
// repaints small regions, so each group is skipped when it lies outside the
// region being painted.
#include "Panel.h"
#include "PanelStyle.h"

#include <vector>

#if JUCE_LINUX
 #include <pthread.h>
#endif

namespace
{
using juce::Colour;
using juce::ColourGradient;
namespace Colours = juce::Colours;

// Whether any of `area` is to be painted. Under a zoom the renderer only
// compares against the bounds of the whole repaint region, which for the
// timer's scattered regions takes in most of the panel; the exact answer is
// whether the region clipped to the area is still non-empty.
bool needs (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto r = area.getSmallestIntegerContainer();
    // The cheap test comes first: when even the bounds miss the area, no graphics state needs to
    // be saved.
    if (! g.clipRegionIntersects (r))
        return false;
    if (std::abs (g.getInternalContext().getPhysicalPixelScaleFactor() - 1.0f) < 1.0e-4f)
        return true;
    // reduceClipRegion narrows the clip of g itself. The saved state restores it on return;
    // without that, everything painted after the test would be cut down to this area.
    juce::Graphics::ScopedSaveState saved (g);
    return g.reduceClipRegion (r);
}

inline ColourGradient vertical (Colour top, float y0, Colour bottom, float y1)
{
    return ColourGradient (top, 0.0f, y0, bottom, 0.0f, y1, false);
}

inline ColourGradient horizontal (Colour left, float x0, Colour right, float x1)
{
    return ColourGradient (left, x0, 0.0f, right, x1, 0.0f, false);
}

void strokeLine (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, float width, Colour c,
                 bool rounded = false)
{
    g.setColour (c);
    if (! rounded)
    {
        // The plain line has square ends and needs no path; the rounded ends used for the knob
        // pointers need a stroked path.
        g.drawLine ({ a, b }, width);
        return;
    }
    juce::Path p;
    p.startNewSubPath (a);
    p.lineTo (b);
    g.strokePath (p, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// The fixed parts that the backdrop holds over the photograph.
const juce::Rectangle<float> ringArea (106.0f, 424.0f, 196.0f, 196.0f);
// In direct painting these two areas decide whether the parts are redrawn at all, so they must
// enclose everything drawTempoRing and drawSoundNames put down. The ring's outer ellipse alone
// takes 186 of the 196 units.
const juce::Rectangle<float> platesArea (410.0f, 382.0f, 1010.0f, 108.0f);

void centredText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, float height, Colour c)
{
    g.setFont (TessaronPanel::panelFont (height));
    g.setColour (c);
    g.drawText (text, box, juce::Justification::centred, false);
}
} // namespace

//==============================================================================
void TessaronPanel::paint (juce::Graphics& g)
{
    // 1 to 8, the fixed parts: the photograph (a plain dark plate when the
    // build has no artwork), the tempo ring and the name plates, copied from
    // the backdrop.
    g.setOpacity (1.0f);
    // Has to come first, and not just because it lies underneath: it also sets directPaint for
    // this paint, which drawControl and drawLayer read to choose between drawing straight and
    // using their stored pictures.
    drawPhotograph (g, deviceScale (g));

    const bool power = powerOn();

    // 2 to 7: the dial labels and the knob pointers.
    drawDials (g);
    drawKnobPointers (g);

    // 9. BOOM, lit while the bass drum's boom is on.
    const bool boom = raw ("bd_boom") > 0.5f;
    // The string has to name everything the picture depends on, because drawControl reuses the
    // stored picture while it is unchanged. Here it is the pressed flag and then the lit state:
    // "01" is released and lit, "11" held and lit.
    drawControl (g, boomKey, { 490.0f, 482.0f, 102.0f, 70.0f }, juce::String ((int) boomPressed) + (boom ? "1" : "0"),
                 [this, boom] (juce::Graphics& lg)
                 {
                     drawOrangeKey (lg, { 508.0f, 500.0f, 66.0f, 32.0f }, "BOOM", boomPressed, boom ? 1.0f : 0.0f,
                                    boom ? 0.0f : 0.38f);
                 });

    // 10 to 12: sound switches, VARIATION switches, PRE-SCALE.
    juce::String switches;
    // One character for each switch in order, so moving a single switch changes the string and
    // redraws the whole group.
    for (int i = 0; i < VxGeo::numSlides; ++i)
        switches << (raw (slideParams[i]) > 0.5f ? "1" : "0");
    drawControl (g, soundSwitches, { 690.0f, 410.0f, 380.0f, 50.0f }, switches,
                 [this] (juce::Graphics& lg) { drawSlides (lg); });
    const int basicVar = juce::roundToInt (normalised ("basicVar"));
    drawControl (g, basicSwitch, { 160.0f, 660.0f, 90.0f, 45.0f }, juce::String (basicVar),
                 [this, basicVar] (juce::Graphics& lg) { drawVariationSwitch (lg, 173.0f, 237.0f, basicVar); });
    const int ifVar = juce::roundToInt (normalised ("ifVar"));
    drawControl (g, ifSwitch, { 1328.0f, 660.0f, 80.0f, 45.0f }, juce::String (ifVar),
                 [this, ifVar] (juce::Graphics& lg) { drawVariationSwitch (lg, 1341.0f, 1393.0f, ifVar); });
    // The reverse of the click: a stored 0.667 gives 2.
    const int prescale = juce::roundToInt (3.0f * normalised ("prescale"));
    drawControl (g, prescaleLever, { 328.0f, 645.0f, 80.0f, 105.0f }, juce::String (prescale),
                 [this, prescale] (juce::Graphics& lg) { drawPrescale (lg, prescale); });

    // 13. PATTERN CLEAR, lit for a moment after a click.
    const float clearGlow = juce::jmin (1.0f, (float) clearFlashTicks / 6.0f);
    // The glow stays at full strength down to 6 ticks and fades below that, 3 ticks giving 0.5.
    // Its value is part of the state, so each stage of the fade gets a new picture.
    drawControl (g, clearKey, { 97.0f, 306.0f, 170.0f, 90.0f }, juce::String ((int) clearPressed) + juce::String (clearGlow),
                 [this, clearGlow] (juce::Graphics& lg)
                 {
                     centredText (lg, "PATTERN CLEAR", { 126.0f, 309.0f, 112.0f, 18.0f }, 14.5f, caption);
                     drawOrangeKey (lg, { 137.0f, 336.0f, 90.0f, 30.0f }, "CLEAR", clearPressed, clearGlow, 0.0f);
                 });

    // 14. The main display and its row of buttons.
    const juce::Rectangle<float> screenArea (360.0f, 80.0f, 660.0f, 90.0f);
    // drawControl makes the same test, but its arguments are evaluated before the call; testing
    // here avoids building the state string when the display is not being painted.
    if (needs (g, screenArea))
        drawControl (g, mainScreen, screenArea, screenState(), [this] (juce::Graphics& lg) { drawScreen (lg); });

    // 15. The POWER key darkens when off.
    if (! power)
    {
        g.setColour (Colours::black.withAlpha (0.35f));
        g.fillRoundedRectangle (150.0f, 111.0f, 56.0f, 52.0f, 3.0f);
    }

    // 16. Step keys: the held key sinks, the lamps follow the sequencer.
    if (needs (g, { 370.0f, 760.0f, 930.0f, 105.0f }))
        for (int k = 0; k < 16; ++k)
        {
            const float x = (float) VxGeo::stepX[k];
            if (k == pressedStep)
            {
                // The shade goes down before the lamp, so a lit lamp on a held key keeps its full
                // brightness.
                g.setColour (Colours::black.withAlpha (0.25f));
                g.fillRoundedRectangle (x - 23.0f, 770.0f, 46.0f, 84.0f, 3.0f);
            }
            drawLamp (g, lampLayers[(size_t) k], x, VxGeo::stepLampY, VxGeo::stepLampRadius, power && stepLampLit (k));
        }

    // 17, 18: the 1st / 2nd PART lamps and the BASIC-VARIATION lamps.
    const int mode = juce::roundToInt (raw ("mode"));
    // Slots 0 to 15 belong to the step keys and 16 to 19 to these four. A slot cannot be shared
    // between lamps, since its layer remembers the pixel position as well as the picture.
    drawLamp (g, lampLayers[16], 351.0f, 783.0f, 5.0f, power && mode == 1);
    drawLamp (g, lampLayers[17], 351.0f, 830.0f, 5.0f, power && mode == 2);
    drawLamp (g, lampLayers[18], 180.0f, 728.0f, 6.0f, power && basicVar == 0);
    drawLamp (g, lampLayers[19], 232.0f, 728.0f, 6.0f, power && basicVar == 1);

    // 19. START/STOP blinks while the rhythm plays (16-tick period); held keys sink.
    if (power && processor.transportRunning.load() && (frameCounter & 8) != 0)
    {
        g.setColour (Colour (0x30FFB060));
        g.fillRoundedRectangle (151.0f, 781.0f, 114.0f, 68.0f, 4.0f);
    }
    if (startPressed)
    {
        g.setColour (Colours::black.withAlpha (0.28f));
        g.fillRoundedRectangle (148.0f, 778.0f, 120.0f, 74.0f, 4.0f);
    }
    if (tapPressed)
    {
        g.setColour (Colours::black.withAlpha (0.28f));
        g.fillRoundedRectangle (1339.0f, 783.0f, 60.0f, 64.0f, 4.0f);
    }

    // 20. The mini screens.
    for (int i = 0; i < 8; ++i)
    {
        const juce::Point<float> c (VxGeo::miniScreens[i][0], VxGeo::miniScreens[i][1]);
        const juce::Rectangle<float> area (c.x - 34.0f, c.y - 17.0f, 68.0f, 35.0f);
        if (! needs (g, area))
            continue;
        const auto text = miniScreenText (i);
        // The power digit leads the state because the same text looks different when the machine
        // is off. Each of the eight screens has its own slot, counted from firstMiniScreen.
        drawControl (g, (ControlPicture) (firstMiniScreen + i), area, (power ? "1" : "0") + text,
                     [this, i, c, text, power] (juce::Graphics& lg) { drawMiniScreen (lg, i, c, text, power); });
    }

    // 21. The keyboard focus, over everything.
    drawFocusRing (g);
}

//==============================================================================
void TessaronPanel::drawPhotograph (juce::Graphics& g, float scale)
{
    scaledBackdropShown = false;
    directPaint = ! frameCaches || scale <= 0.0f;
    if (directPaint)
    {
        // Drawn as the backdrop is made, here and now.
        const auto photo = artwork (panelImage, scale);
        if (! images[panelImage].isValid())
            g.fillAll (Colour (0xFF1B1917));
        else if (std::abs (scale - photo.unit) < unscaledTolerance)
        {
            // Only the part being repainted: the renderer would otherwise clip
            // the whole picture against the region first.
            const auto part = (g.getClipBounds() * (int) photo.unit).getIntersection (photo.image.getBounds());
            // The clip is in panel units and the photograph in its own pixels. With two pixels to
            // a unit, a clip of 30 by 40 at (10, 20) picks the 60 by 80 pixels at (20, 40).
            if (! part.isEmpty())
                drawDevicePixels (g, photo.image.getClippedImage (part), part.getPosition(), photo.unit);
        }
        else
        {
            // The artwork matches no whole-pixel copy at this scale, so it is resampled during the
            // paint. The saved state puts the resampling quality back for what is painted
            // afterwards.
            juce::Graphics::ScopedSaveState saved (g);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImageTransformed (photo.image, juce::AffineTransform::scale (1.0f / photo.unit));
        }
        // The backdrop normally holds these two parts; when it is bypassed they have to be drawn
        // over the photograph here.
        if (needs (g, ringArea))
            drawTempoRing (g);
        if (needs (g, platesArea))
            drawSoundNames (g);
        return;
    }

    const juce::Rectangle<float> whole (0.0f, 0.0f, (float) VxGeo::panelWidth, (float) VxGeo::panelHeight);
    const bool otherScale = backdrop.image.isValid() && std::abs (backdrop.scale - scale) > 1.0e-4f;
    if (otherScale && resizing && ! (settled && sharpPhotoReady (scale)))
    {
        // The window is being resized: a quick copy of the sharp backdrop,
        // scaled to this size, stands in until the size settles. It serves
        // every paint at this size meanwhile (the timer's small regions).
        if (! scaledBackdrop.image.isValid() || std::abs (scaledBackdrop.scale - scale) > 1.0e-4f)
        {
            const auto device = (whole * scale).getSmallestIntegerContainer();
            scaledBackdrop = { scaledCopy (backdrop.image, juce::jmax (1, device.getWidth()), juce::jmax (1, device.getHeight())),
                               scale, {} };
            // A size of its own: it settles afresh (a photograph resampled
            // for another size is of no use to it).
            ticksSinceScaledPaint = 0;
            settled = false;
        }
        // Must be drawn before directPaint is set below, because drawLayer would then just call
        // the render function, which is empty here. An empty function is enough while the layer
        // already holds its picture at this scale.
        drawLayer (g, scaledBackdrop, whole, true, {});
        scaledBackdropShown = true;
        ++scaledBackdropCount;
        // Pictures made at a passing size would be thrown away at the next.
        directPaint = true;
        return;
    }

    if (! backdrop.image.isValid() || otherScale)
        buildBackdrop (scale);
    drawLayer (g, backdrop, whole, true, {});
}

juce::Image TessaronPanel::scaledCopy (const juce::Image& source, int width, int height)
{
    // Nearest pixel, by tables of source columns and rows: a plain copy of
    // three bytes per pixel, many times quicker than the renderer's filters.
    juce::Image image (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    // Both images are read and written as raw lines, so source and destination must really be RGB
    // with three bytes per pixel; the assertion below checks that in debug builds.
    const juce::Image::BitmapData src (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (image, juce::Image::BitmapData::writeOnly);
    jassert (src.pixelFormat == juce::Image::RGB && src.pixelStride == 3 && dst.pixelStride == 3);
    std::vector<int> columns ((size_t) width);
    // Byte offsets, worked out once because they are the same for every row. Sampling at pixel
    // centres, 300 columns shrunk to 150 give (0 + 0.5) * 2 = 1 for the first, stored as offset 3.
    // The minimum guards the last column against rounding past the edge.
    for (int x = 0; x < width; ++x)
        columns[(size_t) x] = 3 * juce::jmin (src.width - 1, (int) (((double) x + 0.5) * src.width / width));
    for (int y = 0; y < height; ++y)
    {
        const auto* in = src.getLinePointer (juce::jmin (src.height - 1, (int) (((double) y + 0.5) * src.height / height)));
        auto* out = dst.getLinePointer (y);
        for (int x = 0; x < width; ++x, out += 3)
        {
            const auto* p = in + columns[(size_t) x];
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
        }
    }
    return image;
}

bool TessaronPanel::needsResampledPhoto (float scale)
{
    // False without a photograph, and false when its pixels already match the device's, as with
    // the 1x picture at scale 1 or the 2x one at scale 2; a plain copy will do then.
    return images[panelImage].isValid() && std::abs (scale - artwork (panelImage, scale).unit) >= unscaledTolerance;
}

bool TessaronPanel::sharpPhotoReady (float scale) const
{
    // The photograph has two pixels to a unit when the 2x set is loaded and the scale is above 1,
    // and one otherwise. A scale of 1.5 is thus resampled from the 2x picture and 0.75 from the
    // 1x.
    const float unit = images2x[panelImage].isValid() && scale >= 1.0f + unscaledTolerance ? 2.0f : 1.0f;
    // Ready means that buildBackdrop will not have to resample: there is no photograph, its pixels
    // fit as they are, or the decoded one was made for this scale from this same set.
    return ! images[panelImage].isValid() || std::abs (scale - unit) < unscaledTolerance
        || (decodedPhoto.isValid() && std::abs (decodedPhotoScale - scale) < 1.0e-4f && unit == decodedPhotoUnit);
}

void TessaronPanel::startSharpPhoto (float scale)
{
    // At most one job exists at a time. That also protects the assignment of photoThread below,
    // since assigning to a thread that is still joinable ends the program; takeSharpPhoto joins
    // before it lets go of the job.
    if (photoJob != nullptr || scale <= 0.0f || ! needsResampledPhoto (scale) || sharpPhotoReady (scale))
        return;
    const auto photo = artwork (panelImage, scale);
    // Owned jointly by the panel and the thread. The thread works on the job alone and does not
    // touch the panel's members, so these need no lock.
    auto job = std::make_shared<PhotoJob>();
    job->photo = photo.image;
    job->unit = photo.unit;
    job->scale = scale;
    photoJob = job;
    photoThread = std::thread ([job]
    {
       #if JUCE_LINUX
        // Linux accepts names of up to 15 characters; this one has 14.
        pthread_setname_np (pthread_self(), "tessaron-photo");
       #endif
        job->result = resampledPhoto (job->photo, job->unit, job->scale);
        // Stored last and with release order: whoever reads true with acquire order, as
        // takeSharpPhoto does, also sees the finished result.
        job->done.store (true, std::memory_order_release);
    });
}

void TessaronPanel::takeSharpPhoto()
{
    // Does not wait. With no job, or one still running, it returns at once and can be called again
    // later.
    if (photoJob == nullptr || ! photoJob->done.load (std::memory_order_acquire))
        return;
    // The flag is the last thing the thread sets, so the join is brief.
    if (photoThread.joinable())
        photoThread.join();
    // The job is taken out of the member first, because startSharpPhoto below refuses to begin
    // while photoJob is still set.
    const auto job = std::move (photoJob);
    photoJob = nullptr;
    const float wanted = scaledBackdrop.scale;
    // Taken only while it is still the photograph the size wants (the 2x set
    // may have come in, or the size moved on, meanwhile).
    if (settled && std::abs (job->scale - wanted) < 1.0e-4f && artwork (panelImage, wanted).unit == job->unit)
    {
        // Only stored here. The repaint then finds the size settled and the photograph ready, and
        // drawPhotograph goes on to build the sharp backdrop from it.
        decodedPhoto = job->result;
        decodedPhotoScale = job->scale;
        decodedPhotoUnit = job->unit;
        repaint();
    }
    else if (settled && scaledBackdrop.image.isValid())
    {
        // The size has settled but this result does not fit it, so a new job is started for the
        // wanted scale.
        startSharpPhoto (wanted);
    }
}

void TessaronPanel::finishSharpPhoto()
{
    // Waits for the work instead of looking in on it. Two rounds are needed, because taking a
    // result that no longer fits may start a second job for the present scale.
    if (photoThread.joinable())
        photoThread.join();
    takeSharpPhoto();
    if (photoThread.joinable())
        photoThread.join();
    takeSharpPhoto();
}

void TessaronPanel::buildBackdrop (float scale)
{
    // A sharp backdrop at this scale ends the resize. With resizing off, the next change of scale
    // builds directly unless the flag has been set again.
    resizing = settled = false;
    ++backdropBuildCount;
    const auto photo = artwork (panelImage, scale);
    juce::Image image;
    if (images[panelImage].isValid() && std::abs (scale - photo.unit) >= unscaledTolerance)
    {
        // Uses the thread's result when its scale and picture set both match; otherwise the
        // resampling is done here and the paint waits for it.
        if (decodedPhoto.isValid() && std::abs (decodedPhotoScale - scale) < 1.0e-4f && photo.unit == decodedPhotoUnit)
            image = decodedPhoto;
        else
            image = resampledPhoto (photo.image, photo.unit, scale);
    }
    else
    {
        const auto device = (juce::Rectangle<float> (0.0f, 0.0f, (float) VxGeo::panelWidth, (float) VxGeo::panelHeight) * scale)
                                .getSmallestIntegerContainer();
        // Same rounding as in resampledPhoto, so the backdrop has the same size whichever way it
        // was made. At least one pixel each way keeps the image valid at tiny scales.
        image = juce::Image (juce::Image::RGB, juce::jmax (1, device.getWidth()), juce::jmax (1, device.getHeight()), true,
                             juce::SoftwareImageType());
        juce::Graphics pg (image);
        if (photo.image.isValid())
            pg.drawImageAt (photo.image, 0, 0);
        else
            pg.fillAll (Colour (0xFF1B1917));
    }
    // Released whether it was used or not. If image came from it, this leaves image as the holder
    // of the pixels and the next step need not copy them.
    decodedPhoto = {};

    // The fixed parts go onto the backdrop's own pixels (a copy only when the
    // resampled photograph is still held elsewhere).
    image.duplicateIfShared();
    {
        // The context lives in a block of its own so that it is finished with the image before the
        // image is moved into the backdrop.
        juce::Graphics bg (image);
        bg.addTransform (juce::AffineTransform::scale (scale));
        // Makes whatever the two parts draw go straight into this image instead of through stored
        // layers. The setter restores the old value at the end of the block.
        const juce::ScopedValueSetter<bool> straight (directPaint, true);
        drawTempoRing (bg);
        drawSoundNames (bg);
    }
    backdrop = { std::move (image), scale, {} };
    scaledBackdrop = {};
}

void TessaronPanel::forgetControlPictures()
{
    // An empty entry has no valid image, which makes the next drawControl render it whatever its
    // state. The spare goes too, or an outdated display picture could be swapped back in.
    for (auto& c : controlLayers)
        c = {};
    screenSpare = {};
}

void TessaronPanel::dropFrameCaches()
{
    // The panel still paints correctly after this; the next paint builds again what it needs. The
    // decoded photograph is not part of it.
    backdrop = {};
    scaledBackdrop = {};
    forgetControlPictures();
    for (auto& lamp : lampLayers)
        lamp = {};
}

size_t TessaronPanel::DeviceLayer::bytes() const
{
    if (! image.isValid())
        return 0;
    // Three bytes a pixel for the opaque layers and four for those with transparency, so 100 by 50
    // pixels with alpha count 20000. Row padding is not counted.
    return (size_t) image.getWidth() * (size_t) image.getHeight() * (image.getFormat() == juce::Image::RGB ? 3u : 4u);
}

size_t TessaronPanel::frameCacheBytes() const
{
    // The decoded photograph is RGB, hence three bytes. An image that is not valid has zero width
    // and height and adds nothing.
    size_t sum = backdrop.bytes() + scaledBackdrop.bytes() + decodedPhoto.getWidth() * (size_t) decodedPhoto.getHeight() * 3u;
    for (const auto& c : controlLayers)
        sum += c.layer.bytes();
    sum += screenSpare.layer.bytes();
    for (const auto& lamp : lampLayers)
        sum += lamp.bytes();
    return sum;
}

// Keeps one finished picture per control and renders it again only for a new state, a missing
// picture or another scale. The render function may therefore be skipped on most paints and must
// not carry side effects that a paint relies on.
void TessaronPanel::drawControl (juce::Graphics& g, ControlPicture which, juce::Rectangle<float> area,
                                 const juce::String& state, const std::function<void (juce::Graphics&)>& render)
{
    if (! needs (g, area))
        return;
    if (directPaint)
    {
        render (g);
        return;
    }
    auto& control = controlLayers[(size_t) which];
    // A changed scale is not looked at here: drawLayer compares it and remakes the picture in
    // place.
    if (control.state != state || ! control.layer.image.isValid())
    {
        // The main display keeps the picture it replaces as well: while
        // nothing else changes, the cursor blinks between the two.
        if (which == mainScreen && screenSpare.state == state && screenSpare.layer.image.isValid())
        {
            // Exchanges the two, so the picture being replaced becomes the spare and the next
            // blink swaps it back without rendering.
            std::swap (control, screenSpare);
        }
        else
        {
            // Put aside before the slot is emptied. The spare before it is lost, so the display
            // remembers two pictures at most.
            if (which == mainScreen)
                screenSpare = std::move (control);
            // Emptying the slot makes its image invalid, and that is what tells drawLayer to
            // render. Setting the new state alone would leave the old picture on screen.
            control = {};
            control.state = state;
        }
    }
    // render is captured by reference, which holds because drawLayer calls the function before it
    // returns and does not keep it.
    drawLayer (g, control.layer, area, false, [this, &render] (juce::Graphics& lg)
    {
        // Everything inside is drawn straight into this one picture.
        const juce::ScopedValueSetter<bool> straight (directPaint, true);
        render (lg);
    });
}

//==============================================================================
bool TessaronPanel::stepLampLit (int key) const
{
    // Answers for one key, in order of precedence: in the writing modes the row being edited,
    // otherwise the running light, then the chosen fill, then a waiting rhythm, then the chosen
    // one. Power is not considered; paint adds that.
    const auto& seq = processor.sequencer;
    const bool playing = processor.transportRunning.load();
    const bool current = playing && key == seq.displayStep.load();
    const int mode = juce::roundToInt (raw ("mode"));

    if (mode == 1 || mode == 2)
    {
        // Writing: the lamps show the selected instrument's row of the version;
        // the running light inverts whatever it passes over.
        const auto& version = seq.versions[mode - 1];
        const int instrument = juce::jlimit (0, 11, juce::roundToInt (raw ("instr")));
        // Keys at or beyond the last step stay dark even if their bit is still set in the row:
        // with last1 at 12, keys 12 to 15 show nothing.
        const bool set = key < version.last1.load() && version.isSet (instrument, key);
        // A set step goes dark as the running light passes and an unset one lights up, so the
        // position can be seen in a full row as well as an empty one.
        return current ? ! set : set;
    }

    // In PLAY the running light comes before the selection, so a key shows it even while its own
    // lamp would be in the dark half of a blink.
    if (current)
        return true;

    // Four ticks lit and four dark, twice the rate of the START/STOP blink.
    const bool blinkOn = (frameCounter & 4) != 0;
    // The chosen fill is lit steadily, and blinks while it is armed.
    if (key >= vx::Sequencer::kFirstFill)
        return key == seq.selectedFill.load() && (! seq.fillArmed.load() || blinkOn);

    // A negative value means that no rhythm is waiting. While one is, its key blinks and the
    // rhythm still playing has no steady lamp of its own.
    const int pending = seq.pendingBasic.load();
    if (pending >= 0)
        return key == pending && blinkOn;
    return key == seq.selectedBasic.load();
}

//==============================================================================
void TessaronPanel::drawTempoRing (juce::Graphics& g)
{
    const auto& knob = VxGeo::knobs[VxGeo::tempoKnob];
    const juce::Point<float> c ((float) knob.x, (float) knob.y);

    // Two circles in one path. With even-odd filling the inner one cuts a hole, leaving a band
    // from 76 to 93 units that shades the ring without darkening the knob inside it.
    juce::Path annulus;
    annulus.addEllipse (c.x - 93.0f, c.y - 93.0f, 186.0f, 186.0f);
    annulus.addEllipse (c.x - 76.0f, c.y - 76.0f, 152.0f, 152.0f);
    annulus.setUsingNonZeroWinding (false);
    g.setColour (Colours::black.withAlpha (0.45f));
    g.fillPath (annulus);

    drawSprite (g, tempoRingImage, c.x, c.y);

    g.setColour (Colours::black.withAlpha (0.5f));
    g.drawEllipse (c.x - 76.0f, c.y - 76.0f, 152.0f, 152.0f, 1.4f);

    const Colour tick (0xD8302A24);
    // 37 ticks cut the travel into 36 parts. Every fourth is longer and thicker, which makes ten
    // of them, as many as there are numbers.
    for (int l = 0; l <= 36; ++l)
    {
        const float a = knob.angleMin + (knob.angleMax - knob.angleMin) * (float) l / 36.0f;
        const bool major = l % 4 == 0;
        strokeLine (g, polar (c, 77.0f, a), polar (c, major ? 81.5f : 79.2f, a), major ? 1.8f : 1.1f, tick);
    }

    g.setFont (panelFont (10.5f));
    for (int i = 0; i < 10; ++i)
    {
        // Ten numbers over 300 degrees, with 0 at the top: i = 3 stands at -50 degrees and reads
        // 80.
        const float a = -150.0f + 300.0f * (float) i / 9.0f;
        // The numbers stay upright and are wider than they are tall, so they are drawn in towards
        // the sides: 87.5 units from the centre at the top, 84.3 at 90 degrees.
        const float radius = 87.5f - 3.2f * std::abs (std::sin (juce::degreesToRadians (a)));
        const auto p = polar (c, radius, a);
        const juce::Rectangle<float> box (p.x - 13.0f, p.y - 7.0f, 26.0f, 14.0f);
        const juce::String number (20 + 20 * i);
        // A pale copy slightly lower goes down first and the dark number over it, which makes the
        // figures look engraved.
        g.setColour (Colours::white.withAlpha (0.35f));
        g.drawText (number, box.translated (0.0f, 0.8f), juce::Justification::centred, false);
        g.setColour (Colour (0xFF1C1814));
        g.drawText (number, box, juce::Justification::centred, false);
    }
}

void TessaronPanel::drawDials (juce::Graphics& g)
{
    // INSTRUMENT-SELECT: ticks and cream label boxes around the knob.
    const auto instrCentre = knobCentre ("instr");
    // Twelve instruments over 0 to 1. The selected index is all that changes in this picture, so
    // it serves as the whole state; the knob's position is fixed.
    const int instrSelected = juce::roundToInt (11.0f * normalised ("instr"));
    drawControl (g, instrDial, { instrCentre.x - 80.0f, instrCentre.y - 70.0f, 160.0f, 140.0f }, juce::String (instrSelected),
                 [instrCentre, instrSelected] (juce::Graphics& lg)
    {
        // The same layout gives drawKnobPointers its angle for this knob, so tick, label and
        // pointer line up.
        const auto& ring = instLayout();
        for (int i = 0; i < 12; ++i)
        {
            const bool lit = i == instrSelected;
            strokeLine (lg, polar (instrCentre, 31.0f, ring.angle[i]), polar (instrCentre, 35.5f, ring.angle[i]), 2.0f,
                        lit ? orange : tickIdle);

            const auto box = juce::Rectangle<float> (25.0f, 15.0f).withCentre (ring.centre[i]);
            lg.setColour (Colours::black.withAlpha (0.4f));
            lg.fillRoundedRectangle (box.translated (0.0f, 1.2f), 3.0f);
            lg.setColour (lit ? cream.brighter (0.15f) : cream);
            lg.fillRoundedRectangle (box, 3.0f);
            if (lit)
            {
                lg.setColour (orange);
                lg.drawRoundedRectangle (box.expanded (1.2f), 3.5f, 1.6f);
            }
            centredText (lg, instLabels[i], box, 10.5f, ink);
        }
    });

    // PATTERN WRITE: PLAY, 1st, 2nd.
    const auto modeCentre = knobCentre ("mode");
    const int modeSelected = juce::roundToInt (2.0f * normalised ("mode"));
    drawControl (g, modeDial, { modeCentre.x - 70.0f, modeCentre.y - 70.0f, 140.0f, 110.0f }, juce::String (modeSelected),
                 [modeCentre, modeSelected] (juce::Graphics& lg)
    {
        for (int j = 0; j < 3; ++j)
        {
            // -66, 0 and 66 degrees from the top for PLAY, 1st and 2nd.
            const float a = -66.0f + 66.0f * (float) j;
            const bool lit = j == modeSelected;
            strokeLine (lg, polar (modeCentre, 31.0f, a), polar (modeCentre, 35.0f, a), 2.0f, lit ? orange : tickIdle);
            // The labels sit on a slightly flattened circle, 46 units across and 44 up, since the
            // text is wider than tall. For j = 1 that is straight above the knob.
            const auto at = juce::Point<float> (modeCentre.x + 46.0f * std::sin (juce::degreesToRadians (a)),
                                                modeCentre.y - 44.0f * std::cos (juce::degreesToRadians (a)));
            centredText (lg, modeLabels[j], juce::Rectangle<float> (34.0f, 14.0f).withCentre (at), 11.5f,
                         lit ? dialLabelLit : dialLabelIdle);
        }
    });

    // AUTO FILL IN: caption, ticks and the six periods.
    const auto fillCentre = knobCentre ("fill");
    // The value comes from the parameter "autofill", while the knob's place is looked up under
    // "fill".
    const int fillSelected = juce::roundToInt (5.0f * normalised ("autofill"));
    drawControl (g, fillDial, { fillCentre.x - 70.0f, fillCentre.y - 60.0f, 140.0f, 110.0f }, juce::String (fillSelected),
                 [fillCentre, fillSelected] (juce::Graphics& lg)
    {
        centredText (lg, "FILL", { fillCentre.x - 30.0f, fillCentre.y - 57.0f, 60.0f, 16.0f }, 14.5f, caption);
        for (int j = 0; j < 6; ++j)
        {
            // Six positions 48 degrees apart, from -120 to 120.
            const float a = -120.0f + 48.0f * (float) j;
            const bool lit = j == fillSelected;
            strokeLine (lg, polar (fillCentre, 28.0f, a), polar (fillCentre, 33.0f, a), 2.0f, lit ? orange : tickIdle);
            const auto at = juce::Point<float> (fillCentre.x + 43.0f * std::sin (juce::degreesToRadians (a)),
                                                fillCentre.y - 41.0f * std::cos (juce::degreesToRadians (a)));
            centredText (lg, fillLabels[j], juce::Rectangle<float> (30.0f, 13.0f).withCentre (at), 10.5f,
                         lit ? dialLabelLit : dialLabelIdle);
        }
    });

    // SHUFFLE: ticks and the seven settings (the caption is printed).
    const auto shuffleCentre = knobCentre ("shuffle");
    // The number of settings comes from the knob table, so 7 steps give the indices 0 to 6. The
    // loop below uses the same count.
    const int shuffleSelected = juce::roundToInt ((float) (VxGeo::knobs[VxGeo::shuffleKnob].steps - 1) * normalised ("shuffle"));
    drawControl (g, shuffleDial, { shuffleCentre.x - 66.0f, shuffleCentre.y - 50.0f, 132.0f, 84.0f },
                 juce::String (shuffleSelected), [shuffleCentre, shuffleSelected] (juce::Graphics& lg)
    {
        const auto& shuffle = VxGeo::knobs[VxGeo::shuffleKnob];
        const int last = shuffle.steps - 1;
        for (int j = 0; j <= last; ++j)
        {
            // The same formula as for the pointer in drawKnobPointers, which keeps the pointer on
            // its tick at each setting.
            const float a = shuffle.angleMin + (shuffle.angleMax - shuffle.angleMin) * (float) j / (float) last;
            const bool lit = j == shuffleSelected;
            strokeLine (lg, polar (shuffleCentre, 26.0f, a), polar (shuffleCentre, 31.0f, a), 2.0f,
                        lit ? orange : tickIdle);
            const auto at = juce::Point<float> (shuffleCentre.x + 40.0f * std::sin (juce::degreesToRadians (a)),
                                                shuffleCentre.y - 38.0f * std::cos (juce::degreesToRadians (a)));
            centredText (lg, juce::String (j), juce::Rectangle<float> (18.0f, 13.0f).withCentre (at), 11.5f,
                         lit ? dialLabelLit : dialLabelIdle);
        }
    });

    // GLOBAL TUNE over the fine knob.
    const auto fine = knobCentre ("fine");
    const juce::Rectangle<float> fineCaption (fine.x - 55.0f, fine.y - 64.0f, 110.0f, 16.0f);
    // The caption does not change, so its state is constant; a missing picture or a new scale is
    // what gets it rendered.
    drawControl (g, tuneCaption, fineCaption, {}, [fineCaption] (juce::Graphics& lg)
    {
        centredText (lg, "GLOBAL TUNE", fineCaption, 13.5f, caption);
    });
}

// The pointers are drawn straight onto the panel on each paint that touches them. Most knobs turn
// continuously, so a stored picture would be out of date at almost every movement.
void TessaronPanel::drawKnobPointers (juce::Graphics& g)
{
    const auto& ring = instLayout();
    for (int i = 0; i < VxGeo::numKnobs; ++i)
    {
        const auto& k = VxGeo::knobs[i];
        const float r = (float) k.radius;
        const juce::Point<float> c ((float) k.x, (float) k.y);
        // The margin of 4 units beyond the radius takes in the rounded ends and width of the
        // stroke, 6 units at most.
        if (! needs (g, { c.x - r - 4.0f, c.y - r - 4.0f, 2.0f * r + 8.0f, 2.0f * r + 8.0f }))
            continue;
        auto* p = processor.apvts.getParameter (knobParam (i));
        if (p == nullptr)
            continue;

        const float v = p->getValue();
        // INSTRUMENT-SELECT aims exactly at its selected label.
        const float angle = i == VxGeo::instrKnob ? ring.angle[juce::jlimit (0, 11, juce::roundToInt (11.0f * v))]
                                                   : k.angleMin + (k.angleMax - k.angleMin) * v;
        switch (k.style)
        {
            case VxGeo::levelKnob:
                strokeLine (g, polar (c, 0.15f * r, angle), polar (c, 0.85f * r, angle), 2.6f, Colour (0xEEF6EFE4), true);
                break;
            case VxGeo::smallKnob:
                strokeLine (g, polar (c, 0.05f * r, angle), polar (c, 0.72f * r, angle), 2.6f, Colour (0xFF141210), true);
                break;
            default:
            {
                const bool big = r > 40.0f;
                // A wider, half-transparent black stroke under the orange one leaves a dark edge
                // of about one unit on both sides.
                strokeLine (g, polar (c, 0.35f * r, angle), polar (c, r, angle), big ? 6.0f : 5.0f, Colour (0x66000000), true);
                strokeLine (g, polar (c, 0.35f * r, angle), polar (c, r, angle), big ? 4.0f : 3.4f, orange, true);
                break;
            }
        }
    }
}

void TessaronPanel::drawSlides (juce::Graphics& g)
{
    const auto black = Colours::black;
    for (int i = 0; i < VxGeo::numSlides; ++i)
    {
        const float x = (float) VxGeo::slides[i].x;
        const bool on = raw (slideParams[i]) > 0.5f;

        // Built up from the back: a rim that catches light at the bottom, the dark recess, then
        // shade from its top and left edges. The lever is drawn last, so the order of these fills
        // matters.
        g.setGradientFill (vertical (black.withAlpha (0.65f), 418.5f, Colours::white.withAlpha (0.16f), 450.5f));
        g.fillRoundedRectangle (x - 9.0f, 418.5f, 18.0f, 32.0f, 3.5f);
        const juce::Rectangle<float> inner (x - 7.0f, 420.5f, 14.0f, 28.0f);
        g.setGradientFill (vertical (Colour (0xFF000000), 420.5f, Colour (0xFF1D1A17), 448.5f));
        g.fillRoundedRectangle (inner, 2.5f);
        g.setGradientFill (vertical (black.withAlpha (0.85f), 420.5f, black.withAlpha (0.0f), 428.5f));
        g.fillRoundedRectangle (inner, 2.5f);
        g.setGradientFill (horizontal (black.withAlpha (0.5f), x - 7.0f, black.withAlpha (0.0f), x - 3.0f));
        g.fillRoundedRectangle (inner, 2.5f);

        // The lever: up for the second sound, its shadow on the side away from the travel.
        const float t = on ? 422.0f : 436.0f;
        // t is the top of an 11-unit lever: 422 to 433 when up, 436 to 447 when down, both inside
        // the recess from 420.5 to 448.5.
        g.setColour (black.withAlpha (0.75f));
        g.fillRoundedRectangle (x - 6.0f, on ? t + 2.0f : t - 2.0f, 12.0f, 12.0f, 1.5f);
        g.setGradientFill (vertical (Colour (0xFF4D4A46), t, Colour (0xFF1A1917), t + 11.0f));
        g.fillRoundedRectangle (x - 5.5f, t, 11.0f, 11.0f, 1.5f);
        // Three grooves across the lever, each a dark line with a fainter light one 0.9 below it.
        for (int k = 0; k < 3; ++k)
        {
            const float y = t + 2.6f + 2.7f * (float) k;
            strokeLine (g, { x - 4.0f, y }, { x + 4.0f, y }, 0.9f, Colour (0xCC000000));
            strokeLine (g, { x - 4.0f, y + 0.9f }, { x + 4.0f, y + 0.9f }, 0.6f, Colour (0x50C8C0B4));
        }
        strokeLine (g, { x - 4.5f, t + 0.6f }, { x + 4.5f, t + 0.6f }, 0.7f, Colours::white.withAlpha (0.18f));
    }
}

void TessaronPanel::drawVariationSwitch (juce::Graphics& g, float x0, float x1, int position)
{
    const float w = x1 - x0;
    g.setGradientFill (vertical (Colour (0xFF050403), 669.0f, Colour (0xFF2C2620), 694.0f));
    g.fillRoundedRectangle (x0, 669.0f, w, 25.0f, 12.5f);
    g.setColour (Colours::white.withAlpha (0.18f));
    g.drawRoundedRectangle (x0 - 0.5f, 668.5f, w + 1.0f, 26.0f, 13.0f, 1.0f);

    // The ball is 12.5 units from either end. For the switch from 173 to 237 that is x = 185.5 or
    // 224.5, the two places mouseDown measures a click against, so moving the switch means
    // changing both.
    const float ballX = x0 + 12.5f + (float) juce::jlimit (0, 1, position) * (w - 25.0f);
    g.setColour (Colours::black.withAlpha (0.35f));
    g.fillEllipse (ballX - 12.0f, 671.5f, 26.0f, 26.0f);
    drawSprite (g, ballImage, ballX, 681.5f);
}

void TessaronPanel::drawPrescale (juce::Graphics& g, int position)
{
    const auto black = Colours::black;
    const Colour metal (0xFFCFC2A8);
    // Clamped because the position indexes the lever table when the cap is placed.
    position = juce::jlimit (0, 3, position);

    // The plate.
    g.setColour (black.withAlpha (0.55f));
    g.fillRoundedRectangle (332.0f, 659.5f, 38.0f, 85.0f, 4.0f);
    g.setGradientFill (vertical (Colour (0xFF3B3935), 659.0f, Colour (0xFF1B1A18), 742.0f));
    g.fillRoundedRectangle (333.0f, 659.0f, 36.0f, 83.0f, 3.5f);
    strokeLine (g, { 336.0f, 659.7f }, { 366.0f, 659.7f }, 1.0f, Colours::white.withAlpha (0.16f));
    g.setColour (metal.withAlpha (0.75f));
    g.drawRoundedRectangle (335.2f, 661.2f, 31.6f, 78.6f, 2.5f, 1.0f);

    // Position ticks, and leaders out to the printed rows of note pictures.
    for (int i = 0; i < 4; ++i)
    {
        const float y = (float) VxGeo::prescale_lever[i];
        strokeLine (g, { 337.5f, y }, { 342.0f, y }, 1.8f, metal);

        // Leads from a lever stop over to its printed row, which lies at another height. The path
        // is stroked twice, dark and wide and then light and narrow, to give it an outline.
        juce::Path leader;
        leader.startNewSubPath (359.0f, y);
        leader.lineTo (372.0f, y);
        leader.lineTo (391.0f, (float) VxGeo::prescale_rows[i]);
        leader.lineTo (402.0f, (float) VxGeo::prescale_rows[i]);
        g.setColour (black.withAlpha (0.5f));
        g.strokePath (leader, juce::PathStrokeType (2.6f));
        g.setColour (Colour (0xFFD8CDB8));
        g.strokePath (leader, juce::PathStrokeType (1.6f));
    }

    // The slot.
    g.setGradientFill (vertical (black.withAlpha (0.7f), 662.5f, Colours::white.withAlpha (0.22f), 740.5f));
    g.fillRoundedRectangle (343.5f, 662.5f, 15.0f, 78.0f, 4.5f);
    const juce::Rectangle<float> slot (345.0f, 664.0f, 12.0f, 75.0f);
    g.setGradientFill (vertical (Colour (0xFF000000), 664.0f, Colour (0xFF2E2B28), 739.0f));
    g.fillRoundedRectangle (slot, 4.0f);
    g.setGradientFill (vertical (black.withAlpha (0.85f), 664.0f, black.withAlpha (0.0f), 673.0f));
    g.fillRoundedRectangle (slot, 4.0f);

    // The cap, stretched a little wider than the sprite.
    const auto capArt = artwork (prescaleCapImage, g);
    const auto& cap = capArt.image;
    const float capW = cap.isValid() ? 1.12f * capArt.width() : 0.0f;
    const float capH = cap.isValid() ? capArt.height() : 0.0f;
    const auto r = juce::Rectangle<float> (capW, capH).withCentre ({ 351.0f, (float) VxGeo::prescale_lever[position] });
    g.setColour (black.withAlpha (0.6f));
    g.fillRoundedRectangle (r.getX() - 0.5f, r.getY() + 1.5f, r.getWidth() + 2.0f, r.getHeight() + 2.0f, 3.0f);
    g.setColour (black.withAlpha (0.35f));
    g.fillRoundedRectangle (r.getX() + 2.0f, r.getY() + 5.0f, r.getWidth() - 4.0f, r.getHeight(), 3.0f);
    // The translucent colour set for the shadow would also apply to the image and let the slot
    // show through the cap.
    g.setOpacity (1.0f);
    if (cap.isValid())
        g.drawImageTransformed (cap, juce::AffineTransform::scale (capW / (float) cap.getWidth(), capH / (float) cap.getHeight())
                                         .translated (r.getX(), r.getY()));
    g.setColour (black.withAlpha (0.5f));
    g.drawRoundedRectangle (r.getX() - 0.5f, r.getY() - 0.5f, r.getWidth() + 1.0f, r.getHeight() + 1.0f, 2.5f, 0.8f);
}

void TessaronPanel::drawLayer (juce::Graphics& g, DeviceLayer& layer, juce::Rectangle<float> area, bool opaque,
                               const std::function<void (juce::Graphics&)>& render)
{
    // Nothing is stored in this mode: the caller's function paints onto g, and the layer keeps
    // whatever it held.
    if (directPaint)
    {
        if (render)
            render (g);
        return;
    }
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (scale <= 0.0f)
        return;

    // The picture is made once and then copied until the scale changes. A changed content is not
    // noticed here, so the caller has to empty the layer for that, as drawControl does.
    if (! layer.image.isValid() || std::abs (layer.scale - scale) > 1.0e-4f)
    {
        // Aligned to whole device pixels, so drawing it back needs no resampling.
        const auto device = (area * scale).getSmallestIntegerContainer();
        // The area is widened to whole pixels. At 150 % an area from x = 97 to 267 covers 145.5 to
        // 400.5, so the layer starts at pixel 145 and is 256 wide.
        layer.scale = scale;
        layer.origin = device.getPosition();
        layer.image = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, juce::jmax (1, device.getWidth()), juce::jmax (1, device.getHeight()),
                                   true, juce::SoftwareImageType());
        juce::Graphics lg (layer.image);
        // Scales first and then shifts by the origin in pixels, so the render function can go on
        // using panel coordinates although the image holds only its own area.
        lg.addTransform (juce::AffineTransform::scale (scale).translated ((float) -layer.origin.x, (float) -layer.origin.y));
        render (lg);
    }

    // Only the part being repainted (see the photograph in paint).
    const juce::Rectangle<int> bounds (layer.origin.x, layer.origin.y, layer.image.getWidth(), layer.image.getHeight());
    // One pixel is added all round so that rounding the clip cannot leave a seam at its edge; the
    // intersection keeps the result inside the image.
    const auto part = (g.getClipBounds().toFloat() * scale).getSmallestIntegerContainer().expanded (1)
                          .getIntersection (bounds);
    if (part.isEmpty())
        return;
    // A clipped image refers to the same pixels without copying them. The part is counted from the
    // panel's corner, so the origin is taken off to find it in the layer.
    drawDevicePixels (g, layer.image.getClippedImage (part - layer.origin), part.getPosition(), scale);
}

void TessaronPanel::drawLamp (juce::Graphics& g, DeviceLayer& layer, float x, float y, float radius, bool on)
{
    // A lit lamp never changes: drawn once per zoom into its own layer, it is
    // a copy on every tick of the running light.
    if (! on)
        return;
    // The glow reaches beyond the lamp and has to fit into the layer: a radius of 5 gives 17 units
    // each way, 6 gives 20.2.
    const float halo = 3.2f * radius + 1.0f;
    const juce::Rectangle<float> area (x - halo, y - halo, 2.0f * halo, 2.0f * halo);
    if (needs (g, area))
        drawLayer (g, layer, area, false, [x, y, radius] (juce::Graphics& lg) { drawLed (lg, x, y, radius, true); });
}

// Called on the photograph thread as well as from buildBackdrop, so it may use nothing but its
// arguments and fixed values.
juce::Image TessaronPanel::resampledPhoto (const juce::Image& photo, float unit, float scale)
{
    // Whole device pixels from the panel's top-left corner, as drawLayer makes them.
    const auto device = (juce::Rectangle<float> (0.0f, 0.0f, (float) VxGeo::panelWidth, (float) VxGeo::panelHeight) * scale)
                            .getSmallestIntegerContainer();
    juce::Image image (juce::Image::RGB, juce::jmax (1, device.getWidth()), juce::jmax (1, device.getHeight()), true,
                       juce::SoftwareImageType());
    juce::Graphics lg (image);
    // Together with the image's own transform this gives the real factor: a 2x picture at scale
    // 1.5 is first halved to panel units and then enlarged, 0.75 in all.
    lg.addTransform (juce::AffineTransform::scale (scale));
    lg.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    lg.drawImageTransformed (photo, juce::AffineTransform::scale (1.0f / unit));
    return image;
}

void TessaronPanel::drawDevicePixels (juce::Graphics& g, const juce::Image& image, juce::Point<int> at, float scale)
{
    // The transform comes back to a whole-pixel translation only up to float
    // rounding (614.99997 at 150 %), which the renderer would resample at any
    // other quality; at the lowest it copies, rounding to the nearest pixel.
    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setOpacity (1.0f);
    // The image is placed in device pixels and then divided by the scale to cancel the one g
    // applies: at 150 %, pixel 615 becomes 410 units and comes out at 615 again.
    g.drawImageTransformed (image, juce::AffineTransform::translation ((float) at.x, (float) at.y).scaled (1.0f / scale));
}

void TessaronPanel::drawSprite (juce::Graphics& g, ImageSlot slot, float cx, float cy)
{
    const auto sprite = artwork (slot, g);
    if (! sprite.image.isValid())
        return;
    // Clears the transparency left by an earlier colour, such as the shadow under the switch ball,
    // which would otherwise fade the sprite.
    g.setOpacity (1.0f);
    // Brings the picture from its own pixels to panel units and then centres it on (cx, cy), so
    // the 1x and 2x sets appear at the same size and place.
    g.drawImageTransformed (sprite.image, juce::AffineTransform::scale (1.0f / sprite.unit)
                                              .translated (cx - 0.5f * sprite.width(), cy - 0.5f * sprite.height()));
}
