// SPDX-License-Identifier: AGPL-3.0-or-later
// The panel's life, its geometry lookups, the hit test and the link from the
// controls to the parameters.
#include "Panel.h"
#include "PanelStyle.h"

#include "Assets.h"

#include <cmath>
#include <thread>

#if JUCE_LINUX
 #include <pthread.h>
#endif

// The 2x set as one decoding produces it; `done` is set when every picture is in.
// With it, the photograph already resampled to the device scale of the paint
// that asked (none at 2, where the picture is copied as it is), so that taking
// the set over costs the message thread nothing.
struct Artwork2xJob
{
    std::array<juce::Image, TessaronPanel::numImages> images;
    float photoScale = 0.0f;
    juce::Image photo;
    std::atomic<bool> done { false };
    std::atomic<bool> cancelled { false }; // the last panel went: stop between pictures
};

namespace
{
// Which parameter each knob turns, joined to VxGeo::knobs by name. The knobs
// printed TONE on the bass and snare columns tune those drums.
struct KnobLink { const char* knob; const char* param; };
constexpr KnobLink knobMap[] = {
    { "AC_level", "level_AC" }, { "BD_level", "level_BD" }, { "SD_level", "level_SD" },
    { "LT_level", "level_LT" }, { "MT_level", "level_MT" }, { "HT_level", "level_HT" },
    { "RS_level", "level_RS" }, { "CP_level", "level_CP" }, { "CB_level", "level_CB" },
    { "CY_level", "level_CY" }, { "OH_level", "level_OH" }, { "CH_level", "level_CH" },
    { "BD_tone", "bd_tuning" }, { "BD_decay", "bd_decay" }, { "SD_tone", "sd_tuning" },
    { "SD_snappy", "sd_snappy" }, { "LT_tuning", "lt_tuning" }, { "MT_tuning", "mt_tuning" },
    { "HT_tuning", "ht_tuning" }, { "CB_tuning", "cb_tuning" }, { "CY_tone", "cy_tone" },
    { "CY_decay", "cy_decay" }, { "OH_decay", "oh_decay" }, { "mode", "mode" },
    { "instr", "instr" }, { "fill", "autofill" }, { "tempo", "tempo" },
    { "fine", "global_tune" }, { "master", "master" }, { "shuffle", "shuffle" },
};

juce::Image loadImage (TessaronPanel::ImageSlot slot)
{
    const auto blob = tessaron::assets::picture1x (slot);
    if (! blob.exists())
        return {};
    return juce::ImageCache::getFromMemory (blob.data, blob.size);
}

// The twice-size picture of a slot, from the second table of the same order:
// its data and size, or null for a slot the panel never draws (the blank
// button and the pre-scale switch are in the table but not on the panel).
std::pair<const char*, int> data2x (TessaronPanel::ImageSlot slot)
{
    const auto blob = tessaron::assets::picture2x (slot);
    if (! blob.exists())
        return { nullptr, 0 };
    return { static_cast<const char*> (blob.data), blob.size };
}

// The key under which juce::ImageCache::getFromMemory files a picture, so that
// a second editor finds the 2x set the first one decoded.
juce::int64 cacheKey (const char* data) { return (juce::int64) (juce::pointer_sized_int) data; }
} // namespace

// Decodes the 2x set on a thread of its own, for every editor of the module:
// an editor opened while a decoding runs shares it, and one closed before it
// ends leaves the pictures to the next. It lives as long as some panel does:
// the first panel makes it and the last one's going stops a decoding under
// way and joins the thread, so no thread is left for the module's unloading
// to join (on Windows that runs under the loader lock, where joining a thread
// can deadlock). Message thread only, except the thread's own work on its job.
class Artwork2xDecoder
{
public:
    static std::shared_ptr<Artwork2xDecoder> shared()
    {
        // Only a weak reference outlives the panels: nothing to join at exit.
        static std::weak_ptr<Artwork2xDecoder> one;
        auto decoder = one.lock();
        if (decoder == nullptr)
        {
            decoder = std::make_shared<Artwork2xDecoder>();
            one = decoder;
        }
        return decoder;
    }

    ~Artwork2xDecoder()
    {
        if (current != nullptr)
            current->cancelled.store (true, std::memory_order_relaxed);
        wait();
    }

    std::shared_ptr<const Artwork2xJob> job (float scale)
    {
        if (current == nullptr)
        {
            wait();
            auto fresh = std::make_shared<Artwork2xJob>();
            fresh->photoScale = scale;
            thread = std::thread ([fresh]
            {
               #if JUCE_LINUX
                pthread_setname_np (pthread_self(), "tessaron-art2x");
               #endif
                auto stopped = [&fresh] { return fresh->cancelled.load (std::memory_order_relaxed); };
                for (int i = 0; i < TessaronPanel::numImages && ! stopped(); ++i)
                    if (auto [data, size] = data2x ((TessaronPanel::ImageSlot) i); data != nullptr)
                        fresh->images[(size_t) i] = juce::ImageFileFormat::loadFrom (data, (size_t) size);
                if (stopped())
                    return;
                const auto& panel = fresh->images[TessaronPanel::panelImage];
                if (panel.isValid() && std::abs (fresh->photoScale - 2.0f) >= TessaronPanel::unscaledTolerance)
                    fresh->photo = TessaronPanel::resampledPhoto (panel, 2.0f, fresh->photoScale);
                fresh->done.store (true, std::memory_order_release);
            });
            current = std::move (fresh);
        }
        return current;
    }

    // An editor has taken the pictures over; later ones find them in the cache.
    void finished (const std::shared_ptr<const Artwork2xJob>& job)
    {
        if (job == current)
        {
            wait();
            current = nullptr;
        }
    }

    void wait()
    {
        if (thread.joinable())
            thread.join();
    }

private:
    std::shared_ptr<Artwork2xJob> current;
    std::thread thread;
};

namespace
{

inline bool inRect (juce::Point<float> p, float x0, float x1, float y0, float y1)
{
    return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1;
}
} // namespace

//==============================================================================
TessaronPanel::TessaronPanel (TessaronAudioProcessor& p) : processor (p), artwork2xDecoder (Artwork2xDecoder::shared())
{
    for (int i = 0; i < numImages; ++i)
        images[(size_t) i] = loadImage ((ImageSlot) i);

    setBounds (0, 0, VxGeo::panelWidth, VxGeo::panelHeight);
    setOpaque (true);
    createAccessChildren();

    for (const auto& id : watchedParameters())
        processor.apvts.addParameterListener (id, this);

    // Where each parameter shows: the controls that set it, grown by the
    // pointer's shadow and the focus ring.
    const auto& params = processor.getParameters();
    parameterRegions.assign ((size_t) params.size(), {});
    for (const auto& hit : controlsInPanelOrder())
    {
        auto* param = hit.kind == Hit::Kind::Boom ? processor.apvts.getParameter ("bd_boom") : paramForHit (hit);
        if (param == nullptr || ! juce::isPositiveAndBelow (param->getParameterIndex(), params.size()))
            continue;
        auto& region = parameterRegions[(size_t) param->getParameterIndex()];
        const auto area = controlBounds (hit).expanded (8.0f).getSmallestIntegerContainer();
        region = region.isEmpty() ? area : region.getUnion (area);
    }
    drawnValues.resize ((size_t) params.size());
    for (int i = 0; i < params.size(); ++i)
        drawnValues[(size_t) i] = params[i]->getValue();

    startTimer (33);
}

TessaronPanel::~TessaronPanel()
{
    // The tree may call parameterChanged from another thread at any moment, so
    // the listeners go before anything else of the panel does.
    for (const auto& id : watchedParameters())
        processor.apvts.removeParameterListener (id, this);
    stopTimer();
    if (photoThread.joinable())
        photoThread.join();
    accessChildren.clear();

    if (gestureParam != nullptr)
        gestureParam->endChangeGesture();

    // The last panel takes the decoding thread with it.
    artwork2xJob = nullptr;
    artwork2xDecoder = nullptr;
}

const juce::StringArray& TessaronPanel::watchedParameters()
{
    static const juce::StringArray ids { "tempo", "global_tune", "autofill", "mode", "instr", "prescale",
                                         "basicVar", "ifVar", "sd_tuning", "bd_tuning", "lt_tuning",
                                         "mt_tuning", "ht_tuning", "bd_boom", "cb_tuning", "shuffle" };
    return ids;
}

int TessaronPanel::flashCode (const juce::String& id)
{
    struct Code { const char* id; int code; };
    static constexpr Code codes[] = {
        { "tempo", 1 }, { "autofill", 2 }, { "mode", 3 }, { "instr", 4 }, { "prescale", 5 },
        { "basicVar", 6 }, { "sd_tuning", 8 }, { "lt_tuning", 9 }, { "mt_tuning", 10 },
        { "ht_tuning", 11 }, { "global_tune", 12 }, { "bd_tuning", 13 }, { "bd_boom", 14 },
        { "cb_tuning", 15 }, { "shuffle", 16 },
    };
    for (const auto& c : codes)
        if (id == c.id)
            return c.code;
    return 7;
}

void TessaronPanel::parameterChanged (const juce::String& parameterID, float)
{
    // Any thread (host automation may come from the audio thread): one atomic
    // word, read and cleared by the next timer tick.
    pendingFlash.exchange (flashCode (parameterID));
}

//==============================================================================
float TessaronPanel::deviceScale (juce::Graphics& g)
{
    return g.getInternalContext().getPhysicalPixelScaleFactor();
}

TessaronPanel::Artwork TessaronPanel::artwork (ImageSlot slot, juce::Graphics& g)
{
    return artwork (slot, deviceScale (g));
}

TessaronPanel::Artwork TessaronPanel::artwork (ImageSlot slot, float scale)
{
    const auto i = (size_t) slot;
    // Above 1 the 1x picture would be stretched and go soft; the 2x one is
    // reduced, or at most mildly enlarged, instead. (Within unscaledTolerance
    // of 1 the panel counts as unscaled, as for the photograph's plain copy.)
    if (scale >= 1.0f + unscaledTolerance)
    {
        if (artwork2xState == Artwork2xState::idle)
            startArtwork2x (scale);
        if (images2x[i].isValid())
            return { images2x[i], 2.0f };
    }
    return { images[i], 1.0f };
}

void TessaronPanel::startArtwork2x (float scale)
{
    // Pictures another editor has already decoded come from the image cache.
    auto job = std::make_shared<Artwork2xJob>();
    bool cached = true;
    for (int i = 0; i < numImages; ++i)
        if (auto* data = data2x ((ImageSlot) i).first)
        {
            job->images[(size_t) i] = juce::ImageCache::getFromHashCode (cacheKey (data));
            cached = cached && job->images[(size_t) i].isValid();
        }

    artwork2xState = Artwork2xState::decoding;
    if (cached)
    {
        // Taken over at once, inside the paint that asked: no layer of an
        // enlarged scale has been made from the 1x set yet.
        job->done.store (true);
        artwork2xJob = job;
        adoptArtwork2x (false);
        return;
    }
    artwork2xJob = artwork2xDecoder->job (scale);
}

void TessaronPanel::adoptArtwork2x (bool remakeLayers)
{
    if (artwork2xState != Artwork2xState::decoding || artwork2xJob == nullptr
        || ! artwork2xJob->done.load (std::memory_order_acquire))
        return;

    for (int i = 0; i < numImages; ++i)
    {
        auto image = artwork2xJob->images[(size_t) i];
        // Only a picture of exactly twice the 1x size lines up with what is
        // drawn over it.
        if (! images[(size_t) i].isValid() || image.getWidth() != 2 * images[(size_t) i].getWidth()
            || image.getHeight() != 2 * images[(size_t) i].getHeight())
            image = {};
        if (auto* data = data2x ((ImageSlot) i).first;
            data != nullptr && image.isValid() && ! juce::ImageCache::getFromHashCode (cacheKey (data)).isValid())
            juce::ImageCache::addImageToCache (image, cacheKey (data));
        images2x[(size_t) i] = std::move (image);
    }
    artwork2xState = Artwork2xState::adopted;

    // The frame caches are made again from the sharper pictures, the
    // backdrop from the photograph the decoding thread resampled when that is
    // for the scale of the next paint.
    if (remakeLayers)
    {
        const auto& job = *artwork2xJob;
        dropFrameCaches();
        if (job.photo.isValid() && images2x[panelImage].isValid())
        {
            decodedPhoto = job.photo;
            decodedPhotoScale = job.photoScale;
            decodedPhotoUnit = 2.0f;
        }
        repaint();
    }

    // From here the image cache keeps the pictures for other editors.
    artwork2xDecoder->finished (artwork2xJob);
    artwork2xJob = nullptr;
}

void TessaronPanel::finishArtwork2x()
{
    if (artwork2xState == Artwork2xState::idle)
        startArtwork2x (2.0f);
    if (artwork2xState == Artwork2xState::decoding)
        artwork2xDecoder->wait();
    adoptArtwork2x();
}

//==============================================================================
juce::Point<float> TessaronPanel::knobCentre (const juce::String& name)
{
    for (const auto& k : VxGeo::knobs)
        if (name == k.name)
            return { (float) k.x, (float) k.y };
    return {};
}

juce::String TessaronPanel::knobParam (int index)
{
    if (! juce::isPositiveAndBelow (index, VxGeo::numKnobs))
        return {};
    const juce::String name (VxGeo::knobs[index].name);
    for (const auto& link : knobMap)
        if (name == link.knob)
            return link.param;
    return {};
}

bool TessaronPanel::isTuningKnob (int index)
{
    if (! juce::isPositiveAndBelow (index, VxGeo::numKnobs))
        return false;
    const juce::String name (VxGeo::knobs[index].name);
    return name.endsWith ("_tuning") || name == "SD_tone" || name == "BD_tone" || name == "fine";
}

const TessaronPanel::InstRing& TessaronPanel::instLayout()
{
    static const InstRing ring = []
    {
        InstRing r {};
        const auto c = knobCentre ("instr");
        for (int i = 0; i < 12; ++i)
        {
            const float dx = VxGeo::instOffset[i][0], dy = VxGeo::instOffset[i][1];
            r.centre[i] = c + juce::Point<float> (dx, dy);
            r.angle[i] = std::atan2 (dx, -dy) * 57.295776f;
        }
        return r;
    }();
    return ring;
}

//==============================================================================
TessaronPanel::Hit TessaronPanel::hitTest (juce::Point<float> p) const
{
    using K = Hit::Kind;
    const float x = p.x, y = p.y;

    // The row of buttons around the main display.
    if (y >= 106.0f && y < 144.0f)
    {
        if (x >= 372.0f && x < 408.0f)  return { K::PrevPreset, 0 };
        if (x >= 704.0f && x < 740.0f)  return { K::NextPreset, 0 };
        if (x >= 786.0f && x < 848.0f)  return { K::MidiKey, 0 };
        if (x >= 852.0f && x < 940.0f)  return { K::OutputButton, 0 };
        if (x >= 944.0f && x < 1006.0f) return { K::SyncButton, 0 };
    }
    if (inRect (p, 410.0f, 702.0f, 89.0f, 161.0f)) return { K::Screen, 0 };
    if (inRect (p, 135.0f, 229.0f, 334.0f, 368.0f)) return { K::Clear, 0 };
    if (inRect (p, 506.0f, 576.0f, 498.0f, 534.0f)) return { K::Boom, 0 };

    for (int i = 0; i < VxGeo::numKnobs; ++i)
    {
        const auto& k = VxGeo::knobs[i];
        const float reach = (float) k.radius + (k.style == VxGeo::largeKnob ? 10.0f : 12.0f);
        if (std::hypotf (x - (float) k.x, y - (float) k.y) < reach)
            return { K::Knob, i };
    }

    for (int i = 0; i < VxGeo::numSlides; ++i)
        if (std::abs (x - (float) VxGeo::slides[i].x) <= 12.0f && std::abs (y - 434.0f) <= 18.0f)
            return { K::Slide, i };

    if (std::abs (y - 681.0f) < 18.0f)
    {
        if (std::abs (x - 203.0f) < 40.0f)  return { K::VariationSwitch, 0 };
        if (std::abs (x - 1367.0f) < 36.0f) return { K::VariationSwitch, 1 };
    }

    if (x > 336.0f && x < 400.0f && y > 662.0f && y < 744.0f)
        return { K::PreScale, 0 };

    for (int i = 0; i < 16; ++i)
        if (std::abs (x - (float) VxGeo::stepX[i]) <= 25.0f && std::abs (y - (float) VxGeo::stepY) <= 44.0f)
            return { K::StepKey, i };

    if (std::abs (x - 208.0f) <= 60.0f && std::abs (y - 815.0f) <= 37.0f)  return { K::StartStop, 0 };
    if (std::abs (x - 1369.0f) <= 30.0f && std::abs (y - 815.0f) <= 32.0f) return { K::Tap, 0 };
    if (std::abs (x - 178.0f) <= 28.0f && std::abs (y - 137.0f) <= 26.0f)  return { K::Power, 0 };

    return {};
}

juce::RangedAudioParameter* TessaronPanel::paramForHit (Hit hit) const
{
    auto& tree = processor.apvts;
    switch (hit.kind)
    {
        case Hit::Kind::Knob:
        {
            const auto id = knobParam (hit.index);
            return id.isEmpty() ? nullptr : tree.getParameter (id);
        }
        case Hit::Kind::Slide:
            return juce::isPositiveAndBelow (hit.index, VxGeo::numSlides) ? tree.getParameter (slideParams[hit.index])
                                                                         : nullptr;
        case Hit::Kind::VariationSwitch:
            return hit.index == 0 ? tree.getParameter ("basicVar")
                 : hit.index == 1 ? tree.getParameter ("ifVar") : nullptr;
        case Hit::Kind::PreScale: return tree.getParameter ("prescale");
        case Hit::Kind::Power:    return tree.getParameter ("power");
        case Hit::Kind::None: case Hit::Kind::StepKey: case Hit::Kind::StartStop: case Hit::Kind::Tap:
        case Hit::Kind::Clear: case Hit::Kind::PrevPreset: case Hit::Kind::NextPreset: case Hit::Kind::Screen:
        case Hit::Kind::Boom: case Hit::Kind::MidiKey: case Hit::Kind::OutputButton: case Hit::Kind::SyncButton:
            break;
    }
    return nullptr;
}

void TessaronPanel::setParamNormalised (juce::RangedAudioParameter* parameter, float value)
{
    if (parameter == nullptr)
        return;
    value = juce::jlimit (0.0f, 1.0f, value);
    if (parameter == gestureParam)
    {
        parameter->setValueNotifyingHost (value);
    }
    else
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }
    repaint();
}

//==============================================================================
float TessaronPanel::normalised (const char* id) const
{
    if (auto* p = processor.apvts.getParameter (id))
        return p->getValue();
    return 0.0f;
}

float TessaronPanel::raw (const char* id) const
{
    if (auto* v = processor.apvts.getRawParameterValue (id))
        return v->load (std::memory_order_relaxed);
    return 0.0f;
}
