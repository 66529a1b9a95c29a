#pragma once

#include "gui/visual/FlowLineEngine.h"
#include "gui/visual/FlowSettingsWindow.h"
#include "gui/visual/InkTiles.h"
#include "gui/widgets/ShowingOnScreen.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class zuCustomLookAndFeel;

namespace zu::gui
{
// The generative background behind the panels: flow lines through a noise field that follows every
// parameter's value, traced on a worker thread and drawn around the panel areas.
class ParameterArtComponent : public juce::Component,
                              public juce::Timer
{
public:
    static constexpr int timerIntervalMs = 40;
    // While only the animation's own clock and the level move, a frame is traced this often: in
    // that time a start point drifts a quarter of a pixel on average and under a pixel at the
    // fastest, so the motion still looks continuous.
    static constexpr int animationStepMs = 250;

    struct Targets
    {
        float offsetX = 0.0f, offsetY = 0.0f, scale = 1.0f, rotation = 0.0f, strength = 0.5f, frequency = 0.5f;
    };

    explicit ParameterArtComponent (zuCustomLookAndFeel&);
    ~ParameterArtComponent() override;

    void setValueTreeState (juce::AudioProcessorValueTreeState*);
    void setMode (int);
    int getMode() const noexcept { return displayMode; }
    void setPanelAreas (const std::vector<juce::Rectangle<int>>&);
    void setOutputLevel (float);
    void computeParameterTargets();

    Targets getTargets() const noexcept { return targets; }
    FlowSettings& getSettings() noexcept { return settings; }
    const std::vector<juce::Point<float>>& getManualSeeds() const noexcept { return manualSeeds; }
    FlowSettingsWindow* getSettingsWindow() const noexcept { return settingsWindow.getComponent(); }
    const FlowLineEngine& getEngine() const noexcept { return engine; }

    juce::PopupMenu buildContextMenu() const;
    void handleMenuResult (int itemId);
    void openFlowSettings();

    // The part of the view that its next paint covers with opaque pixels (the free area, while the
    // shown frame is laid over the tab background), so that the editor need not fill it first.
    juce::RectangleList<int> getOpaqueArea();

    ArtFrameState copySnapshot() const;
    bool isFrontBufferReady() const;
    int getFrontLineCount() const;
    int getCompletedPasses() const noexcept { return completedPasses.load(); }
    int getRequestedFrames() const noexcept { return requestedFrames; }

    void timerCallback() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override { return false; }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

protected:
    // Seams for tests: whether a tick asks for a render (the view is showing), and how the menu shows.
    virtual bool shouldRender() const { return isShowingOnScreen (*this); }
    virtual void showContextMenu (juce::PopupMenu);
    // What a tick repaints after a new image: by default each rectangle of the area.
    virtual void repaintArea (const juce::RectangleList<int>&);
    // The clock the animation and its frame steps follow.
    virtual juce::uint32 millisecondCounter() const { return juce::Time::getMillisecondCounter(); }

private:
    // Everything a traced frame is drawn from besides the view's fixed tables.
    struct FrameInputs
    {
        ArtFrameState state;
        juce::Rectangle<int> bounds;
        juce::Colour colour, background;
        float pixelScale = 1.0f;
    };

    void workerLoop();
    bool frameDue (const FrameInputs&, juce::uint32 now) const;
    void rasteriseLines (const FlowLineBuffer&, int index, juce::Rectangle<int> bounds, juce::Colour, juce::Colour background, float lineLevel);
    juce::Colour frameBackground() const;
    int nearestSeed (juce::Point<float>, float radius) const;
    ArtFrameState liveState (juce::Rectangle<float> area) const;
    void paintMetrics (juce::Graphics&);
    void updateClipRegion();
    void blitFrame (juce::Graphics&, const juce::Image&, float imageScale) const;
    void repaintChangedArea();
    juce::RectangleList<int> areaChangedBySwap (int front, int back, juce::RectangleList<int> freeArea) const;
    juce::RectangleList<int> freeArea() const;
    void storeFreeArea();
    bool drawsLiveInPaint() const;

    zuCustomLookAndFeel& lookAndFeel;
    juce::AudioProcessorValueTreeState* parameterStore = nullptr;
    int displayMode = 0;
    float level = 0.0f;
    // The level moves the picture the way the animation's clock does, so it is drawn at the
    // animation's steps; a frame shows the highest level since the last one, so that neither a
    // short peak nor a meter's flicker between two readings shows as flicker at the lower rate.
    float frameLevel = 0.0f;
    FlowSettings settings;

    float time = 0.0f, seedTime = 0.0f;
    juce::uint32 lastTickMs = 0;
    bool firstTick = true;
    Targets targets;
    std::vector<juce::RangedAudioParameter*> rangedParameters;
    std::vector<std::array<double, 6>> parameterWeights;
    int listedParameterCount = -1;
    float currentOffsetX = 0.0f, currentOffsetY = 0.0f, currentScale = 1.0f, currentRotation = 0.0f;
    float fieldStrength = 0.5f, fieldFrequency = 0.5f;
    float rotationCos = 1.0f, rotationSin = 0.0f;
    juce::Point<float> pivot;
    juce::Rectangle<float> engineArea;

    const FlowLineEngine engine;

    std::vector<juce::Rectangle<int>> panelAreas;
    juce::RectangleList<int> clipRegion;
    bool clipDirty = true;
    bool opaqueAreaPromised = false; // the editor left the opaque area unfilled for the next paint

    std::vector<juce::Point<float>> manualSeeds;
    int draggedSeed = -1;

    double lastPaintMs = 0.0, averagePaintMs = 0.0, maxPaintMs = 0.0;
    int paintCount = 0;
    bool showMetrics = false;

    // Each buffer's lines rasterised by the worker (software renderer, worker only), so paint just
    // blits the front image; swapped together with the buffers. Over an opaque tab background with
    // nothing drawn beneath the lines, the image is RGB with the lines already laid over that
    // background: the blit is then a plain copy instead of a blend of every pixel.
    std::array<FlowLineBuffer, 2> lineBuffers;
    std::array<juce::Image, 2> lineImages;
    std::array<float, 2> lineImageScales { 1.0f, 1.0f };
    std::array<juce::Colour, 2> lineBackgrounds;
    // The inked tiles of each image (worker only), and what the swaps since the last tick that took
    // it may have changed on screen (worked out by the worker, under the buffer lock).
    std::array<InkTiles, 2> lineInk;
    juce::RectangleList<int> changedArea;
    bool drewLiveAtLastRepaint = false; // message thread
    std::atomic<float> pixelScale { 1.0f };
    std::atomic<bool> imagePublished { false };
    std::atomic<int> frontIndex { 0 }, backIndex { 1 };
    mutable std::mutex bufferLock;

    ArtFrameState snapshot;
    juce::Rectangle<int> snapshotBounds;
    juce::RectangleList<int> snapshotFreeArea; // the view less the panel areas
    juce::Colour snapshotColour, snapshotBackground;
    mutable std::mutex snapshotLock;

    std::atomic<bool> workerRunning { false }, renderRequested { false }, exitRequested { false };
    std::atomic<int> completedPasses { 0 };
    std::thread worker;

    // What the last render request was traced from, and when it was made (message thread).
    std::optional<FrameInputs> requestedInputs;
    juce::uint32 requestedAtMs = 0;
    int requestedFrames = 0;

    juce::Component::SafePointer<FlowSettingsWindow> settingsWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterArtComponent)
};
} // namespace zu::gui
