// SPDX-License-Identifier: AGPL-3.0-or-later
// The front panel: one custom-drawn component over the photograph of the
// machine. It draws every moving part itself, finds the control under the
// mouse with its own hit test, watches the parameters whose changes flash a
// message on the main display and runs the 33 ms timer for lamps and blinking.
// It is always 1536 x 1024 panel units; the editor window scales it.
#pragma once

#include "Geometry.h"
#include "plugin/PluginProcessor.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

struct Artwork2xJob;
class Artwork2xDecoder;

class TessaronPanel : public juce::Component,
                      public juce::SettableTooltipClient,
                      private juce::Timer,
                      private juce::AudioProcessorValueTreeState::Listener
{
public:
    // What the hit test finds at a point.
    struct Hit
    {
        enum class Kind
        {
            None, Knob, Slide, VariationSwitch, PreScale, StepKey, StartStop, Tap, Power, Clear,
            PrevPreset, NextPreset, Screen, Boom, MidiKey, OutputButton, SyncButton
        };

        Kind kind = Kind::None;
        std::int32_t index = -1;

        bool operator== (const Hit& o) const noexcept { return kind == o.kind && index == o.index; }
        bool operator!= (const Hit& o) const noexcept { return ! operator== (o); }
    };

    // The decoded artwork, by slot of `images`.
    enum ImageSlot { panelImage, ballImage, prescaleImage, prescaleCapImage, tempoRingImage,
                     blankButtonImage, darkButtonImage, orangeKeyImage, numImages };

    // Centres and angles of the twelve INSTRUMENT-SELECT labels.
    struct InstRing
    {
        juce::Point<float> centre[12];
        float angle[12];
    };

    explicit TessaronPanel (TessaronAudioProcessor&);
    ~TessaronPanel() override;

    //==========================================================================
    void paint (juce::Graphics&) override;
    void timerCallback() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==========================================================================
    // Geometry and the link from controls to parameters.
    static juce::Point<float> knobCentre (const juce::String& name);
    static juce::String knobParam (int index);
    static bool isTuningKnob (int index);
    static const InstRing& instLayout();

    using juce::Component::hitTest;
    Hit hitTest (juce::Point<float> p) const;
    juce::RangedAudioParameter* paramForHit (Hit hit) const;
    void setParamNormalised (juce::RangedAudioParameter* parameter, float value);

    // The watched parameters, in the order they are registered.
    static const juce::StringArray& watchedParameters();
    // Flash code of a watched parameter: 1..15, 7 for any other ID.
    static int flashCode (const juce::String& parameterID);

    //==========================================================================
    // The display screens.
    juce::String titleLine() const;
    juce::String presetLine() const;
    juce::String statusLine() const;
    juce::String flashMessage (int code) const;   // the status message of a flash code
    juce::String miniScreenText (int index) const;
    bool cursorShown() const noexcept { return (frameCounter / 12) % 2 == 0; }

    static juce::String presetCode (int number);
    static juce::String tempoLine (const juce::String& kind, bool dawTempo, float hostTempo, float tempo);
    static juce::String tuningText (float semitones);
    juce::String presetKind (int number) const;

    // Regions the timer repaints.
    static constexpr int screenRegion[4] = { 404, 83, 304, 84 };

    //==========================================================================
    // Drawing routines, all in panel units.
    void drawTempoRing (juce::Graphics&);
    void drawPrescale (juce::Graphics&, int position);
    void drawScreen (juce::Graphics&);
    juce::String screenState() const;   // what drawScreen shows, as text
    void drawMiniScreen (juce::Graphics&, int index, juce::Point<float> centre, const juce::String& text, bool on);
    void drawSoundNames (juce::Graphics&);
    void drawOrangeKey (juce::Graphics&, juce::Rectangle<float> r, const juce::String& label,
                        bool pressed, float glow, float darken);
    static void drawLed (juce::Graphics&, float x, float y, float radius, bool on);
    static void keyLabel (juce::Graphics&, const juce::String& text, juce::Rectangle<float> r,
                          juce::Colour colour, const juce::Font& font);
    static juce::Image makeHalo (juce::Rectangle<float> r, const std::function<void (juce::Graphics&)>& draw);
    static void boxBlur (juce::Image& image, int radius);
    static juce::Font screenFont (float height);
    static juce::Font panelFont (float height);

    // Device pixels per panel unit of a paint: the editor's zoom times the
    // display's scale factor, as the graphics context reports them. Within
    // unscaledTolerance of 1 a paint counts as unscaled.
    static float deviceScale (juce::Graphics&);
    static constexpr float unscaledTolerance = 0.002f;
    // The picture of a slot for a paint: the 2x one when the paint enlarges the
    // panel and that picture decodes, else the 1x one. `unit` is its pixels per
    // panel unit, so its size in panel units is its pixel size / unit.
    struct Artwork
    {
        const juce::Image& image;
        float unit;
        float width() const { return (float) image.getWidth() / unit; }
        float height() const { return (float) image.getHeight() / unit; }
    };
    Artwork artwork (ImageSlot, juce::Graphics&);
    Artwork artwork (ImageSlot, float scale);

    //==========================================================================
    // Panel state. Other editor files (menus, mouse, dialogs) read and write
    // these on the message thread; only pendingFlash crosses threads.
    bool outputPressed = false, syncPressed = false;
    std::int32_t midiClipChoice = -1;    // -1: follow the PATTERN WRITE dial
    TessaronAudioProcessor& processor;
    std::array<juce::Image, numImages> images;
    // The same pictures at twice the pixel size, for paints that enlarge the
    // panel (zoom above 100 % or a HiDPI display). The first such paint starts
    // decoding them on a thread of their own and draws from the 1x set until
    // the timer finds them ready, a fraction of a second later, so the window
    // never stalls on them; finishArtwork2x() waits for them.
    std::array<juce::Image, numImages> images2x;
    bool artwork2xReady() const noexcept { return artwork2xState == Artwork2xState::adopted; }
    void finishArtwork2x();
    Hit downHit;
    float downValue = 0.0f;
    juce::Point<float> downPos;
    std::int32_t pressedStep = -1;
    bool startPressed = false, tapPressed = false, clearPressed = false, prevPressed = false, nextPressed = false;
    juce::Point<float> lastMouse;
    std::int32_t frameCounter = 0;
    juce::String flashText;
    std::int32_t flashTicks = 0;
    std::atomic<std::int32_t> pendingFlash { 0 };
    std::int32_t clearFlashTicks = 0;
    // Every parameter's value as the panel last drew it, by parameter index,
    // and the part of the panel that shows it. The timer compares them with
    // the parameters and repaints what a host, its automation or another
    // thread moved, so no change needs to reach the panel from outside.
    std::vector<float> drawnValues;
    std::vector<juce::Rectangle<int>> parameterRegions;
    void repaintMovedParameters();
    void repaintFlashRegion (int code);
    bool boomPressed = false, midiPressed = false;
    bool midiDragStarted = false;
    juce::RangedAudioParameter* gestureParam = nullptr;

    // Glow caches: the last text drawn and its glow image.
    juce::String screenGlowKey;
    juce::Image screenGlow;
    juce::String screenGlowSpareKey;   // the main display's previous glow, for the cursor's other phase
    juce::Image screenGlowSpare;
    std::array<juce::String, 8> miniGlowText;
    std::array<juce::Image, 8> miniGlow;

    //==========================================================================
    // Mouse, menus and dialogs
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    juce::String getTooltip() override;

    // The PATTERN WRITE dial's position: 0 PLAY, 1 "1st", 2 "2nd".
    int dialPosition() const;

    // An answer handler for an asynchronous menu or dialog that holds the
    // panel only weakly: an answer arriving after the editor closed is dropped.
    static std::function<void (int)> weakCallback (TessaronPanel&, void (TessaronPanel::*handler) (int));

    // Every menu of the panel is shown through here, without blocking. When
    // menuPresenter is set it shows the menu instead (the tests record it).
    using MenuPresenter = std::function<void (const juce::PopupMenu&, const juce::PopupMenu::Options&,
                                              std::function<void (int)>)>;
    MenuPresenter menuPresenter;
    void presentMenu (juce::PopupMenu, const juce::PopupMenu::Options&, std::function<void (int)> answer);

    // Right-click menu of the empty panel and the knobs.
    static juce::PopupMenu buildClearMenu();
    void handleClearMenu (int result);

    // The preset menu (rescans the user presets) and the save dialog. The menu
    // lists at most maxUserItems user presets, so that their IDs stay below
    // the fixed save and folder entries.
    static constexpr int saveItemId = 9001, folderItemId = 9002, moreItemId = 9003, midiControlItemId = 9004;
    static constexpr int maxMenuUserPresets = saveItemId - 402;
    juce::PopupMenu buildPresetMenu (int maxUserItems = maxMenuUserPresets);
    void showPresetMenu();
    void handlePresetMenu (int result);
    std::function<void (const juce::File&)> folderRevealer; // by default the file manager
    void createSaveDialog();   // builds the dialog without showing it
    void showSaveDialog();
    void handleSaveDialog (int result);
    std::function<void (int)> saveDialogCallback(); // answers for the dialog now held
    void saveDialogAnswered (int result, const juce::String& typedName);
    std::unique_ptr<juce::AlertWindow> saveDialog;
    std::int32_t saveDialogSerial = 0; // the answer of a replaced dialog is not this one's

    // The MIDI key: clip menu, drag-out and the save flow.
    int midiClipKind() const;          // the choice as a clip kind; 4 (three files) stays 4
    juce::PopupMenu buildMidiMenu() const;
    void showMidiMenu();
    void handleMidiMenu (int result);
    void startMidiDrag();
    void showMidiSaveChooser();
    void finishMidiSave (const juce::File& chosen);
    juce::File suggestedMidiFile() const;
    std::unique_ptr<juce::FileChooser> midiChooser;
    // Hands the drag files to the host; by default the platform's external
    // file drag. Returns whether a drag started.
    std::function<bool (const juce::StringArray&)> fileDragHandler;

    // The output routing menu.
    juce::PopupMenu buildOutputMenu() const;
    void showOutputMenu();
    void handleOutputMenu (int result);

    //==========================================================================
    // Keyboard and screen readers (PanelAccess.cpp, PanelKeys.cpp). Each
    // control has a child component of its own that draws nothing and lets
    // the mouse through: it holds the keyboard focus and the control's
    // accessibility handler, while the panel still draws and hit-tests.
    class ControlProxy;
    static const std::vector<Hit>& controlsInPanelOrder(); // rows top to bottom, each left to right
    static int controlOrder (Hit);                         // its place in that order, -1 for none
    static juce::Rectangle<float> controlBounds (Hit);     // the control as drawn, in panel units
    static const char* miniScreenParam (int index);        // what a mini screen shows; null for the tempo
    int focusedControl = -1;          // place of the control holding the keyboard focus, -1 for none
    void focusControl (Hit);          // a null Hit gives the keys back to the host
    bool controlKeyPressed (Hit, const juce::KeyPress&);  // false: the key goes on to the host
    bool activateControl (Hit, bool lastStepModifier);    // Space, Return, a screen reader's press
    static float wheelStep (int knob, bool shift);
    juce::String tooltipFor (Hit);
    juce::String controlTitle (Hit) const;
    juce::String controlValueText (Hit) const;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    // The 2x set's decoding: started by the first enlarged paint (or found in
    // the image cache), taken over on the message thread once done.
    enum class Artwork2xState { idle, decoding, adopted };
    Artwork2xState artwork2xState = Artwork2xState::idle;
    std::shared_ptr<const Artwork2xJob> artwork2xJob;
    // Shared by every panel of the module; the last panel to go stops and
    // joins its thread.
    std::shared_ptr<Artwork2xDecoder> artwork2xDecoder;
    void startArtwork2x (float scale);
    void adoptArtwork2x (bool remakeLayers = true);

    float normalised (const char* id) const;
    float raw (const char* id) const;
    bool powerOn() const { return raw ("power") > 0.5f; }
    bool stepLampLit (int key) const;
    void drawDials (juce::Graphics&);
    void drawKnobPointers (juce::Graphics&);
    void drawSlides (juce::Graphics&);
    void drawVariationSwitch (juce::Graphics&, float x0, float x1, int position);
    void drawSprite (juce::Graphics&, ImageSlot, float cx, float cy);
    void drawDarkButton (juce::Graphics&, juce::Rectangle<float> r);
    void drawDisplayButtons (juce::Graphics&);

    // A picture of part of the panel rendered at the device's pixel scale, so
    // that painting it is a plain copy. Rebuilt when the scale changes.
    struct DeviceLayer
    {
        juce::Image image;
        float scale = 0.0f;
        juce::Point<int> origin; // device pixel of the image's top-left corner
        size_t bytes() const;
    };
    // Draws `render` through the layer: made at the paint's scale when it has
    // none yet, then copied. Drawn straight into the paint instead while
    // directPaint is set.
    void drawLayer (juce::Graphics&, DeviceLayer&, juce::Rectangle<float> area, bool opaque,
                    const std::function<void (juce::Graphics&)>& render);
public:
    // The photograph of `unit` pixels per panel unit resampled to `scale`, as
    // the backdrop holds it (any thread).
    static juce::Image resampledPhoto (const juce::Image& photo, float unit, float scale);

    //==========================================================================
    // The frame caches. A paint copies the backdrop (the photograph with the
    // tempo ring and the name plates on it, at the device's pixel scale) and
    // over it the picture of each moving part as it looks now: a dial, a key,
    // a switch, a screen is drawn afresh only when what it shows changes.
    // With frameCaches off every paint draws everything itself (the tests
    // compare the two).
    bool frameCaches = true;
    // While the window is being resized the backdrop of the last size is
    // drawn scaled to the new one, and the moving parts straight; once the
    // size has stayed put for settleTicks timer ticks a thread of its own
    // resamples the photograph for that size, and when the timer finds it
    // done the panel is made sharp and repainted whole.
    static constexpr int settleTicks = 2;
    // Waits for a resampling under way and takes it over.
    void finishSharpPhoto();
    // The editor tells the panel that the window has taken a new size.
    void zoomChanged() noexcept { resizing = true; settled = false; }
    bool showingScaledBackdrop() const noexcept { return scaledBackdropShown; }
    // Drops the pictures of the moving parts (not the backdrop): the next
    // paint draws each of them afresh.
    void forgetControlPictures();
    // Bytes of device pixels the frame caches hold now.
    size_t frameCacheBytes() const;
    // The number of times the backdrop has been made.
    int backdropBuilds() const noexcept { return backdropBuildCount; }
    // The number of paints that drew the backdrop scaled.
    int scaledBackdropPaints() const noexcept { return scaledBackdropCount; }
private:
    // Copies a picture of device pixels to device pixel `at` of a paint of that scale.
    static void drawDevicePixels (juce::Graphics&, const juce::Image&, juce::Point<int> at, float scale);
    void drawPhotograph (juce::Graphics&, float scale);
    void buildBackdrop (float scale);
    void dropFrameCaches();
    DeviceLayer backdrop;
    DeviceLayer scaledBackdrop;        // the backdrop scaled to the size of a resize under way
    static juce::Image scaledCopy (const juce::Image& rgb, int width, int height);
    juce::Image decodedPhoto;          // the photograph resampled off the message thread,
    float decodedPhotoScale = 0.0f;    // for the backdrop at that scale, from a picture of
    float decodedPhotoUnit = 2.0f;     // this many pixels per unit
    bool directPaint = false;          // this paint (or this picture) draws everything itself
    bool resizing = false;             // the window's size changed since the backdrop was made
    bool scaledBackdropShown = false;  // the last paint drew the backdrop scaled
    int ticksSinceScaledPaint = 0;
    bool settled = false;              // the size stayed put: the backdrop is to be made for it
    // The photograph being resampled for a settled size, off the message thread.
    struct PhotoJob
    {
        juce::Image photo;
        float unit = 1.0f, scale = 0.0f;
        juce::Image result;
        std::atomic<bool> done { false };
    };
    std::shared_ptr<PhotoJob> photoJob;
    std::thread photoThread;
    bool needsResampledPhoto (float scale);
    bool sharpPhotoReady (float scale) const;
    void startSharpPhoto (float scale);
    void takeSharpPhoto();
    int backdropBuildCount = 0, scaledBackdropCount = 0;

    // The moving parts, each with the state it was drawn in.
    enum ControlPicture { instrDial, modeDial, fillDial, shuffleDial, tuneCaption, boomKey, soundSwitches,
                          basicSwitch, ifSwitch, prescaleLever, clearKey, mainScreen,
                          firstMiniScreen, numControlPictures = firstMiniScreen + 8 };
    struct ControlLayer
    {
        DeviceLayer layer;
        juce::String state;
    };
    std::array<ControlLayer, numControlPictures> controlLayers;
    ControlLayer screenSpare;   // the main display's previous picture
    void drawControl (juce::Graphics&, ControlPicture, juce::Rectangle<float> area, const juce::String& state,
                      const std::function<void (juce::Graphics&)>& render);

    // The lit look of the 16 step lamps, the two PART lamps and the two
    // BASIC-VARIATION lamps, in that order.
    std::array<DeviceLayer, 20> lampLayers;
    void drawLamp (juce::Graphics&, DeviceLayer&, float x, float y, float radius, bool on);

    void createAccessChildren();
    void drawFocusRing (juce::Graphics&);
    bool moveControl (Hit, int direction, bool fine, bool page);  // an arrow or Page key
    bool setControlToEnd (Hit, bool last);                         // Home and End
    void pressControl (Hit, bool lastStepModifier); // what a press does (mouse down, Space)
    void completePress (Hit);                        // what a release does (mouse up, Space)
    void releasePressFlags();
    juce::String screenText() const;                 // the main display's lines, as read aloud
    std::vector<std::unique_ptr<juce::Component>> accessChildren; // the controls in panel order, then the mini screens

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessaronPanel)
};
